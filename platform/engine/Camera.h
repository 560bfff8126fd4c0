// A perspective camera: a component whose object's transform gives its position and
// rotation (it looks along its forward, +z). Screen coordinates are pixels with the origin at
// the bottom-left of the screen (Application::screen_width x screen_height); the camera
// covers the whole screen.
//
//   auto cam = go->AddComponent<engine::Camera>();
//   go->SetTag("MainCamera");
//   engine::Camera* main = engine::Camera::Main().get();     // null when none
//   engine::Ray r = cam->ScreenPointToRay({px, py, 0});       // origin on the near plane
//   Vector3 s = cam->WorldToScreenPoint(world);               // z = depth along forward
//   Vector3 w = cam->ScreenToWorldPoint({px, py, depth});
//
// Main thread.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ray.h"

namespace engine {

class Camera : public Copyable<Camera> {
 public:
  // The first active, enabled camera on an active object tagged "MainCamera".
  static std::shared_ptr<Camera> Main();

  // Vertical field of view, degrees.
  float field_of_view = 60;
  float near_clip_plane = 0.3f;
  float far_clip_plane = 1000;

  // Width / height: the screen's, unless set.
  float Aspect() const;
  void SetAspect(float aspect) { aspect_ = aspect; }
  void ResetAspect() { aspect_ = 0; }
  int PixelWidth() const;
  int PixelHeight() const;

  Ray ScreenPointToRay(const Vector3& screen) const;
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  // Viewport: (0, 0) bottom-left to (1, 1) top-right; z = depth.
  Vector3 WorldToViewportPoint(const Vector3& world) const;
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  Ray ViewportPointToRay(const Vector3& viewport) const;

 private:
  // Direction in camera space through a viewport point, with z = 1.
  Vector3 ViewDirection(float vx, float vy) const;

  float aspect_ = 0;  // 0: follow the screen
};

}  // namespace engine
