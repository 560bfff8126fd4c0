// An infinite plane: unit normal n and distance d with n·p + d = 0 for its points, as the
// phone engine keeps it. The default plane has a zero normal and meets no ray.
//
//   engine::Plane ground(Vector3(0, 1, 0), Vector3(0, 0, 0));   // normal, point on it
//   float t;
//   if (ground.Raycast(ray, &t)) hit = ray.GetPoint(t);
#pragma once

#include <cmath>

#include "platform/engine/Math.h"
#include "platform/engine/Ray.h"

namespace engine {

struct Plane {
  Vector3 normal{0, 0, 0};
  float distance = 0;

  Plane() = default;
  Plane(const Vector3& in_normal, const Vector3& in_point)
      : normal(Normalised(in_normal)), distance(-glm::dot(normal, in_point)) {}
  Plane(const Vector3& in_normal, float d) : normal(Normalised(in_normal)), distance(d) {}

  // Signed distance from the plane (positive on the normal's side).
  float GetDistanceToPoint(const Vector3& p) const { return glm::dot(normal, p) + distance; }
  bool GetSide(const Vector3& p) const { return GetDistanceToPoint(p) > 0; }
  Vector3 ClosestPointOnPlane(const Vector3& p) const { return p - normal * GetDistanceToPoint(p); }

  // Where the ray meets the plane. True with *enter = distance along the ray when it meets
  // it ahead of the origin. Parallel: false, *enter = 0. Behind the origin: false, *enter is
  // the (negative) distance.
  bool Raycast(const Ray& ray, float* enter) const {
    float along = glm::dot(ray.direction, normal);
    float to_plane = -glm::dot(ray.origin, normal) - distance;
    if (std::fabs(along) < 1e-12f) {
      if (enter) *enter = 0;
      return false;
    }
    float t = to_plane / along;
    if (enter) *enter = t;
    return t > 0;
  }

 private:
  static Vector3 Normalised(const Vector3& v) {
    float len = glm::length(v);
    return len > 0 ? v / len : v;
  }
};

}  // namespace engine
