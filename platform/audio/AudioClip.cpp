#include "platform/audio/AudioClip.h"


#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/assets/AssetBundle.h"
#include "platform/audio/SndfileLibrary.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Resources.h"
#include "platform/engine/ThreadPriority.h"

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

namespace {

constexpr sf_count_t kChunkFrames = 4096;

// An opened stream and what it promises; the memory it reads stays with it.
struct OpenedStream {
  std::vector<uint8_t> owned;  // for a decode ahead, which outlives the caller's bytes
  MemoryFile file{nullptr, 0};
  SF_INFO info{};
  SNDFILE* snd = nullptr;
  const SndfileLibrary* sf = nullptr;  // set with snd
  ~OpenedStream() {
    if (snd) sf->close(snd);
  }
};

SF_VIRTUAL_IO g_memory_io = {&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};

// Opens the stream and checks its layout; false with *error set when it is not usable audio.
bool OpenStream(OpenedStream* s, std::string* error) {
  const SndfileLibrary* sf = LoadSndfileLibrary(error);
  if (!sf) return false;
  s->snd = sf->open_virtual(&g_memory_io, SFM_READ, &s->info, &s->file);
  if (!s->snd) {
    *error = std::string("not audio: ") + sf->strerror(nullptr);
    return false;
  }
  s->sf = sf;
  const SF_INFO& info = s->info;
  if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 || info.samplerate > 192000 ||
      info.frames < 0 || info.frames > kMaxFrames) {
    *error = "unsupported audio layout";
    return false;
  }
  return true;
}

// Output frames the stream's announced length gives at the mixer's rate.
int64_t PlannedFrames(const SF_INFO& info) {
  if (info.samplerate == AudioClip::kSampleRate || info.frames < 2) return info.frames;
  const double step = static_cast<double>(info.samplerate) / AudioClip::kSampleRate;
  return static_cast<int64_t>(info.frames / step);
}

// Decodes the whole stream into out (its room reserved for PlannedFrames), chunk by chunk:
// down- or up-mixed to stereo, then resampled linearly to the mixer's rate. out grows as
// frames are made, inside its reserved room, so its data never moves and memory is touched
// only as far as the decode got. After each chunk publish(n) says that the first n output
// frames are final; a frame is published only when both input frames it is made of are
// decoded and no shorter end of the stream can drop it. The clip's frame count, once the
// stream ended (or cancel was raised).
template <class Publish>
int64_t DecodeStream(OpenedStream& s, std::vector<float>& out, Publish&& publish,
                     const std::atomic<bool>* cancel) {
  const SF_INFO& info = s.info;
  const int ch = info.channels;
  const bool same_rate = info.samplerate == AudioClip::kSampleRate;
  const double step = static_cast<double>(info.samplerate) / AudioClip::kSampleRate;
  const int64_t planned = PlannedFrames(info);
  std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * ch);
  // Resampled output needs its stereo input apart.
  std::vector<float> stereo;
  if (!same_rate) stereo.reserve(static_cast<size_t>(info.frames) * 2);
  std::vector<float>& into = same_rate ? out : stereo;
  auto grow = [](std::vector<float>& v, int64_t frames) {
    if (v.size() < static_cast<size_t>(frames) * 2) v.resize(static_cast<size_t>(frames) * 2);
  };
  int64_t in_done = 0, out_done = 0;
  auto resample = [&](int64_t upto, int64_t in_frames) {
    grow(out, upto);
    for (; out_done < upto; ++out_done) {
      double at = out_done * step;
      size_t i = static_cast<size_t>(at);
      double frac = at - i;
      size_t j = std::min<size_t>(i + 1, static_cast<size_t>(in_frames - 1));
      for (int c = 0; c < 2; ++c)
        out[out_done * 2 + c] =
            static_cast<float>(stereo[i * 2 + c] * (1 - frac) + stereo[j * 2 + c] * frac);
    }
  };
  while (in_done < info.frames && !(cancel && cancel->load(std::memory_order_relaxed))) {
    sf_count_t got = s.sf->readf_float(s.snd, chunk.data(), std::min<sf_count_t>(kChunkFrames, info.frames - in_done));
    if (got <= 0) break;
    grow(into, in_done + got);
    for (sf_count_t k = 0; k < got; ++k) {
      float l = chunk[k * ch], r = ch > 1 ? chunk[k * ch + 1] : l;
      into[(in_done + k) * 2] = l;
      into[(in_done + k) * 2 + 1] = r;
    }
    in_done += got;
    if (same_rate) {
      out_done = in_done;
    } else {
      // Frame o reads input floor(o * step) and the one after; (o + 1) * step <= in_done - 1
      // keeps both decoded and o below the count of any stream that ends here or later.
      int64_t safe = static_cast<int64_t>((in_done - 1) / step);
      resample(std::clamp<int64_t>(safe, 0, planned), info.frames);
    }
    publish(out_done);
  }
  if (same_rate) return in_done;
  if (in_done < 2) {  // too short to resample: kept as it is
    grow(out, in_done);
    for (int64_t k = 0; k < in_done * 2; ++k) out[k] = stereo[k];
    return in_done;
  }
  const int64_t total = std::min<int64_t>(static_cast<int64_t>(in_done / step), planned);
  out_done = std::min(out_done, total);
  resample(total, in_done);
  return total;
}

