/*
 * Runs a state machine over the frame's touches and sends the resulting events to receivers.
 * Update passes engine input to Step, which branches on the number of active fingers: two or more
 * pinch, one presses or drags, none ends what touch_state says was running. Events go through
 * TriggerToHandler, where the first receiver to accept becomes monopoly_handler until a later step
 * finds touch_state at none. Awake must run before receivers register, because it empties the
 * shared slots.
 */
#include "client/core/TouchInput.h"

#include <algorithm>
#include <cmath>

#include "client/core/Failure.h"
#include "platform/engine/Application.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"

namespace {

bool IsActive(const engine::Touch& t) {
  return t.phase != engine::TouchPhase::Ended && t.phase != engine::TouchPhase::Canceled;
}

glm::vec2 ScreenSize() {
  const engine::Application& app = engine::Application::Instance();
  return glm::vec2(std::max(1, app.screen_width), std::max(1, app.screen_height));
}

// Separations are fractions of the screen's width and height, so resolution does not matter: on a
// 1000 x 2000 screen, fingers 300 px apart across and 800 px up give 0.3 and 0.4, hence 0.5.
float PinchDistance(glm::vec2 p0, glm::vec2 p1) {
  glm::vec2 size = ScreenSize();
  float dx = std::fabs(p0.x - p1.x) / size.x;
  float dy = std::fabs(p0.y - p1.y) / size.y;
  return std::sqrt(dx * dx + dy * dy);
}

int IndexOfFinger(const std::vector<const engine::Touch*>& active, int32_t id) {
  if (id < 0) return -1;
  for (size_t k = 0; k < active.size(); ++k)
    if (active[k]->finger_id == id) return static_cast<int>(k);
  return -1;
}

}  // namespace

void TouchInput::SetHandler(std::shared_ptr<TouchHandler> handler, int index) {
  if (index < 0 || index >= MAX_HANDLER) return;
  touch_handlers[static_cast<size_t>(index)] = std::move(handler);
}

void TouchInput::Awake() {
  engine::DontDestroyOnLoad(game_object());
  monopoly_handler.reset();
  touch_handlers = {};
  pinch_finger_id_0 = -1;
  pinch_finger_id_1 = -1;
}

void TouchInput::Update() {
  GCGuard([&] {
    const engine::Input& in = engine::Input::Instance();
    Step(in.Touches(), engine::Time::Instance().UnscaledDeltaTime(), in.MouseScrollDelta().y,
         in.MousePosition());
  });
}

void TouchInput::TriggerToHandler(TouchHandlerFunction fn, glm::vec2 a, glm::vec2 b,
                                  float number) {
  auto call = [&](TouchHandler& h) -> bool {
    switch (fn) {
      case TouchHandlerFunction::OnMouseWheel: return h.OnMouseWheel(a, number);
      case TouchHandlerFunction::OnOneFingerStart: return h.OnOneFingerStart(a);
      case TouchHandlerFunction::OnOneFingerUpdate: return h.OnOneFingerUpdate(a, number);
      case TouchHandlerFunction::OnOneFingerEnd: return h.OnOneFingerEnd(a);
      case TouchHandlerFunction::OnDragStart: return h.OnDragStart(a, b);
      case TouchHandlerFunction::OnDragUpdate: return h.OnDragUpdate(a, b);
      case TouchHandlerFunction::OnDragStop: return h.OnDragStop(a);
      case TouchHandlerFunction::OnPinchStart: return h.OnPinchStart(a, number);
      case TouchHandlerFunction::OnPinchUpdate: return h.OnPinchUpdate(number);
      case TouchHandlerFunction::OnPinchStop: return h.OnPinchStop();
    }
    return false;
  };
  if (monopoly_handler) {
    // Held locally: the receiver may empty its slot or the capture while it runs.
    std::shared_ptr<TouchHandler> h = monopoly_handler;
    call(*h);
    return;
  }
  for (const std::shared_ptr<TouchHandler>& slot : touch_handlers) {
    std::shared_ptr<TouchHandler> h = slot;
    // Not only the first event can capture: a receiver that declined the press can still take the
    // drag start.
    if (h && call(*h)) {
      monopoly_handler = h;
      return;
    }
  }
}

