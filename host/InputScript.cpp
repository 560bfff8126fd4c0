#include "host/InputScript.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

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

bool InputScript::Parse(const std::string& text, std::string* error) {
  events_.clear();
  next_ = 0;
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  while (std::getline(in, raw)) {
    ++line_no;
    std::string line = raw.substr(0, raw.find('#'));
    std::istringstream words(line);
    std::string time, kind, arg, extra;
    if (!(words >> time)) continue;
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(line_no) + ": " + why;
      return false;
    };
    InputEvent e;
    e.line = line_no;
    if (!ParseTime(time, &e)) return fail("bad time '" + time + "' (seconds, or f and a frame)");
    if (!(words >> kind >> arg)) return fail("expected 'focus on|off' or 'key NAME'");
    if (words >> extra) return fail("unexpected '" + extra + "'");
    if (kind == "focus") {
      if (arg != "on" && arg != "off") return fail("focus takes on or off");
      e.kind = InputEvent::Kind::Focus;
      e.focused = arg == "on";
    } else if (kind == "key") {
      if (arg != "escape") return fail("unknown key '" + arg + "' (known: escape)");
      e.kind = InputEvent::Kind::Key;
      e.key = arg;
    } else {
      return fail("unknown event '" + kind + "' (known: focus, key)");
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
    if (!come) break;
    due.push_back(e);
    ++next_;
  }
  return due;
}
