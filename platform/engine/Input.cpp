/*
 * Keeps two copies of the input state: feeders write the fed_ members at any time, and BeginFrame
 * copies them into the set the getters read.
 */
#include "platform/engine/Input.h"

namespace engine {

Input& Input::Instance() {
  static Input* instance = new Input();
  return *instance;
}

void Input::PressKey(KeyCode key) {
  int k = static_cast<int>(key);
  if (k <= 0 || k >= kKeys) return;
  // A repeated press of a held key makes no new down edge.
  if (!fed_held_.test(k)) fed_down_.set(k);
  fed_held_.set(k);
}

void Input::ReleaseKey(KeyCode key) {
  int k = static_cast<int>(key);
  if (k <= 0 || k >= kKeys) return;
  if (fed_held_.test(k)) fed_up_.set(k);
  fed_held_.reset(k);
}

void Input::SetTouches(std::vector<Touch> touches) {
  fed_touches_ = std::move(touches);
  touches_fed_ = true;
}

void Input::BeginFrame() {
  held_ = fed_held_;
  down_ = fed_down_;
  up_ = fed_up_;
  // Only the edges are cleared; fed_held_ stays, so a held key need not be fed again.
  fed_down_.reset();
  fed_up_.reset();
  scroll_ = fed_scroll_;
  fed_scroll_ = Vector2(0, 0);
  mouse_ = fed_mouse_;
  touches_.clear();
  if (touches_fed_) touches_.swap(fed_touches_);
  fed_touches_.clear();
  touches_fed_ = false;
}

Touch Input::GetTouch(int index) const {
  if (index < 0 || index >= TouchCount()) return Touch();
  return touches_[index];
}

}  // namespace engine
