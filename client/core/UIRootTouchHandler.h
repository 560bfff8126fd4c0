// The UI root as a gesture receiver: hands each gesture to the root stage, which takes those
// that start over a touchable object and declines the rest.
#pragma once

#include "client/core/TouchInput.h"
#include "platform/ui/GRoot.h"

class UIRootTouchHandler : public TouchHandler {
 public:
  void ClearState() override { ui::GRoot::inst().ClearState(); }
  bool OnMouseWheel(glm::vec2 pos, float delta) override {
    return ui::GRoot::inst().OnMouseWheel(pos, delta);
  }
  bool OnOneFingerStart(glm::vec2 pos) override { return ui::GRoot::inst().OnOneFingerStart(pos); }
  bool OnOneFingerUpdate(glm::vec2 pos, float duration) override {
    return ui::GRoot::inst().OnOneFingerUpdate(pos, duration);
  }
  bool OnOneFingerEnd(glm::vec2 pos) override { return ui::GRoot::inst().OnOneFingerEnd(pos); }
  bool OnDragStart(glm::vec2 drag_start_pos, glm::vec2 down_pos) override {
    return ui::GRoot::inst().OnDragStart(drag_start_pos, down_pos);
  }
  bool OnDragUpdate(glm::vec2 start, glm::vec2 cur) override {
    return ui::GRoot::inst().OnDragUpdate(start, cur);
  }
  bool OnDragStop(glm::vec2 pos) override { return ui::GRoot::inst().OnDragStop(pos); }
  bool OnPinchStart(glm::vec2 center, float distance) override {
    return ui::GRoot::inst().OnPinchStart(center, distance);
  }
  bool OnPinchUpdate(float distance) override { return ui::GRoot::inst().OnPinchUpdate(distance); }
  bool OnPinchStop() override { return ui::GRoot::inst().OnPinchStop(); }
};
