// Turns the engine's raw touch list into gestures - a one-finger press with its hold time, a
// drag, a two-finger pinch - and offers each to up to three receivers in slot order. The first
// receiver that takes a gesture captures it: every later event of that gesture goes to it
// alone until the fingers are up. The UI root sits in slot 0, so the UI sees every gesture
// first and lets the ones it does not want fall through (to the world map camera).
//
// The component lives on a scene object of the start scene for the whole run and runs once
// per frame. Slots, the lock count and the new-finger listener are process-wide. Positions
// are screen pixels, origin bottom-left. Main thread only.
//
// The wheel is no gesture: a frame's wheel movement goes to the slots' OnMouseWheel in slot
// order, the first that takes it ends the offer, and nothing is captured.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Input.h"

enum class TouchState { none = 0, down = 1, dragging = 2, pinching = 3 };

enum class TouchHandlerFunction {
  OnMouseWheel = 0,
  OnOneFingerStart = 1,
  OnOneFingerUpdate = 2,
  OnOneFingerEnd = 3,
  OnDragStart = 4,
  OnDragUpdate = 5,
  OnDragStop = 6,
  OnPinchStart = 7,
  OnPinchUpdate = 8,
  OnPinchStop = 9,
};

// A gesture receiver. Every operation but ClearState answers whether the receiver takes the
// event; the default answers no.
class TouchHandler {
 public:
  virtual ~TouchHandler() = default;
  virtual void ClearState() {}
  virtual bool OnMouseWheel(glm::vec2 pos, float delta) { return false; }
  virtual bool OnOneFingerStart(glm::vec2 pos) { return false; }
  virtual bool OnOneFingerUpdate(glm::vec2 pos, float duration) { return false; }
  virtual bool OnOneFingerEnd(glm::vec2 pos) { return false; }
  virtual bool OnDragStart(glm::vec2 drag_start_pos, glm::vec2 down_pos) { return false; }
  virtual bool OnDragUpdate(glm::vec2 start, glm::vec2 cur) { return false; }
  virtual bool OnDragStop(glm::vec2 pos) { return false; }
  virtual bool OnPinchStart(glm::vec2 center, float distance) { return false; }
  virtual bool OnPinchUpdate(float distance) { return false; }
  virtual bool OnPinchStop() { return false; }
};

class TouchInput : public engine::Copyable<TouchInput> {
 public:
  static constexpr int MAX_HANDLER = 3;
  using NewFingerDelegate = std::function<void(int idx, glm::vec3 screen_pos)>;

  // A receiver for a slot (null empties it); an index outside 0..2 is ignored. A receiver
  // that goes away empties its slot first.
  static void SetHandler(std::shared_ptr<TouchHandler> handler, int index);
  static void IncLockCnt() { ++lock_cnt; }
  static void DecLockCnt() {
    if (lock_cnt > 0) --lock_cnt;
  }

  int32_t TouchClickCnt() const { return touch_click_cnt; }

  // --- Class-wide state ---
  static inline float drag_start_distance = 0.05f;
  static inline float pinch_start_time = 0.2f;
  static inline std::array<std::shared_ptr<TouchHandler>, MAX_HANDLER> touch_handlers{};
  static inline int32_t lock_cnt = 0;
  // Told of the first and second finger that come down: (0 or 1, position with z = 0).
  static inline NewFingerDelegate new_finger_delegate;

  // --- Per-instance state ---
  TouchState touch_state = TouchState::none;
  std::vector<engine::Touch> touches;
  int32_t touch_click_cnt = 0;
  int32_t last_touch_click_finger_id = 0;
  glm::vec2 down_pos{0, 0};
  float down_time = 0;
  int32_t one_finger_id = 0;
  glm::vec2 drag_start_pos{0, 0};
  float pinch_time = 0;
  int32_t pinch_finger_id_0 = -1;
  int32_t pinch_finger_id_1 = -1;
  std::shared_ptr<TouchHandler> monopoly_handler;

  // The frame step; public so that a test can run it on a touch list of its own.
  void Step(std::vector<engine::Touch> frame_touches, float frame_seconds, float wheel_delta,
            glm::vec2 wheel_pos);

 protected:
  void Awake() override;
  void Update() override;

 private:
  void TriggerToHandler(TouchHandlerFunction fn, glm::vec2 a, glm::vec2 b, float number);
  void PressStart(glm::vec2 q);
  void PressUpdate(glm::vec2 q);
  void PinchStart(const std::vector<const engine::Touch*>& active, int i, int j);
  void PinchUpdate(const std::vector<const engine::Touch*>& active, int i, int j);
  void PinchStop();
  void RouteWheel(glm::vec2 pos, float delta);

  // Where the single finger was last seen: the end events' position when the ending touch
  // is not listed in its last frame.
  glm::vec2 last_one_finger_pos_{0, 0};
};
