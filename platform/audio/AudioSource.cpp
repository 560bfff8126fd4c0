#include "platform/audio/AudioSource.h"

#include <algorithm>

#include "platform/audio/AudioMixer.h"

namespace engine {

AudioSource::AudioSource() { AudioMixer::Instance().Add(this); }

AudioSource::AudioSource(const AudioSource& o) : Copyable<AudioSource>(o), clip(o.clip), loop(o.loop), volume(o.volume) {
  AudioMixer::Instance().Add(this);
}

AudioSource::~AudioSource() { AudioMixer::Instance().Remove(this); }

void AudioSource::Play() {
  if (!clip) return;
  // A clip still being decoded need not be waited for to play from its start.
  if (!playing_ && position_ > 0 && position_ >= clip->FrameCount()) position_ = 0;
  playing_ = true;
  AudioMixer::Instance().EnsureDriver();
}

void AudioSource::Stop() {
  playing_ = false;
  position_ = 0;
  shots_.clear();
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volume_scale) {
  if (!c) return;
  shots_.push_back(Shot{c, volume_scale, 0});
  AudioMixer::Instance().EnsureDriver();
}

float AudioSource::Time() const { return static_cast<float>(position_) / AudioClip::kSampleRate; }

void AudioSource::SetTime(float seconds) {
  int64_t p = static_cast<int64_t>(std::max(0.0f, seconds) * AudioClip::kSampleRate);
  if (clip) p = std::min(p, clip->FrameCount());
  position_ = p;
}

namespace {

// Adds up to `frames` frames of c from *pos at gain; loops when asked. False once it ended.
// The clip's length is known once the frames asked for are not all there (it may still be
// decoding: FramesReady waits for the frames this mix needs, not for the whole clip).
bool MixClip(const AudioClip& c, int64_t* pos, float gain, bool loop, float* out, int64_t frames) {
  if (c.FramesReady(1) == 0) return false;
  const float* s = c.Data();
  int64_t done = 0;
  while (done < frames) {
    int64_t len = c.FramesReady(*pos + (frames - done));
    if (*pos >= len) {
      if (!loop) return false;
      *pos = 0;
      continue;
    }
    int64_t n = std::min(frames - done, len - *pos);
    const float* in = s + *pos * 2;
    float* o = out + done * 2;
    for (int64_t i = 0; i < n * 2; ++i) o[i] += in[i] * gain;
    *pos += n;
    done += n;
  }
  return loop || c.FramesReady(*pos + 1) > *pos;
}

}  // namespace

void AudioSource::MixInto(float* out, int64_t frames) {
  if (playing_ && clip) {
    if (!MixClip(*clip, &position_, volume, loop, out, frames)) {
      playing_ = false;
      position_ = 0;
    }
  }
  for (auto& shot : shots_) {
    if (!MixClip(*shot.clip, &shot.position, volume * shot.volume, false, out, frames))
      shot.clip.reset();
  }
  shots_.erase(std::remove_if(shots_.begin(), shots_.end(), [](const Shot& s) { return !s.clip; }), shots_.end());
}

}  // namespace engine
