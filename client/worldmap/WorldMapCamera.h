// The world map's camera: a component on the camera object that turns gestures into camera
// moves — a one-finger drag pans over the ground, a pinch or the mouse wheel zooms along the
// line of sight through the gesture's centre, and the position stays inside a rectangle —
// and reports its position to WorldMapMgr once per frame after all updates, which moves the
// screen window.
//
// The gesture operations carry the touch dispatcher's receiver names and answers (true: the
// camera takes the gesture), for its handler slot TOUCH_HANDLER_INDEX; this build has no
// dispatcher yet, so nothing calls them but their callers' own code. Taps, drag ends and zoom
// steps are not yet passed on to the scripts. Main thread.
#pragma once

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Plane.h"

namespace engine {
class Camera;
}

class WorldMapCamera : public engine::Copyable<WorldMapCamera> {
 public:
  static constexpr int32_t TOUCH_HANDLER_INDEX = 1;

  // --- Settings for the scripts ---
  float DragRatio() const { return drag_ratio; }
  void SetDragRatio(float v) { drag_ratio = v; }
  float CamZoomMin() const { return cam_zoom_min; }
  // Stores the height and rebuilds the plane zooming in stops at.
  void SetCamZoomMin(float h);
  float CamZoomMax() const { return cam_zoom_max; }
  void SetCamZoomMax(float h);
  // Bounds of the camera's world position: x bounds world x, y bounds world z.
  engine::Vector2 CamPosMin() const { return cam_pos_min; }
  void SetCamPosMin(const engine::Vector2& v) { cam_pos_min = v; }
  engine::Vector2 CamPosMax() const { return cam_pos_max; }
  void SetCamPosMax(const engine::Vector2& v) { cam_pos_max = v; }

  // Moves the camera along the ray through the screen point `center` (pixels) by `delta`
  // world units (negative: towards the ground), never past the zoom planes; then clamps.
  // Answers false.
  bool Zoom(const engine::Vector3& center, float delta);

  // --- Gestures ---
  void ClearState() {}
  bool OnMouseWheel(const engine::Vector3& pos, float delta);
  bool OnOneFingerStart(const engine::Vector3& pos) { return true; }
  bool OnOneFingerUpdate(const engine::Vector3& pos, float duration) { return true; }
  bool OnOneFingerEnd(const engine::Vector3& pos) { return true; }
  bool OnDragStart(const engine::Vector3& drag_start, const engine::Vector3& down_pos);
  bool OnDragUpdate(const engine::Vector3& start, const engine::Vector3& current);
  bool OnDragStop(const engine::Vector3& pos) { return true; }
  bool OnPinchStart(const engine::Vector3& center, float distance);
  bool OnPinchUpdate(float distance);
  bool OnPinchStop() { return true; }

  float drag_ratio = 0;
  float mouse_wheel_scale = 10;
  float cam_zoom_min = 8;
  float cam_zoom_max = 15;
  engine::Vector2 cam_pos_min{-3.4028235e38f, -3.4028235e38f};
  engine::Vector2 cam_pos_max{3.4028235e38f, 3.4028235e38f};
  engine::Plane ref_plane;
  engine::Plane min_plane;  // zero planes until the heights are set
  engine::Plane max_plane;
  engine::Vector3 drag_start_pos{0, 0, 0};
  engine::Vector3 pinch_center{0, 0, 0};
  float pinch_distance = 0;
  float PinchCoe = 100;

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  engine::Camera* Eye() const;
  // Where the camera's ray through a screen point meets the ground in front of it; false
  // when it does not.
  bool GroundPoint(const engine::Vector3& screen, engine::Vector3* point) const;
  engine::Vector3 Position() const;
  void MoveTo(const engine::Vector3& position);
  void ClampPosition();
};
