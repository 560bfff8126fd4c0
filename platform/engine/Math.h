// Vector and rotation helpers on glm with the engine's conventions: y up, left-handed
// (x right, y up, z forward), angles in degrees, Euler rotations applied Z first, then X,
// then Y. The rotation formulas are glm's own: with these axes a positive turn about y takes
// +z towards +x, and a positive turn about x takes +z towards -y (looking down).
//
//   glm::quat q = engine::Euler(30, 45, 0);     // pitch down 30, then yaw 45
//   glm::vec3 e = engine::EulerAngles(q);       // (30, 45, 0), each in [0, 360)
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4x4 = glm::mat4;

constexpr float kDeg2Rad = 0.017453292519943295f;
constexpr float kRad2Deg = 57.29577951308232f;

// Rotation by z degrees about z, then x about x, then y about y.
Quaternion Euler(float x, float y, float z);
inline Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
// Inverse of Euler: each angle in [0, 360). At x = +-90 (gimbal lock) z is 0.
Vector3 EulerAngles(const Quaternion& q);

// Rotation whose forward (+z) looks along `forward` and whose up is as close to `up` as it
// can be. A zero forward gives the identity.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3(0, 1, 0));

inline Vector3 Forward() { return Vector3(0, 0, 1); }
inline Vector3 Up() { return Vector3(0, 1, 0); }
inline Vector3 Right() { return Vector3(1, 0, 0); }

// Translation, rotation, scale as one matrix (scale applied first, then rotation, then
// translation). Column vectors: world = M * (local, 1).
Matrix4x4 TRS(const Vector3& t, const Quaternion& r, const Vector3& s);

}  // namespace engine
