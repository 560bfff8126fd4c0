#include "client/worldmap/WorldMapCamera.h"

#include <algorithm>
#include <cmath>

#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"

using engine::Vector3;

void WorldMapCamera::Start() {
  ref_plane = engine::Plane(Vector3(0, 1, 0), Vector3(0, 0, 0));
  PinchCoe = 100;
}

void WorldMapCamera::LateUpdate() {
  if (game_object()) WorldMapMgr::Instance().UpdateCameraPosition(Position());
}

void WorldMapCamera::SetCamZoomMin(float h) {
  cam_zoom_min = h;
  min_plane = engine::Plane(Vector3(0, 1, 0), Vector3(0, h, 0));
}

void WorldMapCamera::SetCamZoomMax(float h) {
  cam_zoom_max = h;
  max_plane = engine::Plane(Vector3(0, 1, 0), Vector3(0, h, 0));
}

engine::Camera* WorldMapCamera::Eye() const {
  return game_object() ? game_object()->GetComponent<engine::Camera>().get() : nullptr;
}

Vector3 WorldMapCamera::Position() const { return game_object()->transform().Position(); }

void WorldMapCamera::MoveTo(const Vector3& position) { game_object()->transform().SetPosition(position); }

bool WorldMapCamera::GroundPoint(const Vector3& screen, Vector3* point) const {
  engine::Ray ray = Eye()->ScreenPointToRay(screen);
  const Vector3 n = ref_plane.normal;
  const float along = glm::dot(n, ray.direction);
  const float t = along == 0 ? 0 : glm::dot(n, Vector3(0, 0, 0) - ray.origin) / along;
  // A ray along or away from the ground has no ground point; a pan from it would throw the
  // camera to infinity.
  if (along == 0 || !(t > 0) || !std::isfinite(t)) return false;
  *point = ray.origin + ray.direction * t;
  return true;
}

void WorldMapCamera::ClampPosition() {
  Vector3 p = Position();
  p.x = std::clamp(p.x, cam_pos_min.x, std::max(cam_pos_min.x, cam_pos_max.x));
  p.z = std::clamp(p.z, cam_pos_min.y, std::max(cam_pos_min.y, cam_pos_max.y));
  MoveTo(p);
}

bool WorldMapCamera::Zoom(const Vector3& center, float delta) {
  engine::Camera* eye = Eye();
  if (!eye) return false;
  engine::Ray ray = eye->ScreenPointToRay({center.x, center.y, 0});
  ray.origin = Position();
  if (delta != 0) {
    const engine::Plane& limit = delta < 0 ? min_plane : max_plane;
    if (delta > 0) ray.direction = -ray.direction;
    float enter = 0;
    if (limit.Raycast(ray, &enter)) MoveTo(ray.GetPoint(std::min(std::fabs(delta), enter)));
  }
  ClampPosition();
  return false;
}

bool WorldMapCamera::OnMouseWheel(const Vector3& pos, float delta) {
  if (engine::Application::Instance().is_focused) Zoom(pos, -(mouse_wheel_scale * delta));
  return false;
}

bool WorldMapCamera::OnDragStart(const Vector3& drag_start, const Vector3& down_pos) {
  drag_start_pos = Position();
  return true;
}

bool WorldMapCamera::OnDragUpdate(const Vector3& start, const Vector3& current) {
  if (!Eye()) return true;
  if (drag_ratio == 0) {
    // The ground point first touched stays under the finger.
    Vector3 from, to;
    if (!GroundPoint({start.x, start.y, 0}, &from) || !GroundPoint({current.x, current.y, 0}, &to)) return true;
    MoveTo(drag_start_pos - (to - from));
  } else {
    const float dx = current.x - start.x, dy = current.y - start.y;
    MoveTo(drag_start_pos - Vector3(dx * drag_ratio, 0, dy * drag_ratio));
  }
  ClampPosition();
  return true;
}

bool WorldMapCamera::OnPinchStart(const Vector3& center, float distance) {
  pinch_center = {center.x, center.y, 0};
  pinch_distance = distance;
  return true;
}

bool WorldMapCamera::OnPinchUpdate(float distance) {
  Zoom(pinch_center, PinchCoe * (pinch_distance - distance));
  pinch_distance = distance;
  return true;
}
