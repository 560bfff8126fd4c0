/*
 * Plays the engine's mixed sound through an SDL device. Open starts SDL's audio, opens the device,
 * then installs a mixer sink that passes each mix to Queue, which queues it whole or counts it as
 * dropped. The sink holds a bare pointer to the object, so the destructor removes it before
 * closing the device.
 */
#include "host/DesktopAudio.h"

#include "host/SdlLibrary.h"
#include "platform/audio/AudioMixer.h"

namespace {

constexpr int kRate = 44100;
constexpr uint32_t kMaxQueuedBytes = kRate / 2 * 2 * sizeof(float);  // half a second

}  // namespace

std::unique_ptr<DesktopAudio> DesktopAudio::Open(std::string* error) {
  const SdlLibrary* sdl = LoadSdlLibrary(error);
  if (!sdl) return nullptr;
  if (sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *error = std::string("SDL cannot start its audio: ") + sdl->SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = nullptr;  // queued from the main thread after each mix
  SDL_AudioSpec have{};
  // With no format changes allowed, SDL converts from the wanted format itself, so the result in
  // have needs no check.
  SDL_AudioDeviceID device = sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    *error = std::string("SDL cannot open a sound device: ") + sdl->SDL_GetError();
    sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  std::unique_ptr<DesktopAudio> audio(new DesktopAudio(sdl, device));
  DesktopAudio* self = audio.get();
  engine::AudioMixer::Instance().SetSink([self](const float* p, int64_t frames) { self->Queue(p, frames); });
  // SDL opens a device paused; without this the queue would fill and never play.
  sdl->SDL_PauseAudioDevice(device, 0);
  return audio;
}

DesktopAudio::DesktopAudio(const SdlLibrary* sdl, uint32_t device) : sdl_(sdl), device_(device) {
  const char* driver = sdl_->SDL_GetCurrentAudioDriver();
  driver_ = driver ? driver : "";
}

DesktopAudio::~DesktopAudio() {
  engine::AudioMixer::Instance().SetSink(nullptr);
  sdl_->SDL_CloseAudioDevice(device_);
  sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void DesktopAudio::Queue(const float* interleaved, int64_t frames) {
  uint64_t bytes = uint64_t(frames) * 2 * sizeof(float);
  // The limit is 176,400 bytes: with 170,000 queued, a mix of 1,000 frames (8,000 bytes) is
  // dropped.
  if (bytes > kMaxQueuedBytes || sdl_->SDL_GetQueuedAudioSize(device_) + bytes > kMaxQueuedBytes) {
    dropped_ += frames;
    return;
  }
  // SDL copies the samples, so the mixer's buffer need only last for this call.
  if (sdl_->SDL_QueueAudio(device_, interleaved, static_cast<uint32_t>(bytes)) != 0) {
    dropped_ += frames;
    return;
  }
  queued_ += frames;
}
