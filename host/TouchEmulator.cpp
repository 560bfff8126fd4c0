/*
 * Turns mouse events into one list of touches per frame. Press, Move and Release only record the
 * newest state; NextFrame reports it and then advances last_, so several moves between two frames
 * become one delta.
 */
#include "host/TouchEmulator.h"

void TouchEmulator::Press(engine::Vector2 at, bool pinch) {
  down_ = true;
  began_ = true;
  release_ = false;
  pinch_ = pinch;
  pos_ = last_ = at;
}

void TouchEmulator::Move(engine::Vector2 to, bool pinch) {
  if (!down_) return;
  pos_ = to;
  pinch_ = pinch;
}

void TouchEmulator::Release(engine::Vector2 at) {
  if (!down_) return;
  pos_ = at;
  release_ = true;
}

void TouchEmulator::Finger(std::vector<engine::Touch>* out, int id, engine::Vector2 at,
                           engine::Vector2 last, engine::TouchPhase phase) const {
  engine::Touch t;
  t.finger_id = id;
  t.position = at;
  t.phase = phase;
  t.delta_position = phase == engine::TouchPhase::Began ? engine::Vector2(0, 0) : at - last;
  out->push_back(t);
}

std::vector<engine::Touch> TouchEmulator::NextFrame() {
  using engine::TouchPhase;
  std::vector<engine::Touch> out;
  if (!down_) return out;
  if (began_) {
    began_ = false;
    Finger(&out, 0, pos_, pos_, TouchPhase::Began);
    if (pinch_) {
      // On a 1334 by 750 screen a press at (100, 200) puts finger 1 at (1234, 550).
      Finger(&out, 1, Mirror(pos_), Mirror(pos_), TouchPhase::Began);
      pinch_shown_ = true;
    }
    last_ = pos_;
    return out;  // a release in the same frame ends the touch in the next one
  }
  bool ending = release_;
  TouchPhase phase = ending ? TouchPhase::Ended : pos_ != last_ ? TouchPhase::Moved : TouchPhase::Stationary;
  Finger(&out, 0, pos_, last_, phase);
  if (pinch_shown_) {
    // Letting go of the modifier ends finger 1 alone, while finger 0 goes on.
    bool end_second = ending || !pinch_;
    Finger(&out, 1, Mirror(pos_), Mirror(last_), end_second ? TouchPhase::Ended : phase);
    pinch_shown_ = !end_second;
  } else if (pinch_ && !ending) {
    // A modifier pressed during a drag starts finger 1 here with no delta. It is not started in
    // the ending frame, as no later frame would end it.
    Finger(&out, 1, Mirror(pos_), Mirror(pos_), TouchPhase::Began);
    pinch_shown_ = true;
  }
  last_ = pos_;
  if (ending) {
    down_ = release_ = pinch_ = pinch_shown_ = false;
  }
  return out;
}
