// A small timed input script for the host program. One event per line:
//
//   TIME focus on|off
//   TIME key escape|back          (the Android back button is Escape)
//   TIME touch down|move|up FINGER X Y
//   TIME wheel DELTA [X Y]
//
// TIME is seconds of engine time ("1.5") or a frame number ("f90"). Touch positions are
// screen pixels from the bottom-left corner; FINGER is a small number naming the finger. A
// finger stays down, and is listed in every frame's touch list, from its down to its up.
// Blank lines and text after "#" are ignored. Events fire in file order once their time has
// come.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/engine/Input.h"

struct InputEvent {
  enum class Kind { Focus, Key, Touch, Wheel };
  enum class TouchAction { Down, Move, Up };
  bool at_frame = false;  // time is a frame number, not seconds
  double seconds = 0;
  long frame = 0;
  Kind kind = Kind::Focus;
  bool focused = true;  // Focus
  std::string key;      // Key
  TouchAction action = TouchAction::Down;  // Touch
  int finger = 0;                          // Touch
  float x = 0, y = 0;                      // Touch, Wheel (position)
  float delta = 0;                         // Wheel
  int line = 0;
};

class InputScript {
 public:
  // Parses the text; on the first bad line returns false with "line N: ..." in error.
  bool Parse(const std::string& text, std::string* error);
  bool Load(const std::string& path, std::string* error);

  // Events whose time has come by this frame and engine time, each returned once.
  std::vector<InputEvent> Due(long frame, double seconds);
  bool Finished() const { return next_ >= events_.size(); }
  const std::vector<InputEvent>& events() const { return events_; }

 private:
  std::vector<InputEvent> events_;
  size_t next_ = 0;
};

// The fingers an input script holds down, as the engine's per-frame touch list.
class TouchFeed {
 public:
  // Applies one touch event for the coming frame. A finger that came down in this frame
  // lifts in the next one at the earliest, so that a tap is seen.
  void Apply(const InputEvent& e);
  // The touch list of the coming frame (empty when no finger is down or just lifted); then
  // lifted fingers are forgotten and moving ones become stationary.
  std::vector<engine::Touch> NextFrame();
  bool Active() const { return !fingers_.empty() || !held_.empty(); }

 private:
  std::map<int, engine::Touch> fingers_;
  std::vector<InputEvent> held_;  // ups waiting for the frame after their down
};

// Plays an input script into the engine the way the host's frame loop does: before each
// frame, the due events are fed (a back key is released again before the next frame), and
// the fingers that are down are listed in the frame's touch list.
class InputPlayer {
 public:
  explicit InputPlayer(InputScript script) : script_(std::move(script)) {}
  void BeforeFrame(long frame, double seconds);

 private:
  InputScript script_;
  TouchFeed touches_;
  bool key_held_ = false;
};