std::shared_ptr<AudioClip> NewClip(const OpenedStream& s, const std::string& name) {
  auto clip = std::make_shared<AudioClip>();
  clip->SetName(name);
  clip->source_rate = s.info.samplerate;
  clip->source_channels = s.info.channels;
  return clip;
}

// Room for the whole clip, reserved but not yet touched.
void ReserveFor(const OpenedStream& s, std::vector<float>* out) {
  out->clear();
  out->reserve(static_cast<size_t>(PlannedFrames(s.info)) * 2);
}

}  // namespace

// How far the decoding thread runs ahead of the furthest frame a reader has asked for: a
// second of sound is ample for a mixer that asks every frame, and a long track does not
// compete with the start of the client for the processor and memory while nothing hears it.
constexpr int64_t kDecodeAheadFrames = AudioClip::kSampleRate;

// The decoding thread publishes frames through `ready`; readers wait on `changed` for more,
// and the thread waits there for readers to want more. It shares this state with the clip
// and decodes into its own buffer, which becomes the clip's samples when the decode has ended:
// it is never joined, and a clip dropped early only stops the thread.
struct AudioClip::Ahead {
  OpenedStream stream;
  std::vector<float> buffer;  // reserved by the thread before its first frames are published
  const float* data = nullptr;  // buffer's, set with its reserve: readers never touch buffer
  std::atomic<bool> opened{false};  // stream.info is final
  std::atomic<int64_t> ready{0};
  std::atomic<int64_t> wanted{0};  // the furthest frame asked for; raised under the mutex
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};
  int64_t total = 0;  // written before done
  std::mutex mutex;
  std::condition_variable changed;

  void Want(int64_t frames) {
    if (frames <= wanted.load(std::memory_order_relaxed)) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (frames > wanted.load(std::memory_order_relaxed)) wanted.store(frames, std::memory_order_relaxed);
    }
    changed.notify_all();
  }
  // On the decoding thread, after publishing `frames`: until a reader wants more, or the
  // clip is gone (the decode then sees cancel).
  void WaitUntilWanted(int64_t frames) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] {
      return cancel.load(std::memory_order_relaxed) ||
             frames - wanted.load(std::memory_order_relaxed) < kDecodeAheadFrames;
    });
  }
};

AudioClip::AudioClip() : Asset(AssetKind::AudioClip) {}

AudioClip::~AudioClip() {
  if (!ahead_) return;
  {
    std::lock_guard<std::mutex> lock(ahead_->mutex);
    ahead_->cancel.store(true);
  }
  ahead_->changed.notify_all();
}

std::shared_ptr<AudioClip> AudioClip::Decode(const uint8_t* data, size_t size, const std::string& name,
                                             std::string* error) {
  OpenedStream s;
  s.file = MemoryFile{data, static_cast<sf_count_t>(size)};
  if (!OpenStream(&s, error)) return nullptr;
  auto clip = NewClip(s, name);
  ReserveFor(s, &clip->samples);
  int64_t frames = DecodeStream(s, clip->samples, [](int64_t) {}, nullptr);
  clip->samples.resize(static_cast<size_t>(frames) * 2);
  return clip;
}

int64_t AudioClip::FrameCount() const {
  if (ahead_) FinishAhead();
  return static_cast<int64_t>(samples.size() / kChannels);
}

