// A sound player on a scene object: one clip with loop, volume and playback time, plus any
// number of one-shot sounds laid over it. The mixer (AudioMixer.h) plays every live, active
// and enabled source each frame.
//
//   auto src = go->AddComponent<engine::AudioSource>();
//   src->clip = music; src->loop = true; src->volume = 0.5f; src->Play();
//   src->PlayOneShot(click);          // does not touch clip, time or the playing flag
//   src->SetTime(12.5f);              // seconds into the clip
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Component.h"

namespace engine {

class AudioSource : public Copyable<AudioSource> {
 public:
  AudioSource();
  AudioSource(const AudioSource& o);
  ~AudioSource() override;

  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  float volume = 1;

  void Play();
  void Stop();  // the clip and every one-shot
  void PlayOneShot(const std::shared_ptr<AudioClip>& c, float volume_scale = 1);
  bool IsPlaying() const { return playing_; }
  float Time() const;
  void SetTime(float seconds);
  // Sound frames into the clip.
  int64_t TimeSamples() const { return position_; }

  // Mixer: adds `frames` stereo frames of this source into out (interleaved) and advances.
  void MixInto(float* out, int64_t frames);
  bool Audible() const { return playing_ || !shots_.empty(); }

 private:
  struct Shot {
    std::shared_ptr<AudioClip> clip;
    float volume;
    int64_t position;
  };
  bool playing_ = false;
  int64_t position_ = 0;
  std::vector<Shot> shots_;
};

}  // namespace engine
