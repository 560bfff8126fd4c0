// A small timed input script for the host program: focus changes and key presses now, touches
// and the wheel once the gesture dispatcher exists. One event per line:
//
//   TIME focus on|off
//   TIME key NAME          (escape)
//
// TIME is seconds of engine time ("1.5") or a frame number ("f90"). Blank lines and text after
// "#" are ignored. Events fire in file order once their time has come.
#pragma once

#include <string>
#include <vector>

struct InputEvent {
  enum class Kind { Focus, Key };
  bool at_frame = false;  // time is a frame number, not seconds
  double seconds = 0;
  long frame = 0;
  Kind kind = Kind::Focus;
  bool focused = true;  // Focus
  std::string key;      // Key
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