int64_t AudioClip::FramesReady(int64_t want) const {
  if (ahead_) {
    Ahead& a = *ahead_;
    if (!a.done.load(std::memory_order_acquire)) {
      a.Want(want);
      int64_t ready = a.ready.load(std::memory_order_acquire);
      if (ready >= want) return ready;
      std::unique_lock<std::mutex> lock(a.mutex);
      a.changed.wait(lock, [&] {
        return a.ready.load(std::memory_order_acquire) >= want || a.done.load(std::memory_order_acquire);
      });
      if (!a.done.load(std::memory_order_acquire)) return a.ready.load(std::memory_order_acquire);
    }
    // The decode has ended: its thread is joined at the first read after (a clip that loops
    // for the whole run would otherwise keep a finished thread until it is dropped).
    FinishAhead();
  }
  return static_cast<int64_t>(samples.size() / kChannels);
}

const float* AudioClip::Data() const { return ahead_ ? ahead_->data : samples.data(); }

// Waits for the decode to end and gives the clip its samples, at their final length. The
// buffer moves without a copy: a pointer Data() gave stays valid.
void AudioClip::FinishAhead() const {
  Ahead& a = *ahead_;
  a.Want(std::numeric_limits<int64_t>::max());
  {
    std::unique_lock<std::mutex> lock(a.mutex);
    a.changed.wait(lock, [&] { return a.done.load(std::memory_order_acquire); });
  }
  // Settled once, by whichever reader first needs it.
  TakeHeader();
  auto& out = const_cast<std::vector<float>&>(samples);
  out = std::move(a.buffer);
  out.resize(static_cast<size_t>(a.total) * 2);
  ahead_.reset();
}

// Waits until the thread has read the header (or given up on the stream) and takes the
// source's rate and channels from it.
void AudioClip::TakeHeader() const {
  Ahead& a = *ahead_;
  if (!a.opened.load(std::memory_order_acquire)) {
    std::unique_lock<std::mutex> lock(a.mutex);
    a.changed.wait(lock, [&] {
      return a.opened.load(std::memory_order_acquire) || a.done.load(std::memory_order_acquire);
    });
  }
  if (!a.opened.load(std::memory_order_acquire)) return;
  const_cast<int&>(source_rate) = a.stream.info.samplerate;
  const_cast<int&>(source_channels) = a.stream.info.channels;
}

int AudioClip::SourceRate() const {
  if (ahead_) TakeHeader();
  return source_rate;
}

int AudioClip::SourceChannels() const {
  if (ahead_) TakeHeader();
  return source_channels;
}

std::shared_ptr<AudioClip> AudioClip::LoadResource(const std::string& name) {
  auto file = Resources::FindFile(name, {".wav", ".ogg", ".flac", ".bytes"});
  if (!file) {
    Debug::LogError("[AudioClip] no audio resource " + name);
    return nullptr;
  }
  auto ahead = std::make_shared<Ahead>();
  OpenedStream& s = ahead->stream;
  {
    std::ifstream in(*file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    s.owned.resize(size > 0 ? static_cast<size_t>(size) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(s.owned.data()), static_cast<std::streamsize>(s.owned.size()));
    s.owned.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  }
  s.file = MemoryFile{s.owned.data(), static_cast<sf_count_t>(s.owned.size())};
  auto clip = std::make_shared<AudioClip>();
  clip->SetName(name);
  // Loading the sound library and reading the header are work worth keeping off the caller's
  // thread too (an Ogg Vorbis stream sets up its decoder there, about a millisecond).
  std::thread([a = ahead, name] {
    auto publish = [&a](int64_t frames) {
      {
        std::lock_guard<std::mutex> lock(a->mutex);
        a->ready.store(frames, std::memory_order_release);
      }
      a->changed.notify_all();
      a->WaitUntilWanted(frames);
    };
    int64_t total = 0;
    std::string error;
    if (OpenStream(&a->stream, &error)) {
      {
        std::lock_guard<std::mutex> lock(a->mutex);
        a->opened.store(true, std::memory_order_release);
      }
      a->changed.notify_all();
      // The rest runs well ahead of playback and can give way to the main thread; not the
      // library load before it, which holds the loader's lock (the main thread's loads wait).
      LowerCurrentThreadPriority();
      ReserveFor(a->stream, &a->buffer);
      a->data = a->buffer.data();
      total = DecodeStream(a->stream, a->buffer, publish, &a->cancel);
    } else {
      Debug::LogError("[AudioClip] resource " + name + ": " + error);
    }
    {
      std::lock_guard<std::mutex> lock(a->mutex);
      a->total = total;
      a->done.store(true, std::memory_order_release);
    }
    a->changed.notify_all();
  }).detach();
  clip->ahead_ = std::move(ahead);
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
