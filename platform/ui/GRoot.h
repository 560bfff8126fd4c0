// The root stage: the top of every UI hierarchy on the screen.
//
// Its design resolution (1334 x 750 unless set) is scaled to fit the real screen, so
// scripts place objects in design pixels whatever the screen. It turns gestures (screen
// pixels, origin bottom-left) into the toolkit's touch events: a gesture that starts over a
// touchable object is taken, and the touch target gets touch begin, move and end, roll over
// and out, and a click when the finger lifts over it; a gesture that starts over nothing
// touchable is declined, so it falls through to the next receiver. A drag inside a list
// scrolls it; the wheel scrolls the list under the pointer.
//
// Its frame step runs the transitions (their tweens run on the tween scheduler); a scene
// object "Stage" with the stage component does that once per frame and draws the UI. Main
// thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/engine/Component.h"
#include "platform/ui/GComponent.h"

namespace ui {

class GList;

class GRoot : public GComponent {
 public:
  static GRoot& inst();
  static std::shared_ptr<GRoot> Shared();
  GRoot();
  const char* Kind() const override { return "root"; }

  // Design resolution; the content scale follows from it and the screen.
  void SetContentScaleFactor(int design_width, int design_height);
  int designWidth() const { return design_w_; }
  int designHeight() const { return design_h_; }
  float contentScaleFactor() const { return scale_factor_; }
  // Follows the screen size of the engine (called at each frame step and on demand).
  void ApplyScreenSize();
  glm::vec2 ScreenToDesign(glm::vec2 screen_pixels) const;
  glm::vec2 DesignToScreen(glm::vec2 design) const;

  // The object a point (design pixels) lands on, or null; the root itself counts as none.
  GObject* HitTestAt(glm::vec2 design_point);
  // The object the current touch began on; null between touches.
  std::shared_ptr<GObject> touchTarget() const { return touch_target_.lock(); }

  // --- Gestures (screen pixels) ---
  void ClearState();
  bool OnMouseWheel(glm::vec2 pos, float delta);
  bool OnOneFingerStart(glm::vec2 pos);
  bool OnOneFingerUpdate(glm::vec2 pos, float duration);
  bool OnOneFingerEnd(glm::vec2 pos);
  bool OnDragStart(glm::vec2 drag_start_pos, glm::vec2 down_pos);
  bool OnDragUpdate(glm::vec2 start, glm::vec2 cur);
  bool OnDragStop(glm::vec2 pos);
  bool OnPinchStart(glm::vec2 center, float distance);
  bool OnPinchUpdate(float distance);
  bool OnPinchStop();
  // The pointer moved without a button (mouse): roll over and out follow it.
  void OnHover(glm::vec2 pos);
  // The frame step's look at the mouse: roll over and out follow the pointer once it has
  // moved, and not while a finger is down (the touch target owns the hover then). A pointer
  // that never moves (no window) never hovers.
  void FollowPointer(glm::vec2 pos, bool finger_down);

  // --- Frame step ---
  void Update(float dt);
  void AddPlaying(const std::shared_ptr<Transition>& t);
  // Makes sure the stage component runs the frame step.
  void EnsureStage();

 private:
  void SetHover(GObject* target, glm::vec2 design);
  void TouchEnd(glm::vec2 screen, bool may_click);
  GList* ScrollingListAt(GObject* from) const;

  int design_w_ = 1334, design_h_ = 750;
  float scale_factor_ = 1;
  std::weak_ptr<GObject> touch_target_;
  std::weak_ptr<GObject> hover_;
  glm::vec2 last_pointer_{0, 0};
  std::weak_ptr<GObject> drag_list_;
  float drag_list_start_ = 0;
  std::vector<std::weak_ptr<Transition>> playing_;
  std::weak_ptr<engine::GameObject> stage_;
};

// Runs the root's frame step, and draws the UI into the screen overlay after every update;
// lives on the scene object "Stage".
class StageComponent : public engine::Copyable<StageComponent> {
 protected:
  void Update() override;
  void LateUpdate() override;
};

}  // namespace ui
