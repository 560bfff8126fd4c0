// The platform's video playback component, as a headless stand-in: it probes a real media file
// for its duration and then "plays" it on the engine's frame clock, without decoding a picture.
//
// Timeline, one Update per frame:
//   Load(path)         the file is probed at once; the player is loading
//   next frame         ready to play is reported; with auto-play on it starts playing
//   Play()             the first frame is reported on the first Update that finds it playing
//   playing            the position follows the engine clock (unscaled, so time scale does not
//                      slow a film down); pause holds it, seek moves it
//   position>=duration playback ended is reported once
// A file that cannot be played (missing, not a media file, no duration) reports only its end,
// on the frame after Load, so that listeners added right after loading still hear it; the
// reason is kept in ErrorText() for the owner to log.
//
// It is an engine component: on a scene object the frame driver runs its Update; on its own
// (a test, a tool) whoever owns it calls Update once per frame. Times are in the player's
// time unit, milliseconds. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"

namespace video {

// A notification with removable listeners. Listeners may add or remove listeners (themselves
// included) while it is being fired: one removed during a fire is not called afterwards, one
// added during a fire is first called on the next fire.
class Notification {
 public:
  using Listener = std::function<void()>;
  using Id = uint64_t;

  Id Add(Listener listener);
  // Removes the listener with that id; unknown ids (and 0) are ignored.
  void Remove(Id id);
  bool Contains(Id id) const;
  size_t size() const { return listeners_.size(); }
  void Fire();

 private:
  struct Entry {
    Id id;
    Listener listener;
  };
  std::vector<Entry> listeners_;
  Id next_id_ = 1;
};

// What the player knows about a media file.
struct MediaInfo {
  bool ok = false;
  int64_t duration_ms = 0;
  int video_streams = 0;
  int audio_streams = 0;
  std::string format;  // the container's short name, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
  std::string error;   // why the file cannot be played, when !ok
  bool missing = false;  // !ok because there is no file at all (an optional file left out)
};

// Opens the file with libavformat and reads its duration (from the container, or failing that
// the longest stream). Never throws.
MediaInfo ProbeMediaFile(const std::string& path);

class VideoPlayback : public engine::Component {
 public:
  enum class State { Empty, Loading, Ready, Playing, Paused, Ended, Failed };

  VideoPlayback() = default;
  VideoPlayback(const VideoPlayback&) = delete;
  VideoPlayback& operator=(const VideoPlayback&) = delete;

  // A relative path is taken below the application's package asset folder (the files shipped
  // inside the package, where a phone build keeps its films); an absolute path as it is.
  static std::string ResolvePath(const std::string& path);

  // Replaces whatever was loaded. Returns whether the file can be played; either way the
  // outcome is reported on a later frame (ready to play, or the end of an unplayable file).
  bool Load(const std::string& path);
  // Starts or resumes playing. Before the file is ready it asks to play once it is; after the
  // end it plays again from the start.
  void Play();
  void Pause();
  // Stops playing and rewinds; the file stays loaded and ready.
  void Stop();
  // Releases the file; nothing is reported afterwards until the next Load.
  void Unload();
  // Moves the position to ms, held within [0, duration]. Ignored with nothing playable loaded.
  void SeekTo(int64_t ms);

  // Duration of the loaded file in ms; 0 when nothing playable is loaded.
  int64_t GetDuration() const { return info_.ok ? info_.duration_ms : 0; }
  // Current position in ms.
  int64_t GetPosition() const;
  State GetState() const { return state_; }
  bool IsPlaying() const { return state_ == State::Playing; }
  bool IsFirstFrameShown() const { return first_frame_shown_; }
  const std::string& GetPath() const { return path_; }
  // Why the last Load cannot be played; empty when it can.
  const std::string& ErrorText() const { return error_; }
  // The last Load found no file at all: nothing to play rather than a broken film.
  bool IsFileMissing() const { return !info_.ok && info_.missing; }

  bool auto_play = true;

  Notification first_frame_ready;
  Notification ready_to_play;
  Notification playback_ended;

  // The frame step: reports what became due on this frame.
  void Update() override;

  // A copy of a template starts empty with the same settings; listeners stay with the
  // original's owners.
  std::shared_ptr<engine::Component> Clone() const override;

 protected:
  void OnDestroy() override { Unload(); }

 private:
  void Accumulate();  // folds the time played since the last reading into position_ns_

  State state_ = State::Empty;
  MediaInfo info_;
  std::string path_;
  std::string error_;
  int load_frame_ = 0;
  bool play_requested_ = false;
  bool end_pending_ = false;  // an unplayable file still owes its end notification
  bool first_frame_shown_ = false;
  int64_t position_ns_ = 0;
  int64_t last_tick_ns_ = 0;
  // Bumped by Load and Unload, so a listener that reloads or unloads stops the current Update.
  uint64_t generation_ = 0;
};

}  // namespace video
