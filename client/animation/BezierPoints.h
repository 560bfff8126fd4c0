// Curve data the game scripts keep (namespace UIMake), and conversions between the script
// bridge's generic lists and typed ones. Each conversion makes a new list in the input's
// order, keeps it in its field and returns it. The points_*, ease_* slots and the two names
// are the scripts' own; nothing here reads them. Script-facing only: the lists hold script
// objects, so every call runs under the interpreter lock.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

// Hidden like the interpreter types it holds.
class __attribute__((visibility("hidden"))) BezierPoints {
 public:
  std::vector<float> f_list;
  std::vector<std::string> s_list;
  pybind11::list obj_list;
  pybind11::list points_x, points_y, points_z, ease_list_x, ease_list_y, ease_timer;
  std::string save_name;
  std::string tween_object_name;

  // Each element's text form read as a decimal number; one that is not a number fails the
  // whole call (GCError naming it).
  std::vector<float> obj_turn_fl(const pybind11::list& objects);
  // Each element's text form.
  std::vector<std::string> obj_turn_ease(const pybind11::list& objects);
  pybind11::list fl_obj_turn(const std::vector<float>& values);
  pybind11::list ease_obj_turn(const std::vector<std::string>& values);
};
