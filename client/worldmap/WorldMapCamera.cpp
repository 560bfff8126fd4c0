/*
 * Gestures reach the camera through a small receiver object, which converts the points and
 * forwards them while the camera is alive and unlocked. Drags work from the camera position saved
 * at their start, pinches and the wheel from step to step through Zoom; both move the camera and
 * then clamp it. LateUpdate passes the resulting position to WorldMapMgr. Start has to come first,
 * since it makes the receiver and takes map_.
 */
#include "client/worldmap/WorldMapCamera.h"

#include <algorithm>
#include <cmath>

#include "client/config/GCHelp.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"

using engine::Vector3;

// The dispatcher's receivers take 2-float screen points; the camera works with 3-float ones.
class WorldMapCameraTouchHandler : public TouchHandler {
 public:
  // The camera holds the receiver by shared_ptr and the receiver holds the camera by raw pointer,
  // so the two do not keep each other alive.
  explicit WorldMapCameraTouchHandler(WorldMapCamera* camera) : camera(camera) {}

  void ClearState() override {
    if (Live()) camera->ClearState();
  }
  bool OnMouseWheel(glm::vec2 pos, float delta) override {
    // For a dead or locked camera the && gives false, which tells the dispatcher that the gesture
    // is not taken.
    return Live() && camera->OnMouseWheel(At(pos), delta);
  }
  bool OnOneFingerStart(glm::vec2 pos) override { return Live() && camera->OnOneFingerStart(At(pos)); }
  bool OnOneFingerUpdate(glm::vec2 pos, float duration) override {
    return Live() && camera->OnOneFingerUpdate(At(pos), duration);
  }
  bool OnOneFingerEnd(glm::vec2 pos) override { return Live() && camera->OnOneFingerEnd(At(pos)); }
  bool OnDragStart(glm::vec2 drag_start_pos, glm::vec2 down_pos) override {
    return Live() && camera->OnDragStart(At(drag_start_pos), At(down_pos));
  }
  bool OnDragUpdate(glm::vec2 start, glm::vec2 cur) override {
    return Live() && camera->OnDragUpdate(At(start), At(cur));
  }
  bool OnDragStop(glm::vec2 pos) override { return Live() && camera->OnDragStop(At(pos)); }
  bool OnPinchStart(glm::vec2 center, float distance) override {
    return Live() && camera->OnPinchStart(At(center), distance);
  }
  bool OnPinchUpdate(float distance) override { return Live() && camera->OnPinchUpdate(distance); }
  bool OnPinchStop() override { return Live() && camera->OnPinchStop(); }

  // Null once the camera is gone; the dispatcher may still hold this receiver as the capture
  // of a gesture in progress.
  WorldMapCamera* camera;

 private:
  // A locked camera also drops the rest of a gesture it had captured before.
  bool Live() const { return camera && camera->game_object() && !camera->IsLocked(); }
  static Vector3 At(glm::vec2 p) { return Vector3(p.x, p.y, 0); }
};

void WorldMapCamera::Start() {
  ref_plane = engine::Plane(Vector3(0, 1, 0), Vector3(0, 0, 0));
  // Replaces whatever was set before the start, so a script's own value has to be set after it.
  PinchCoe = 100;
  touch_handler_ = std::make_shared<WorldMapCameraTouchHandler>(this);
  map_ = &WorldMapMgr::Instance();
  // A lock set before the start only stored the flag, as there was no receiver yet; it takes
  // effect here.
  if (!_is_locked) Register(true);
}

void WorldMapCamera::OnDestroy() {
  // Register compares the slot with touch_handler_, so the slot is released while the receiver is
  // still known. For a camera that never started, both steps do nothing.
  Register(false);
  if (touch_handler_) touch_handler_->camera = nullptr;
}

void WorldMapCamera::Register(bool in_slot) {
  if (!touch_handler_) return;  // not started yet: the start registers
  auto& slot = TouchInput::touch_handlers[TOUCH_HANDLER_INDEX];
  if (in_slot) {
    TouchInput::SetHandler(touch_handler_, TOUCH_HANDLER_INDEX);
  } else if (slot == touch_handler_) {
    // Another receiver put there since is left alone.
    TouchInput::SetHandler(nullptr, TOUCH_HANDLER_INDEX);
  }
}

void WorldMapCamera::SetLocked(bool locked) {
  _is_locked = locked;
  // Before the start this does nothing, and the flag alone carries the state.
  Register(!locked);
}

void WorldMapCamera::LateUpdate() {
  // The engine runs this only after Start, which took map_.
  engine::GameObject* go = game_object();
  if (!go) return;
  const engine::Transform& t = go->transform();
  // Without a parent the world position is the local one: no walk up the hierarchy.
  if (__builtin_expect(t.Parent() != nullptr, 0)) {
    ReportWorldPosition();
  } else {
    map_->FollowCamera(t.LocalPosition());
  }
}

void WorldMapCamera::ReportWorldPosition() {
  map_->FollowCamera(Position());
}

