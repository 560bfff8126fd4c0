// The world map's camera: a component on the camera object that turns gestures into camera
// moves — a one-finger drag pans over the ground, a pinch or the mouse wheel zooms along the
// line of sight through the gesture's centre, and the position stays inside a rectangle —
// and reports its position to WorldMapMgr once per frame after all updates, which moves the
// screen window.
//
// The camera is the touch dispatcher's receiver in slot TOUCH_HANDLER_INDEX from its start
// until it is destroyed or locked; the gesture operations carry the receiver's names and
// answers (true: the camera takes the gesture). Presses, taps, drag ends, zoom steps and pinch
// ends go on to the scripts through GCHelp's scene callbacks, with screen pixels (z = 0).
// A locked camera ignores even a gesture it had already captured. Main thread.
#pragma once

#include <cstdint>

#include "client/core/TouchInput.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Plane.h"

namespace engine {
class Camera;
}
class WorldMapCameraTouchHandler;
class WorldMapMgr;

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

  // True takes the camera out of its touch slot (the map stops reacting to gestures); false
  // puts it back.
  void SetLocked(bool locked);
  bool IsLocked() const { return _is_locked; }

  // Moves the camera along the ray through the screen point `center` (pixels) by `delta`
  // world units (negative: towards the ground), never past the zoom planes; then clamps.
  // Answers false.
  bool Zoom(const engine::Vector3& center, float delta);

  // --- Gestures ---
  void ClearState() {}
  bool OnMouseWheel(const engine::Vector3& pos, float delta);
  bool OnOneFingerStart(const engine::Vector3& pos);
  bool OnOneFingerUpdate(const engine::Vector3& pos, float duration) { return true; }
  bool OnOneFingerEnd(const engine::Vector3& pos);
  bool OnDragStart(const engine::Vector3& drag_start, const engine::Vector3& down_pos);
  bool OnDragUpdate(const engine::Vector3& start, const engine::Vector3& current);
  bool OnDragStop(const engine::Vector3& pos);
  bool OnPinchStart(const engine::Vector3& center, float distance);
  bool OnPinchUpdate(float distance);
  bool OnPinchStop();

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
  bool _is_locked = false;

 protected:
  void Awake() override { touch_handler_.reset(); }
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  engine::Camera* Eye() const;
  // Where the camera's ray through a screen point meets the ground in front of it; false
  // when it does not.
  bool GroundPoint(const engine::Vector3& screen, engine::Vector3* point) const;
  engine::Vector3 Position() const;
  // The per-frame report of a camera under a parent, kept out of the common path.
  [[gnu::noinline]] void ReportWorldPosition();
  void MoveTo(const engine::Vector3& position);
  void ClampPosition();
  // Puts the receiver in the touch slot, or takes it out when it is still there.
  void Register(bool in_slot);

  // What the dispatcher holds: it forwards to this camera while the camera lives. Made at
  // start, so that a copy of the camera never shares its original's receiver.
  std::shared_ptr<WorldMapCameraTouchHandler> touch_handler_;
  // The map it reports to, once per frame (taken at start).
  WorldMapMgr* map_ = nullptr;
};
