// A mouse as the engine's touches, for the desktop window: the left button is finger 0; while
// a modifier is held a second finger 1 moves mirrored about the screen's centre, so dragging
// towards or away from the centre pinches. Positions are engine pixels (origin bottom-left).
//
//   TouchEmulator t(1334, 750);
//   t.Press({100, 200}, false);
//   input.SetTouches(t.NextFrame());     // once per frame: Began, then Moved/Stationary...
//   t.Release({120, 210});               // ...then Ended, then no touches
//
// A press and release between two frames still give a Began frame and then an Ended frame.
// Main thread.
#pragma once

#include <vector>

#include "platform/engine/Input.h"

class TouchEmulator {
 public:
  TouchEmulator(int width, int height) : width_(width), height_(height) {}

  void Press(engine::Vector2 at, bool pinch);
  void Move(engine::Vector2 to, bool pinch);
  void Release(engine::Vector2 at);
  // This frame's touches; call once per frame, also while nothing is pressed.
  std::vector<engine::Touch> NextFrame();

 private:
  engine::Vector2 Mirror(engine::Vector2 p) const {
    return engine::Vector2(width_ - p.x, height_ - p.y);
  }
  void Finger(std::vector<engine::Touch>* out, int id, engine::Vector2 at, engine::Vector2 last,
              engine::TouchPhase phase) const;

  int width_, height_;
  bool down_ = false;         // the button is held
  bool began_ = false;        // finger 0 not yet reported
  bool release_ = false;      // finger 0 to report as ended
  bool pinch_ = false;        // finger 1 wanted
  bool pinch_shown_ = false;  // finger 1 reported and not ended
  engine::Vector2 pos_{0, 0}, last_{0, 0};
};