void TouchInput::RouteWheel(glm::vec2 pos, float delta) {
  for (const std::shared_ptr<TouchHandler>& slot : touch_handlers) {
    std::shared_ptr<TouchHandler> h = slot;
    if (h && h->OnMouseWheel(pos, delta)) return;
  }
}

void TouchInput::PressStart(glm::vec2 q) {
  touch_state = TouchState::down;
  down_pos = q;
  down_time = static_cast<float>(engine::Time::Instance().RealtimeSinceStartup());
  TriggerToHandler(TouchHandlerFunction::OnOneFingerStart, q, q, 0);
}

void TouchInput::PressUpdate(glm::vec2 q) {
  float now = static_cast<float>(engine::Time::Instance().RealtimeSinceStartup());
  TriggerToHandler(TouchHandlerFunction::OnOneFingerUpdate, q, q, std::max(0.0f, now - down_time));
}

void TouchInput::PinchStart(const std::vector<const engine::Touch*>& active, int i, int j) {
  touch_state = TouchState::pinching;
  glm::vec2 pi = active[static_cast<size_t>(i)]->position;
  glm::vec2 pj = active[static_cast<size_t>(j)]->position;
  TriggerToHandler(TouchHandlerFunction::OnPinchStart, (pi + pj) / 2.0f, pi, PinchDistance(pi, pj));
}

void TouchInput::PinchUpdate(const std::vector<const engine::Touch*>& active, int i, int j) {
  glm::vec2 pi = active[static_cast<size_t>(i)]->position;
  glm::vec2 pj = active[static_cast<size_t>(j)]->position;
  TriggerToHandler(TouchHandlerFunction::OnPinchUpdate, pi, pj, PinchDistance(pi, pj));
}

void TouchInput::PinchStop() {
  // With both ids unset the stop was already sent, so repeated calls while one finger lingers send
  // nothing more.
  if (pinch_finger_id_0 == -1 && pinch_finger_id_1 == -1) return;
  pinch_time = 0;
  pinch_finger_id_0 = -1;
  pinch_finger_id_1 = -1;
  TriggerToHandler(TouchHandlerFunction::OnPinchStop, {0, 0}, {0, 0}, 0);
}

