// The engine's colour: linear RGBA floats, each 0..1. A type of its own rather than a plain
// four-vector, so that serialised values and script bindings can tell a colour from a vector;
// it still converts to and from glm::vec4 for arithmetic.
//
//   engine::Color red{1, 0, 0, 1};
//   engine::Color mid = glm::mix(a, b, 0.5f);   // back from vec4
#pragma once

#include <glm/glm.hpp>

namespace engine {

struct Color : glm::vec4 {
  Color() : glm::vec4(0, 0, 0, 1) {}
  Color(float r, float g, float b, float a = 1) : glm::vec4(r, g, b, a) {}
  Color(const glm::vec4& v) : glm::vec4(v) {}  // NOLINT: implicit on purpose, for arithmetic
};

}  // namespace engine
