/*
 * Turns elapsed time into whole stereo frames and sums the registered sources into one float
 * buffer. The driver's LateUpdate calls MixSeconds, which passes whole frames to Mix; Mix gives
 * the result to the sink first and then, as 16-bit samples, to the open file. The driver object is
 * created on demand, by opening an output or by a source that starts playing.
 */
#include "platform/audio/AudioMixer.h"


#include <algorithm>
#include <cmath>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SndfileLibrary.h"
#include "platform/engine/Debug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"

namespace engine {
namespace {

class MixerDriver : public Copyable<MixerDriver> {
 protected:
  void LateUpdate() override { AudioMixer::Instance().MixSeconds(Time::Instance().UnscaledDeltaTime()); }
};

std::weak_ptr<GameObject>& DriverObject() {
  // Never deleted, so the pointer stays usable during static destruction at exit.
  static auto* driver = new std::weak_ptr<GameObject>();
  return *driver;
}

}  // namespace

AudioMixer& AudioMixer::Instance() {
  static AudioMixer* mixer = new AudioMixer();
  return *mixer;
}

bool AudioMixer::SetOutputFile(const std::string& path) {
  // The old file is closed before the new one is tried, so a failed open leaves no output at all.
  CloseOutput();
  SF_INFO info = {};
  info.samplerate = AudioClip::kSampleRate;
  info.channels = AudioClip::kChannels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  std::string error;
  const SndfileLibrary* sf = LoadSndfileLibrary(&error);
  SNDFILE* f = sf ? sf->open(path.c_str(), SFM_WRITE, &info) : nullptr;
  if (!f) {
    Debug::LogError("[AudioMixer] cannot write " + path + ": " + (sf ? sf->strerror(nullptr) : error));
    return false;
  }
  // The header is brought up to date on every write, so the file is whole even if the run
  // ends without CloseOutput.
  sf->command(f, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  out_ = reinterpret_cast<SNDFILE_tag*>(f);
  EnsureDriver();
  return true;
}

void AudioMixer::CloseOutput() {
  if (!out_) return;
  LoadSndfileLibrary(nullptr)->close(reinterpret_cast<SNDFILE*>(out_));
  out_ = nullptr;
}

void AudioMixer::Add(AudioSource* s) { sources_.push_back(s); }

void AudioMixer::Remove(AudioSource* s) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
}

void AudioMixer::EnsureDriver() {
  // The weak pointer does not keep the driver alive; once it is destroyed, the next call builds
  // another.
  if (IsAlive(DriverObject().lock())) return;
  auto go = GameObject::Create("AudioMixer");
  go->AddComponent<MixerDriver>();
  DontDestroyOnLoad(go);
  DriverObject() = go;
}

void AudioMixer::MixSeconds(double seconds) {
  // At 0.0167 s a step is 736.47 frames: 736 are mixed and 0.47 is carried, so the third such step
  // gives 737.
  double exact = seconds * AudioClip::kSampleRate + carry_;
  int64_t frames = static_cast<int64_t>(std::floor(exact));
  carry_ = exact - frames;
  if (frames > 0) Mix(frames);
}

void AudioMixer::Mix(int64_t frames) {
  // Zeroed on each mix because sources add to what is there.
  buffer_.assign(static_cast<size_t>(frames) * 2, 0.0f);
  // A copy: a source may be destroyed while mixing is going on elsewhere in the frame.
  std::vector<AudioSource*> sources = sources_;
  for (AudioSource* s : sources) {
    if (!s->IsActiveAndEnabled() || !s->Audible()) continue;
    s->MixInto(buffer_.data(), frames);
  }
  frames_mixed_ += frames;
  if (sink_ && frames > 0) sink_(buffer_.data(), frames);
  if (!out_) return;
  pcm_.resize(buffer_.size());
  for (size_t i = 0; i < buffer_.size(); ++i) {
    // Overlapping sources can sum past full scale: 1.5 is written as 32767 instead of overflowing
    // the short. The sink has already received the unclamped floats.
    float v = std::max(-1.0f, std::min(1.0f, buffer_[i]));
    pcm_[i] = static_cast<short>(std::lrint(v * 32767.0f));
  }
  LoadSndfileLibrary(nullptr)->writef_short(reinterpret_cast<SNDFILE*>(out_), pcm_.data(), frames);
}

}  // namespace engine
