#include "platform/audio/AudioClip.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/assets/AssetBundle.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Resources.h"

namespace engine {
namespace {

// Longest clip decoded: an hour of sound; longer input is refused rather than allocated.
constexpr sf_count_t kMaxFrames = static_cast<sf_count_t>(3600) * 192000;

struct MemoryFile {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t pos = 0;
};

sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
  sf_count_t to = base + offset;
  if (to < 0 || to > f->size) return -1;
  f->pos = to;
  return f->pos;
}
sf_count_t MemRead(void* out, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t n = std::max<sf_count_t>(0, std::min(count, f->size - f->pos));
  if (n > 0) std::memcpy(out, f->data + f->pos, static_cast<size_t>(n));
  f->pos += n;
  return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Decode(const uint8_t* data, size_t size, const std::string& name,
                                             std::string* error) {
  SF_VIRTUAL_IO io = {&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
  MemoryFile file{data, static_cast<sf_count_t>(size)};
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* snd = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!snd) {
    *error = std::string("not audio: ") + sf_strerror(nullptr);
    return nullptr;
  }
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(snd, &sf_close);
  if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 || info.samplerate > 192000 ||
      info.frames < 0 || info.frames > kMaxFrames) {
    *error = "unsupported audio layout";
    return nullptr;
  }
  std::vector<float> raw(static_cast<size_t>(info.frames) * info.channels);
  sf_count_t got = info.frames ? sf_readf_float(snd, raw.data(), info.frames) : 0;
  raw.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)) * info.channels);

  // Down- or up-mix to stereo, then resample linearly to the mixer's rate.
  const int ch = info.channels;
  const size_t in_frames = raw.size() / ch;
  std::vector<float> stereo(in_frames * 2);
  for (size_t i = 0; i < in_frames; ++i) {
    float l = raw[i * ch], r = ch > 1 ? raw[i * ch + 1] : l;
    stereo[i * 2] = l;
    stereo[i * 2 + 1] = r;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->SetName(name);
  clip->source_rate = info.samplerate;
  clip->source_channels = ch;
  if (info.samplerate == kSampleRate || in_frames < 2) {
    clip->samples = std::move(stereo);
  } else {
    const double step = static_cast<double>(info.samplerate) / kSampleRate;
    const size_t out_frames = static_cast<size_t>(in_frames / step);
    clip->samples.resize(out_frames * 2);
    for (size_t o = 0; o < out_frames; ++o) {
      double at = o * step;
      size_t i = static_cast<size_t>(at);
      double frac = at - i;
      size_t j = std::min(i + 1, in_frames - 1);
      for (int c = 0; c < 2; ++c)
        clip->samples[o * 2 + c] = static_cast<float>(stereo[i * 2 + c] * (1 - frac) + stereo[j * 2 + c] * frac);
    }
  }
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::LoadResource(const std::string& name) {
  auto file = Resources::FindFile(name, {".wav", ".ogg", ".flac", ".bytes"});
  if (!file) {
    Debug::LogError("[AudioClip] no audio resource " + name);
    return nullptr;
  }
  std::ifstream in(*file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto clip = Decode(bytes.data(), bytes.size(), name, &error);
  if (!clip) Debug::LogError("[AudioClip] resource " + name + ": " + error);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::vector<float> interleaved_stereo, const std::string& name) {
  auto clip = std::make_shared<AudioClip>();
  clip->SetName(name);
  clip->samples = std::move(interleaved_stereo);
  if (clip->samples.size() % 2) clip->samples.pop_back();
  return clip;
}

void RegisterAudioClipDecoder() {
  static std::once_flag once;
  std::call_once(once, [] {
    AssetBundle::RegisterDecoder(AssetKind::AudioClip,
                                 [](const uint8_t* data, size_t size, const std::string& label) -> std::shared_ptr<Asset> {
                                   // Runs on the loader thread: the bundle logs the refusal
                                   // on the main thread.
                                   std::string error;
                                   return AudioClip::Decode(data, size, label, &error);
                                 });
  });
}

}  // namespace engine
