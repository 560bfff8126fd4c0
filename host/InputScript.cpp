/*
 * Turns the text of an input script into engine input, frame by frame. Parse() checks the events
 * and stores them in file order, Due() hands out those whose time has come, and BeforeFrame()
 * passes them on: focus, key and wheel directly, touches through TouchFeed. TouchFeed keeps the
 * state of the fingers between frames and builds the touch list from it. BeforeFrame() must run
 * once ahead of each frame, since the key release and the touch phases advance with it.
 */
#include "host/InputScript.h"

#include "platform/engine/Engine.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// A leading f selects frames: f90 gives frame 90, while 1.5 gives seconds. The whole word must be
// used up, so f90x fails, and f alone fails on its length.
bool ParseTime(const std::string& word, InputEvent* e) {
  char* end = nullptr;
  if (!word.empty() && word[0] == 'f') {
    long f = std::strtol(word.c_str() + 1, &end, 10);
    if (word.size() < 2 || *end != '\0' || f < 0) return false;
    e->at_frame = true;
    e->frame = f;
    return true;
  }
  double s = std::strtod(word.c_str(), &end);
  if (word.empty() || *end != '\0' || !std::isfinite(s) || s < 0) return false;
  e->seconds = s;
  return true;
}

}  // namespace

bool ParseNumber(const std::string& word, float* v) {
  char* end = nullptr;
  double d = std::strtod(word.c_str(), &end);
  // strtod also reads words such as inf and nan, so the finite check is needed to keep them out of
  // positions and deltas.
  if (word.empty() || *end != '\0' || !std::isfinite(d)) return false;
  *v = static_cast<float>(d);
  return true;
}

bool InputScript::Parse(const std::string& text, std::string* error) {
  events_.clear();
  next_ = 0;
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  while (std::getline(in, raw)) {
    ++line_no;
    std::string line = raw.substr(0, raw.find('#'));
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string w; stream >> w;) words.push_back(w);
    if (words.empty()) continue;
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(line_no) + ": " + why;
      return false;
    };
    InputEvent e;
    e.line = line_no;
    if (!ParseTime(words[0], &e)) return fail("bad time '" + words[0] + "' (seconds, or f and a frame)");
    if (words.size() < 2) return fail("expected focus, key, touch or wheel");
    const std::string& kind = words[1];
    std::vector<std::string> args(words.begin() + 2, words.end());
    if (kind == "focus") {
      if (args.size() != 1) return fail("expected 'focus on|off'");
      if (args[0] != "on" && args[0] != "off") return fail("focus takes on or off");
      e.kind = InputEvent::Kind::Focus;
      e.focused = args[0] == "on";
    } else if (kind == "key") {
      if (args.size() != 1) return fail("expected 'key NAME'");
      if (args[0] != "escape" && args[0] != "back")
        return fail("unknown key '" + args[0] + "' (known: escape, back)");
      e.kind = InputEvent::Kind::Key;
      e.key = "escape";
    } else if (kind == "touch") {
      if (args.size() != 4) return fail("expected 'touch down|move|up FINGER X Y'");
      if (args[0] == "down") e.action = InputEvent::TouchAction::Down;
      else if (args[0] == "move") e.action = InputEvent::TouchAction::Move;
      else if (args[0] == "up") e.action = InputEvent::TouchAction::Up;
      else return fail("touch takes down, move or up");
      float finger = 0;
      // The number is parsed as a float, so the floor test is what turns away finger 1.5; 2.0
      // passes as 2.
      if (!ParseNumber(args[1], &finger) || finger < 0 || finger > 9 || finger != std::floor(finger))
        return fail("bad finger '" + args[1] + "' (0 to 9)");
      if (!ParseNumber(args[2], &e.x) || !ParseNumber(args[3], &e.y))
        return fail("bad position '" + args[2] + " " + args[3] + "'");
      e.kind = InputEvent::Kind::Touch;
      e.finger = static_cast<int>(finger);
    } else if (kind == "wheel") {
      if (args.size() != 1 && args.size() != 3) return fail("expected 'wheel DELTA [X Y]'");
      if (!ParseNumber(args[0], &e.delta)) return fail("bad wheel delta '" + args[0] + "'");
      if (args.size() == 3 && (!ParseNumber(args[1], &e.x) || !ParseNumber(args[2], &e.y)))
        return fail("bad position '" + args[1] + " " + args[2] + "'");
      e.kind = InputEvent::Kind::Wheel;
    } else {
      return fail("unknown event '" + kind + "' (known: focus, key, touch, wheel)");
    }
    events_.push_back(e);
  }
  return true;
}