void WorldMapCamera::SetCamZoomMin(float h) {
  cam_zoom_min = h;
  // Zoom tests the plane and not cam_zoom_min, so the two must change together.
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
  // Eye() is not tested here; the caller has to make sure there is a camera, as OnDragUpdate does.
  engine::Ray ray = Eye()->ScreenPointToRay(screen);
  const Vector3 n = ref_plane.normal;
  const float along = glm::dot(n, ray.direction);
  // The ground plane passes through the origin, which gives this short form. From height 10 with
  // direction (0, -0.8, 0.6), along is -0.8 and t is -10 / -0.8 = 12.5, so the ray meets the
  // ground 7.5 further along z.
  const float t = along == 0 ? 0 : glm::dot(n, Vector3(0, 0, 0) - ray.origin) / along;
  // A ray along or away from the ground has no ground point; a pan from it would throw the
  // camera to infinity.
  if (along == 0 || !(t > 0) || !std::isfinite(t)) return false;
  *point = ray.origin + ray.direction * t;
  return true;
}

void WorldMapCamera::ClampPosition() {
  Vector3 p = Position();
  // std::clamp is undefined when the upper bound is below the lower, so the upper is raised first:
  // with bounds 5 and 3, x becomes 5. Height is left alone; the zoom planes limit it.
  p.x = std::clamp(p.x, cam_pos_min.x, std::max(cam_pos_min.x, cam_pos_max.x));
  p.z = std::clamp(p.z, cam_pos_min.y, std::max(cam_pos_min.y, cam_pos_max.y));
  MoveTo(p);
}

bool WorldMapCamera::Zoom(const Vector3& center, float delta) {
  engine::Camera* eye = Eye();
  if (!eye) return false;
  engine::Ray ray = eye->ScreenPointToRay({center.x, center.y, 0});
  // The distance is measured from the camera itself, so that the point computed on the ray is
  // where the camera goes.
  ray.origin = Position();
  if (delta != 0) {
    const engine::Plane& limit = delta < 0 ? min_plane : max_plane;
    if (delta > 0) ray.direction = -ray.direction;
    float enter = 0;
    // The step is cut at the plane. At height 10 with a lower limit of 8 and a ray falling 0.8 per
    // unit, enter is 2.5, so a delta of -5 moves 2.5 and ends at 8. If the ray does not hit the
    // plane, the camera stays.
    if (limit.Raycast(ray, &enter)) MoveTo(ray.GetPoint(std::min(std::fabs(delta), enter)));
  }
  ClampPosition();
  const GCHelp& help = GCHelp::Instance();
  // Called after the clamp, so scripts see the final position, and also when the camera did not
  // move.
  if (!help.scene_zoom_call.empty()) help.scene_zoom_call();
  return false;
}

bool WorldMapCamera::OnMouseWheel(const Vector3& pos, float delta) {
  // The sign is turned: a positive wheel delta zooms in. With a scale of 10, a delta of 0.1 moves
  // one unit towards the ground.
  if (engine::Application::Instance().is_focused) Zoom(pos, -(mouse_wheel_scale * delta));
  return false;
}

bool WorldMapCamera::OnOneFingerStart(const Vector3& pos) {
  const GCHelp& help = GCHelp::Instance();
  if (!help.scene_down_call.empty()) help.scene_down_call(Vector3(pos.x, pos.y, 0));
  return true;
}

bool WorldMapCamera::OnOneFingerEnd(const Vector3& pos) {
  const GCHelp& help = GCHelp::Instance();
  if (!help.scene_click_call.empty()) help.scene_click_call(Vector3(pos.x, pos.y, 0));
  return true;
}

bool WorldMapCamera::OnDragStop(const Vector3& pos) {
  const GCHelp& help = GCHelp::Instance();
  if (!help.scene_drag_stop_call.empty()) help.scene_drag_stop_call(Vector3(pos.x, pos.y, 0));
  return true;
}

bool WorldMapCamera::OnPinchStop() {
  const GCHelp& help = GCHelp::Instance();
  if (!help.scene_zoom_stop_call.empty()) help.scene_zoom_stop_call();
  return true;
}

bool WorldMapCamera::OnDragStart(const Vector3& drag_start, const Vector3& down_pos) {
  // Each update starts from this position and the whole drag so far, so rounding and clamping do
  // not add up over the gesture.
  drag_start_pos = Position();
  return true;
}

bool WorldMapCamera::OnDragUpdate(const Vector3& start, const Vector3& current) {
  if (!Eye()) return true;
  if (drag_ratio == 0) {
    // The ground point first touched stays under the finger.
    Vector3 from, to;
    // Both points are cast from the camera's present position. Panning shifts them equally, so
    // their difference still measures the drag alone. If either misses the ground, the camera
    // stays but keeps the gesture.
    if (!GroundPoint({start.x, start.y, 0}, &from) || !GroundPoint({current.x, current.y, 0}, &to)) return true;
    // The camera moves against the finger: if the ground point goes from x = 2 to x = 5, a camera
    // that started at x = 10 goes to 7.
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
  // Spreading fingers give a negative delta and zoom in: from 0.30 to 0.32 with PinchCoe 100 is
  // -2.
  Zoom(pinch_center, PinchCoe * (pinch_distance - distance));
  // Stored so that the next update yields only its own change.
  pinch_distance = distance;
  return true;
}
