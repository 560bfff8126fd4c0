// The sound device of --window and --audio: what the engine's mixer makes each frame is queued
// to an SDL2 audio device (44,100 Hz stereo floats). SDL is loaded when the device opens, so
// runs without sound never load it. Under SDL_AUDIODRIVER=dummy it runs without a sound card.
//
//   std::string error;
//   auto audio = DesktopAudio::Open(&error);   // null: error says why; the mixer is untouched
//   ... frames run: every mix is queued ...
//   audio.reset();                             // unhooks the mixer, closes the device
//
// The queue is kept under half a second: when the frames outrun the device (a virtual clock,
// a fast machine) the newest mix is dropped rather than letting the queue grow without end.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SdlLibrary;

class DesktopAudio {
 public:
  static std::unique_ptr<DesktopAudio> Open(std::string* error);
  ~DesktopAudio();

  const std::string& Driver() const { return driver_; }
  // Stereo frames handed to the device, and those dropped because the queue was full.
  int64_t FramesQueued() const { return queued_; }
  int64_t FramesDropped() const { return dropped_; }

 private:
  DesktopAudio(const SdlLibrary* sdl, uint32_t device);
  void Queue(const float* interleaved, int64_t frames);

  const SdlLibrary* sdl_;
  uint32_t device_;
  std::string driver_;
  int64_t queued_ = 0;
  int64_t dropped_ = 0;
};