bool InputScript::Load(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the file";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str(), error);
}

std::vector<InputEvent> InputScript::Due(long frame, double seconds) {
  std::vector<InputEvent> due;
  while (next_ < events_.size()) {
    const InputEvent& e = events_[next_];
    bool come = e.at_frame ? frame >= e.frame : seconds >= e.seconds;
    // Stopping at the first event that is not due keeps file order: with lines at 1, 3 and 2
    // seconds, a call at 2.5 returns only the first, and the last waits for second 3.
    if (!come) break;
    due.push_back(e);
    ++next_;
  }
  return due;
}

void TouchFeed::Apply(const InputEvent& e) {
  auto it = fingers_.find(e.finger);
  engine::Vector2 pos(e.x, e.y);
  switch (e.action) {
    case InputEvent::TouchAction::Down: {
      engine::Touch t;
      t.finger_id = e.finger;
      t.position = pos;
      t.phase = engine::TouchPhase::Began;
      fingers_[e.finger] = t;
      break;
    }
    case InputEvent::TouchAction::Move:
      // A move for a finger that is not down is ignored, and so is an up.
      if (it == fingers_.end()) return;
      it->second.delta_position = pos - it->second.position;
      it->second.position = pos;
      // A finger that moves in the frame it came down still reports Began; otherwise its press
      // would never be listed.
      if (it->second.phase != engine::TouchPhase::Began) it->second.phase = engine::TouchPhase::Moved;
      break;
    case InputEvent::TouchAction::Up:
      if (it == fingers_.end()) return;
      // Ending the touch now would overwrite Began before it was listed, so the up waits in held_
      // until NextFrame() has listed it.
      if (it->second.phase == engine::TouchPhase::Began) {
        held_.push_back(e);
        return;
      }
      it->second.position = pos;
      it->second.phase = engine::TouchPhase::Ended;
      break;
  }
}

// Copies the list first and ages the fingers afterwards. For a tap with down and up both at f5,
// the first call lists Began and then turns the held up into Ended; the second lists Ended and
// forgets the finger.
std::vector<engine::Touch> TouchFeed::NextFrame() {
  std::vector<engine::Touch> list;
  for (const auto& [id, t] : fingers_) list.push_back(t);
  for (auto it = fingers_.begin(); it != fingers_.end();) {
    if (it->second.phase == engine::TouchPhase::Ended) {
      it = fingers_.erase(it);
      continue;
    }
    it->second.phase = engine::TouchPhase::Stationary;
    it->second.delta_position = engine::Vector2(0, 0);
    ++it;
  }
  // Taken out first because Apply() may add to held_. No finger is in Began any more at this
  // point, so the held ups take effect now.
  std::vector<InputEvent> held = std::move(held_);
  held_.clear();
  for (const InputEvent& e : held) Apply(e);
  return list;
}

void InputPlayer::BeforeFrame(long frame, double seconds) {
  engine::Input& input = engine::Input::Instance();
  // The release comes before the due events, so that key events in two successive frames are two
  // separate presses.
  if (key_held_) {
    input.ReleaseKey(engine::KeyCode::Escape);
    key_held_ = false;
  }
  for (const InputEvent& e : script_.Due(frame, seconds)) {
    switch (e.kind) {
      case InputEvent::Kind::Focus:
        engine::Engine::Instance().SetFocus(e.focused);
        break;
      case InputEvent::Kind::Key:
        input.PressKey(engine::KeyCode::Escape);
        key_held_ = true;
        break;
      case InputEvent::Kind::Touch:
        touches_.Apply(e);
        break;
      case InputEvent::Kind::Wheel:
        input.SetMousePosition({e.x, e.y});
        input.AddMouseScroll(e.delta);
        break;
    }
  }
  // Fingers that are down are listed in every frame, as a phone lists them.
  if (touches_.Active()) input.SetTouches(touches_.NextFrame());
}
