/*
 * Probes a media file for its duration and then advances a position on the engine clock as if the
 * film were playing, firing notifications along the way. Load probes at once but only sets the
 * state; Update, called once per frame, moves Loading to Ready and Playing to Ended and fires the
 * listeners. Positions are kept in nanoseconds and given out in milliseconds. Listeners may call
 * back into the player, so Update checks generation_ and the state after a fire before it goes on.
 */
#include "platform/video/VideoPlayback.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "platform/video/AvLibrary.h"

namespace video {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kNanosPerMs = 1000000;

std::string AvErrorText(const AvLibrary& av, int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av.strerror(code, buf, sizeof buf);
  return buf;
}

int64_t NowNanos() { return engine::Time::Instance().NowNanos(); }
int FrameCount() { return engine::Time::Instance().FrameCount(); }

}  // namespace

// --- Notification ---

Notification::Id Notification::Add(Listener listener) {
  Id id = next_id_++;
  listeners_.push_back(Entry{id, std::move(listener)});
  return id;
}

void Notification::Remove(Id id) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(),
                         [id](const Entry& e) { return e.id == id; });
  if (it != listeners_.end()) listeners_.erase(it);
}

bool Notification::Contains(Id id) const {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [id](const Entry& e) { return e.id == id; });
}

void Notification::Fire() {
  // Listeners change the list while it runs; walk the ids as they were and call only those
  // still present, each with its own copy of the callable (it may remove itself).
  std::vector<Id> ids;
  ids.reserve(listeners_.size());
  for (const Entry& e : listeners_) ids.push_back(e.id);
  for (Id id : ids) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [id](const Entry& e) { return e.id == id; });
    if (it == listeners_.end()) continue;
    Listener call = it->listener;
    call();
  }
}

// --- Probing ---

MediaInfo ProbeMediaFile(const std::string& path) {
  MediaInfo info;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    info.error = "no such file: " + path;
    info.missing = true;
    return info;
  }
  if (!fs::is_regular_file(path, ec)) {
    info.error = "not a file: " + path;
    return info;
  }

  const AvLibrary* av = LoadAvLibrary(&info.error);
  if (!av) return info;
  AVFormatContext* ctx = nullptr;
  int rc = av->open_input(&ctx, path.c_str(), nullptr, nullptr);
  // avformat_open_input frees the context itself on failure, so only the later exits close it.
  if (rc < 0) {
    info.error = "not a media file: " + path + " (" + AvErrorText(*av, rc) + ")";
    return info;
  }
  rc = av->find_stream_info(ctx, nullptr);
  if (rc < 0) {
    info.error = "unreadable media file: " + path + " (" + AvErrorText(*av, rc) + ")";
    av->close_input(&ctx);
    return info;
  }

  info.format = ctx->iformat && ctx->iformat->name ? ctx->iformat->name : "";
  int64_t longest_stream_ms = 0;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* st = ctx->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++info.video_streams;
    else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++info.audio_streams;
    else continue;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
      longest_stream_ms = std::max(longest_stream_ms,
                                   av->rescale_q(st->duration, st->time_base, AVRational{1, 1000}));
  }
  // The container's duration counts in units of AV_TIME_BASE, a millionth of a second, so 2500000
  // becomes 2500 ms.
  if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
    info.duration_ms = av->rescale(ctx->duration, 1000, AV_TIME_BASE);
  else
    info.duration_ms = longest_stream_ms;
  av->close_input(&ctx);

  if (info.video_streams + info.audio_streams == 0) {
    info.error = "no audio or video stream in " + path + " (" + info.format + ")";
  } else if (info.duration_ms <= 0) {
    info.error = "no duration in " + path + " (" + info.format + ")";
  } else {
    info.ok = true;
  }
  return info;
}

// --- Player ---

std::string VideoPlayback::ResolvePath(const std::string& path) {
  fs::path p(path);
  if (p.is_absolute()) return path;
  const std::string& root = engine::Application::Instance().package_asset_path;
  if (root.empty()) return path;
  return (fs::path(root) / p).string();
}

std::shared_ptr<engine::Component> VideoPlayback::Clone() const {
  auto copy = std::make_shared<VideoPlayback>();
  copy->auto_play = auto_play;
  return copy;
}

bool VideoPlayback::Load(const std::string& path) {
  Unload();
  path_ = ResolvePath(path);
  load_frame_ = FrameCount();
  info_ = ProbeMediaFile(path_);
  if (!info_.ok) {
    error_ = info_.error;
    state_ = State::Failed;
    end_pending_ = true;
    return false;
  }
  state_ = State::Loading;
  return true;
}

