// A decoded sound: WAV, Ogg Vorbis or FLAC bytes (libsndfile), held as interleaved stereo
// 32-bit float samples at the mixer's rate, ready to mix.
//
//   auto clip = engine::AudioClip::Decode(bytes, size, "ui/click", &error);   // null on error
//   auto music = engine::AudioClip::LoadResource("login_music");              // built-in
//   float seconds = clip->Length();
//
// RegisterAudioClipDecoder makes asset bundles give AudioClips for their audio entries (once
// per process; any later call does nothing). Decoding is plain data work: any thread.
//
// A built-in resource is read and decoded ahead on a thread of its own, a second ahead of the
// furthest frame read so far: LoadResource returns once the file's bytes are in memory, and
// the clip plays at once. Whatever reads its sound
// waits for what it needs (the mixer for the frames of its mix, FrameCount and Length for the
// whole clip, SourceRate and SourceChannels for the header), so what is heard is the same as
// after a full decode; the start of the client does not wait for seconds of music to be
// decoded first, nor for the decoder to be set up. Such a clip is read from one thread at a
// time (the mixer's), and `samples` is complete once FrameCount has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

class AudioClip : public Asset {
 public:
  static constexpr int kSampleRate = 44100;  // the mixer's rate; every clip is resampled to it
  static constexpr int kChannels = 2;

  AudioClip();
  ~AudioClip() override;

  static std::shared_ptr<AudioClip> Decode(const uint8_t* data, size_t size, const std::string& name,
                                           std::string* error);
  // A built-in resource by name: NAME.wav, NAME.ogg, NAME.flac or NAME.bytes. Null (logged
  // through engine::Debug) when missing; a resource that is not audio gives a clip of no
  // frames (logged by the decoding thread when it finds out).
  static std::shared_ptr<AudioClip> LoadResource(const std::string& name);
  // Silence or a tone, for tests and stand-ins.
  static std::shared_ptr<AudioClip> FromSamples(std::vector<float> interleaved_stereo, const std::string& name);

  float Length() const { return static_cast<float>(FrameCount()) / kSampleRate; }
  // Every frame of the clip (waits for the end of a decode ahead).
  int64_t FrameCount() const;
  // The frames that can be read now: at least `want` of them, waiting for a decode ahead to
  // reach them, or fewer when the clip is shorter (then its whole length).
  int64_t FramesReady(int64_t want) const;
  // The interleaved samples as far as FramesReady said (`samples` itself is complete once
  // FrameCount has returned).
  const float* Data() const;
  // The stream's own rate and channels (wait for the header of a decode ahead).
  int SourceRate() const;
  int SourceChannels() const;

  std::vector<float> samples;  // interleaved L, R
  int source_rate = kSampleRate;
  int source_channels = kChannels;

 private:
  struct Ahead;
  void FinishAhead() const;
  void TakeHeader() const;
  mutable std::shared_ptr<Ahead> ahead_;  // until a reader has taken the decoded samples
};

void RegisterAudioClipDecoder();

}  // namespace engine
