// Colours of the render model: linear RGBA floats, each 0..1, as the phone engine's Color.
//
//   engine::Color red{1, 0, 0, 1};
//   engine::Color32 c = engine::ToColor32(red);   // bytes for vertex data and pixels
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/engine/Color.h"

namespace engine {

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color32& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color32& o) const { return !(*this == o); }
};

inline uint8_t ToByte(float v) {
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
inline Color32 ToColor32(const Color& c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

inline Color White() { return Color(1, 1, 1, 1); }

}  // namespace engine
