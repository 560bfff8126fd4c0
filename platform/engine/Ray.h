// A half-line in world space: origin and unit direction.
//
//   engine::Ray r(origin, dir);      // dir is normalised here
//   Vector3 p = r.GetPoint(2.5f);    // origin + direction * 2.5
#pragma once

#include "platform/engine/Math.h"

namespace engine {

struct Ray {
  Vector3 origin{0, 0, 0};
  Vector3 direction{0, 0, 1};

  Ray() = default;
  // A zero direction stays zero (such a ray meets nothing).
  Ray(const Vector3& o, const Vector3& d) : origin(o), direction(glm::length(d) > 0 ? glm::normalize(d) : d) {}
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace engine
