#include "platform/engine/Math.h"

#include <cmath>

namespace engine {
namespace {

float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

}  // namespace

Quaternion Euler(float x, float y, float z) {
  Quaternion qx = glm::angleAxis(x * kDeg2Rad, Vector3(1, 0, 0));
  Quaternion qy = glm::angleAxis(y * kDeg2Rad, Vector3(0, 1, 0));
  Quaternion qz = glm::angleAxis(z * kDeg2Rad, Vector3(0, 0, 1));
  return qy * qx * qz;  // applied right to left: z, x, y
}

Vector3 EulerAngles(const Quaternion& q) {
  // R = Ry * Rx * Rz; glm matrices are indexed [column][row].
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  float r12 = m[2][1], r02 = m[2][0], r22 = m[2][2];
  float r10 = m[0][1], r11 = m[1][1];
  float r20 = m[0][2], r00 = m[0][0];
  float sx = -r12;
  float x, y, z;
  if (std::fabs(sx) > 0.99999f) {
    x = sx > 0 ? 90.0f : -90.0f;
    z = 0;
    y = std::atan2(-r20, r00) * kRad2Deg;
  } else {
    x = std::asin(sx) * kRad2Deg;
    y = std::atan2(r02, r22) * kRad2Deg;
    z = std::atan2(r10, r11) * kRad2Deg;
  }
  return Vector3(Wrap360(x), Wrap360(y), Wrap360(z));
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
  float len = glm::length(forward);
  if (len < 1e-12f) return Quaternion(1, 0, 0, 0);
  Vector3 f = forward / len;
  Vector3 r = glm::cross(up, f);  // left-handed: right = up x forward
  if (glm::length(r) < 1e-6f) {
    // Looking straight along up: any right perpendicular to forward will do.
    r = glm::cross(std::fabs(f.z) < 0.9f ? Vector3(0, 0, 1) : Vector3(1, 0, 0), f);
  }
  r = glm::normalize(r);
  Vector3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: the rotated x, y and z axes
  return glm::normalize(glm::quat_cast(m));
}

Matrix4x4 TRS(const Vector3& t, const Quaternion& r, const Vector3& s) {
  glm::mat4 m = glm::mat4_cast(r);
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = Vector4(t, 1);
  return m;
}

}  // namespace engine
