/*
 * Turns script lists into typed ones by way of each element's text, and typed ones back into
 * script lists. The field is replaced only once every element is converted, so a failed call keeps
 * the earlier list.
 */
#include "client/animation/BezierPoints.h"

#include <cerrno>
#include <cstdlib>

#include "client/core/Failure.h"

namespace py = pybind11;

namespace {

std::string TextOf(const py::handle& o) {
  if (PyUnicode_Check(o.ptr())) return py::reinterpret_steal<py::object>(PyUnicode_AsUTF8String(o.ptr())).cast<std::string>();
  return py::str(o).cast<std::string>();
}

}  // namespace

std::vector<float> BezierPoints::obj_turn_fl(const py::list& objects) {
  std::vector<float> out;
  out.reserve(objects.size());
  for (const py::handle& o : objects) {
    std::string text = TextOf(o);
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(begin, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // Blanks around the number pass, so " 1.5 " gives 1.5; empty text, "1.5x" and a value out of
    // float range throw.
    if (end == begin || !end || *end != '\0' || errno == ERANGE)
      throw GCError("[BezierPoints] not a number: " + text);
    out.push_back(v);
  }
  f_list = out;
  return out;
}

std::vector<std::string> BezierPoints::obj_turn_ease(const py::list& objects) {
  std::vector<std::string> out;
  out.reserve(objects.size());
  for (const py::handle& o : objects) out.push_back(TextOf(o));
  s_list = out;
  return out;
}

py::list BezierPoints::fl_obj_turn(const std::vector<float>& values) {
  py::list out;
  for (float v : values) out.append(py::float_(v));
  // The field and the result are the same list object, so a change to one shows in the other.
  obj_list = out;
  return out;
}

py::list BezierPoints::ease_obj_turn(const std::vector<std::string>& values) {
  py::list out;
  for (const std::string& v : values) out.append(py::str(v));
  obj_list = out;
  return out;
}