void TouchInput::Step(std::vector<engine::Touch> frame_touches, float frame_seconds,
                      float wheel_delta, glm::vec2 wheel_pos) {
  // Under a lock touch_state and touches stay as they were, so a gesture whose fingers lift
  // meanwhile ends only in a step after unlocking.
  if (lock_cnt > 0) return;
  int p = static_cast<int>(touches.size());
  touches = std::move(frame_touches);

  // The active touches in list order, at most four. The gesture steps below index this list:
  // an ended touch listed before an active one is not a finger that is down.
  std::vector<const engine::Touch*> active;
  for (const engine::Touch& t : touches) {
    if (IsActive(t)) {
      // Points into touches, which must therefore stay unchanged until this step ends.
      active.push_back(&t);
      // p starts as the length of the previous list, so two fingers landing together after an
      // empty frame are reported as 0 and 1.
      if (t.phase == engine::TouchPhase::Began && p <= 1) {
        if (new_finger_delegate) new_finger_delegate(p, glm::vec3(t.position, 0.0f));
        ++p;
      }
    }
    if (active.size() >= 4) break;
  }
  const int a = static_cast<int>(active.size());

  // The count holds still while the same lone finger stays down, and rises in every frame with no
  // finger or several.
  if (a == 1 && active[0]->finger_id != last_touch_click_finger_id) {
    ++touch_click_cnt;
    last_touch_click_finger_id = active[0]->finger_id;
  } else if (a != 1) {
    ++touch_click_cnt;
    last_touch_click_finger_id = -1;
  }

  // Released one step late, so that the end event, sent after touch_state is reset, still reaches
  // the capturing receiver.
  if (touch_state == TouchState::none) {
    if (monopoly_handler) {
      std::shared_ptr<TouchHandler> h = std::move(monopoly_handler);
      monopoly_handler.reset();
      h->ClearState();
    }
  }

  if (wheel_delta != 0) RouteWheel(wheel_pos, wheel_delta);

  if (a >= 2) {
    // The interrupted press or drag gets ClearState instead of an end event; the capture stays, so
    // the same receiver gets the pinch.
    if ((touch_state == TouchState::down || touch_state == TouchState::dragging) && monopoly_handler)
      monopoly_handler->ClearState();
    // The frame that reaches the limit still returns: counting from zero with 0.1 s frames and a
    // 0.2 s limit, two frames wait and the third starts the pinch.
    if (pinch_time < pinch_start_time) {
      pinch_time += frame_seconds;
      return;
    }
    int i0 = IndexOfFinger(active, pinch_finger_id_0);
    int i1 = IndexOfFinger(active, pinch_finger_id_1);
    if (i0 < 0 && i1 < 0) {
      pinch_finger_id_0 = active[0]->finger_id;
      pinch_finger_id_1 = active[1]->finger_id;
      PinchStart(active, 0, 1);
    } else if (i1 < 0) {
      int other = i0 == 0 ? 1 : 0;
      pinch_finger_id_1 = active[static_cast<size_t>(other)]->finger_id;
      PinchStart(active, i0, other);
    } else if (i0 < 0) {
      // A replaced finger sends a fresh pinch start with the new pair's distance. If 3 and 7 were
      // tracked and the active ids are now 7 and 9, i1 is 0, other is 1, and 9 takes the place of
      // 3.
      int other = i1 == 0 ? 1 : 0;
      pinch_finger_id_0 = active[static_cast<size_t>(other)]->finger_id;
      PinchStart(active, other, i1);
    } else {
      PinchUpdate(active, i0, i1);
    }
    return;
  }

  if (a == 1) {
    const engine::Touch& t = *active[0];
    last_one_finger_pos_ = t.position;
    switch (touch_state) {
      case TouchState::down: {
        // Another finger took over without an empty frame between: the anchor moves to it, so the
        // distance below restarts at zero.
        if (t.finger_id != one_finger_id) PressStart(t.position);
        glm::vec2 size = ScreenSize();
        glm::vec2 d = (t.position - down_pos) / size;
        // Measured in screen fractions: on a 1000 x 2000 screen, 60 px across is 0.06 and starts a
        // drag at the 0.05 limit, while 60 px up is 0.03 and does not.
        if (std::sqrt(d.x * d.x + d.y * d.y) >= drag_start_distance) {
          touch_state = TouchState::dragging;
          drag_start_pos = t.position;
          TriggerToHandler(TouchHandlerFunction::OnDragStart, drag_start_pos, down_pos, 0);
        } else {
          PressUpdate(t.position);
        }
        break;
      }
      case TouchState::dragging:
        if (t.finger_id == one_finger_id)
          TriggerToHandler(TouchHandlerFunction::OnDragUpdate, drag_start_pos, t.position, 0);
        else
          PressStart(t.position);
        break;
      case TouchState::pinching:
        // touch_state stays pinching, so the finger left over from a pinch starts no press until
        // all fingers are up.
        PinchStop();
        break;
      case TouchState::none:
        PressStart(t.position);
        break;
    }
    one_finger_id = t.finger_id;
    return;
  }

  TouchState s = touch_state;
  // Reset before the end event, so a receiver that throws cannot leave the old state for the next
  // step.
  touch_state = TouchState::none;
  glm::vec2 end_pos = touches.empty() ? last_one_finger_pos_ : touches[0].position;
  if (s == TouchState::down)
    TriggerToHandler(TouchHandlerFunction::OnOneFingerEnd, end_pos, end_pos, 0);
  else if (s == TouchState::dragging)
    TriggerToHandler(TouchHandlerFunction::OnDragStop, end_pos, end_pos, 0);
  else if (s == TouchState::pinching)
    PinchStop();
}
