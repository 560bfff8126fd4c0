/*
 * Converts points and rays between world, viewport and screen space for a perspective camera. The
 * screen methods divide or multiply by the pixel size and leave the rest to the viewport methods.
 * ViewDirection takes a viewport point into camera space, and WorldToViewportPoint does the
 * reverse with the same tangent and aspect, so the two must change together. Results are not
 * cached: each call reads the current transform, field of view and screen size.
 */
#include "platform/engine/Camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"

namespace engine {

std::shared_ptr<Camera> Camera::Main() {
  for (const auto& go : Scene::Instance().FindGameObjectsWithTag("MainCamera")) {
    // Looks at every camera on the object, so a disabled one does not hide an enabled one after
    // it.
    for (const auto& cam : go->GetComponents<Camera>())
      if (cam->IsActiveAndEnabled()) return cam;
  }
  return nullptr;
}

// At least one pixel, so that a host that has not set the screen yet divides by no zero.
int Camera::PixelWidth() const { return std::max(1, Application::Instance().screen_width); }
int Camera::PixelHeight() const { return std::max(1, Application::Instance().screen_height); }

float Camera::Aspect() const {
  if (aspect_ > 0) return aspect_;
  int h = PixelHeight();
  return h > 0 ? static_cast<float>(PixelWidth()) / h : 1.0f;
}

// With a field of view of 60 the half-angle tangent is about 0.577; at aspect 2, viewport (1, 0.5)
// gives (1.155, 0, 1). Because z is 1, multiplying by a depth gives the point at that depth.
Vector3 Camera::ViewDirection(float vx, float vy) const {
  float tan_half = std::tan(field_of_view * 0.5f * kDeg2Rad);
  return Vector3((2 * vx - 1) * tan_half * Aspect(), (2 * vy - 1) * tan_half, 1);
}

Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
  const Transform& t = transform();
  Vector3 local = ViewDirection(viewport.x, viewport.y);
  Quaternion rot = t.Rotation();
  // The near distance is measured along forward, so rays towards the screen edges start on the
  // near plane too, not on a sphere around the camera.
  Vector3 origin = t.Position() + rot * (local * near_clip_plane);
  return Ray(origin, rot * local);
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
  return ViewportPointToRay(Vector3(screen.x / PixelWidth(), screen.y / PixelHeight(), 0));
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  const Transform& t = transform();
  Vector3 local = glm::inverse(t.Rotation()) * (world - t.Position());
  float tan_half = std::tan(field_of_view * 0.5f * kDeg2Rad);
  // A point level with the camera has no projection; the view centre with depth 0 stands in for a
  // division by zero.
  if (std::fabs(local.z) < 1e-12f) return Vector3(0.5f, 0.5f, 0);
  float nx = local.x / (local.z * tan_half * Aspect());
  float ny = local.y / (local.z * tan_half);
  // Behind the camera z is negative and x and y come out mirrored, so check z before using them.
  return Vector3((nx + 1) * 0.5f, (ny + 1) * 0.5f, local.z);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  Vector3 v = WorldToViewportPoint(world);
  return Vector3(v.x * PixelWidth(), v.y * PixelHeight(), v.z);
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
  const Transform& t = transform();
  Vector3 local = ViewDirection(viewport.x, viewport.y) * viewport.z;
  return t.Position() + t.Rotation() * local;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  return ViewportToWorldPoint(Vector3(screen.x / PixelWidth(), screen.y / PixelHeight(), screen.z));
}

}  // namespace engine