void VideoPlayback::Play() {
  switch (state_) {
    case State::Loading:
      play_requested_ = true;
      break;
    case State::Ended:
      position_ns_ = 0;
      [[fallthrough]];
    case State::Ready:
    case State::Paused:
      state_ = State::Playing;
      // Starts measuring from now; otherwise the time spent paused would count as played.
      last_tick_ns_ = NowNanos();
      break;
    case State::Empty:
    case State::Failed:
    case State::Playing:
      break;
  }
}

void VideoPlayback::Pause() {
  // Before the file is ready there is no playing to halt, only an earlier Play request to
  // withdraw.
  if (state_ == State::Loading) play_requested_ = false;
  if (state_ != State::Playing) return;
  // Must run while the state is still Playing, as Accumulate does nothing otherwise and the time
  // since the last frame would be lost.
  Accumulate();
  state_ = State::Paused;
}

void VideoPlayback::Stop() {
  play_requested_ = false;
  if (state_ == State::Playing || state_ == State::Paused || state_ == State::Ended) {
    state_ = State::Ready;
    position_ns_ = 0;
  }
}

void VideoPlayback::Unload() {
  ++generation_;
  state_ = State::Empty;
  info_ = MediaInfo();
  path_.clear();
  error_.clear();
  play_requested_ = false;
  end_pending_ = false;
  first_frame_shown_ = false;
  position_ns_ = 0;
  last_tick_ns_ = 0;
}

void VideoPlayback::SeekTo(int64_t ms) {
  if (!info_.ok || state_ == State::Empty) return;
  // Brings last_tick_ns_ up to now, so that time played before the seek is not added to the new
  // position.
  Accumulate();
  // With a film of 2000 ms, a request for 5000 is held at 2000 and one for -10 at 0.
  position_ns_ = std::clamp<int64_t>(ms, 0, info_.duration_ms) * kNanosPerMs;
  // A film that has ended and is sent back holds there until it is played again.
  if (state_ == State::Ended && position_ns_ < info_.duration_ms * kNanosPerMs)
    state_ = State::Paused;
}

// Adds the time since the last tick without storing it, so a reading between frames is current,
// and caps it at the duration because it is Update that ends the film.
int64_t VideoPlayback::GetPosition() const {
  int64_t ns = position_ns_;
  if (state_ == State::Playing) ns += std::max<int64_t>(0, NowNanos() - last_tick_ns_);
  return std::min(ns, GetDuration() * kNanosPerMs) / kNanosPerMs;
}

void VideoPlayback::Accumulate() {
  if (state_ != State::Playing) return;
  int64_t now = NowNanos();
  position_ns_ += std::max<int64_t>(0, now - last_tick_ns_);  // a reconfigured clock restarts at 0
  last_tick_ns_ = now;
}

void VideoPlayback::Update() {
  const uint64_t generation = generation_;
  // A Load in frame 7 is reported in frame 8 at the earliest, even if Update still runs in frame
  // 7.
  const bool later_frame = FrameCount() > load_frame_;

  if (state_ == State::Failed) {
    if (end_pending_ && later_frame) {
      // Cleared before the fire, since a listener may load another unplayable file and so set it
      // again.
      end_pending_ = false;
      playback_ended.Fire();
    }
    return;
  }

  if (state_ == State::Loading && later_frame) {
    state_ = State::Ready;
    ready_to_play.Fire();
    if (generation != generation_) return;
    // A listener may have called Play itself, and then the state is no longer Ready.
    if (state_ == State::Ready && (auto_play || play_requested_)) Play();
    play_requested_ = false;
  }

  if (state_ != State::Playing) return;
  if (!first_frame_shown_) {
    first_frame_shown_ = true;
    first_frame_ready.Fire();
    // A listener that paused, stopped or reloaded the film leaves nothing to advance on this
    // frame.
    if (generation != generation_ || state_ != State::Playing) return;
  }
  Accumulate();
  if (position_ns_ >= info_.duration_ms * kNanosPerMs) {
    position_ns_ = info_.duration_ms * kNanosPerMs;
    // Set before the fire so that a listener may call Play, which starts again from 0 only out of
    // Ended.
    state_ = State::Ended;
    playback_ended.Fire();
  }
}

}  // namespace video
