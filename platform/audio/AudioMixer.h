// The one mixer: every frame it mixes the frame's share of sound (the frame step at 44,100
// stereo frames a second) from every live, active, enabled AudioSource, and writes it to a
// WAV file when an output file is set (--audio-out), and hands it to the sound device when the
// host set one (SetSink: --window, --audio). Without an output or a sound device the
// mix is computed and dropped, so what plays is the same in a headless run.
//
//   engine::AudioMixer::Instance().SetOutputFile("/tmp/out.wav");   // before the first frame
//   ... frames run ...
//   engine::AudioMixer::Instance().CloseOutput();                    // at the end of the run
//
// The mixer runs as a hidden scene object ("AudioMixer", kept across scene changes) whose
// LateUpdate mixes after every Update, so volume changes made in a frame are heard in that
// frame. Sources register themselves when they wake. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SNDFILE_tag;

namespace engine {

class AudioSource;

class AudioMixer {
 public:
  static AudioMixer& Instance();

  // Opens path for writing (16-bit PCM stereo WAV); false (logged) when it cannot be opened.
  bool SetOutputFile(const std::string& path);
  // Finishes and closes the output file, if any.
  void CloseOutput();
  // Receives every mix after it is made (interleaved stereo floats, `frames` frames): the
  // host's sound device. An empty function removes it.
  using Sink = std::function<void(const float* interleaved, int64_t frames)>;
  void SetSink(Sink sink) { sink_ = std::move(sink); }

  void Add(AudioSource* s);
  void Remove(AudioSource* s);
  // Mixes `frames` stereo frames into the mixer's buffer (and the output file).
  void Mix(int64_t frames);
  // Mixes the share of `seconds` (fractions of a sample frame carry to the next call).
  void MixSeconds(double seconds);
  // The last mix, interleaved stereo; and every frame mixed so far.
  const std::vector<float>& LastMix() const { return buffer_; }
  int64_t FramesMixed() const { return frames_mixed_; }
  // Makes sure the hidden object that drives the mix exists in the current scene.
  void EnsureDriver();

  // The UI toolkit's interface sounds (button clicks and the like) play only while this is
  // on; the audio service sets it after the sound switch.
  bool InterfaceSoundEnabled() const { return interface_sound_; }
  void SetInterfaceSoundEnabled(bool on) { interface_sound_ = on; }

 private:
  AudioMixer() = default;
  std::vector<AudioSource*> sources_;
  std::vector<float> buffer_;
  std::vector<short> pcm_;
  SNDFILE_tag* out_ = nullptr;
  Sink sink_;
  double carry_ = 0;
  bool interface_sound_ = true;
  int64_t frames_mixed_ = 0;
};

}  // namespace engine
