/*
 * Turns screen input into UI events and keeps the root sized to the screen. Each frame the stage
 * component refreshes the size, updates hover and advances the playing transitions, then draws in
 * its late update. Gesture calls take positions in screen pixels, convert them to design space and
 * return whether the UI takes the gesture. The object found when the finger comes down receives
 * the later moves and the end, wherever the finger goes, while a drag may also scroll a list
 * around it. Targets are held weakly, so listeners may destroy them midway.
 */
#include "platform/ui/GRoot.h"

#include <algorithm>

#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Input.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/ui/GList.h"
#include "platform/ui/GTween.h"
#include "platform/ui/UIDraw.h"
#include "platform/ui/GWidgets.h"

namespace ui {

std::shared_ptr<GRoot> GRoot::Shared() {
  // The pointer is deliberately left allocated, so the root outlives static destruction. It has to
  // be owned by a shared_ptr because events and Parent call shared_from_this on it.
  static std::shared_ptr<GRoot>* root = new std::shared_ptr<GRoot>(std::make_shared<GRoot>());
  return *root;
}

GRoot& GRoot::inst() { return *Shared(); }

GRoot::GRoot() {
  name = "GRoot";
  ApplyScreenSize();
}

void GRoot::SetContentScaleFactor(int design_width, int design_height) {
  if (design_width <= 0 || design_height <= 0) return;
  design_w_ = design_width;
  design_h_ = design_height;
  ApplyScreenSize();
}

void GRoot::ApplyScreenSize() {
  const engine::Application& app = engine::Application::Instance();
  // At least 1 pixel, so the scale factor is never zero when the conversions divide by it.
  float sw = static_cast<float>(std::max(1, app.screen_width));
  float sh = static_cast<float>(std::max(1, app.screen_height));
  // The whole design area stays on screen; the longer side of the screen shows more.
  scale_factor_ = std::min(sw / static_cast<float>(design_w_), sh / static_cast<float>(design_h_));
  // A 1000 by 500 design on a 2000 by 1500 screen gets factor min(2, 3) = 2, and the root becomes
  // 1000 by 750. SetSize ignores an unchanged size, so calling this every frame causes no new
  // layout.
  SetSize(sw / scale_factor_, sh / scale_factor_);
}

glm::vec2 GRoot::ScreenToDesign(glm::vec2 s) const {
  float sh = static_cast<float>(std::max(1, engine::Application::Instance().screen_height));
  // Screen y grows upwards and design y downwards, hence the flip. With height 1500 and factor 2,
  // screen point 200,1300 becomes 100,100.
  return glm::vec2(s.x, sh - s.y) / scale_factor_;
}

glm::vec2 GRoot::DesignToScreen(glm::vec2 d) const {
  float sh = static_cast<float>(std::max(1, engine::Application::Instance().screen_height));
  return glm::vec2(d.x * scale_factor_, sh - d.y * scale_factor_);
}

GObject* GRoot::HitTestAt(glm::vec2 p) {
  // p is already in the stage's own space: the stage's place, like in drawing, does not count.
  GObject* hit = GComponent::HitTest(LocalToParent(p));
  // Hitting the bare root counts as hitting nothing, which lets input over empty areas pass on to
  // the caller.
  return hit == this ? nullptr : hit;
}

GList* GRoot::ScrollingListAt(GObject* from) const {
  // Takes the nearest list whose content overflows its view. An inner list that fits is passed
  // over, so the outer one around it scrolls.
  for (GObject* o = from; o; o = o->shownIn())
    if (auto* l = dynamic_cast<GList*>(o); l && l->ContentSize() > l->ViewSize()) return l;
  return nullptr;
}

void GRoot::SetHover(GObject* target, glm::vec2 design) {
  std::shared_ptr<GObject> old = hover_.lock();
  if (old.get() == target) return;
  // Cleared before the roll-out listeners run, so they never find the old object still recorded as
  // hovered. Both hover events go to the object alone and do not bubble.
  hover_.reset();
  if (old && !old->IsDisposed()) old->DispatchEvent(event::kRollOut, nullptr, design);
  if (target) {
    std::shared_ptr<GObject> t = target->shared_from_this();
    hover_ = t;
    t->DispatchEvent(event::kRollOver, nullptr, design);
  }
}

void GRoot::ClearState() {
  // Drops the press and the drag without sending a touch end; hover stays as it is.
  touch_target_.reset();
  drag_list_.reset();
}

bool GRoot::OnMouseWheel(glm::vec2 pos, float delta) {
  GList* list = ScrollingListAt(HitTestAt(ScreenToDesign(pos)));
  if (!list) return false;
  // One wheel step scrolls a fifth of the view; up (positive) shows earlier items.
  list->SetScrollPos(list->scrollPos() - delta * list->ViewSize() / 5);
  return true;
}

bool GRoot::OnOneFingerStart(glm::vec2 pos) {
  glm::vec2 d = ScreenToDesign(pos);
  GObject* hit = HitTestAt(d);
  if (!hit) {
    touch_target_.reset();
    return false;
  }
  std::shared_ptr<GObject> target = hit->shared_from_this();
  touch_target_ = target;
  // Hover is updated first, so a touch on a new object sends its roll-over before its touch begin.
  SetHover(hit, d);
  target->BubbleEvent(event::kTouchBegin, nullptr, d);
  return true;
}

bool GRoot::OnOneFingerUpdate(glm::vec2 pos, float duration) {
  std::shared_ptr<GObject> target = touch_target_.lock();
  if (!target) return false;
  if (!target->IsDisposed()) target->BubbleEvent(event::kTouchMove, nullptr, ScreenToDesign(pos));
  // The gesture stays with the UI even after its target is disposed, as long as the object still
  // exists; only the events cease.
  return true;
}

void GRoot::TouchEnd(glm::vec2 pos, bool may_click) {
  glm::vec2 d = ScreenToDesign(pos);
  std::shared_ptr<GObject> target = touch_target_.lock();
  // Released before the early return below, so a drag whose target has vanished also lets go of
  // its list.
  drag_list_.reset();
  if (!target || target->IsDisposed()) return;
  target->BubbleEvent(event::kTouchEnd, nullptr, d);
  // A click needs the finger to lift over the object it came down on (or inside it).
  bool over = false;
  for (GObject* o = HitTestAt(d); o; o = o->shownIn())
    if (o == target.get()) over = true;
  // Disposal is checked again at each stage because the touch end, button and item listeners may
  // each dispose the target.
  if (may_click && over && !target->IsDisposed()) {
    if (auto* b = dynamic_cast<GButton*>(target.get())) b->HandleClick();
    // Climbs until the object directly inside a list is found: for an icon in an item, the first
    // step sees the item and the second the list, which is told about the item. Only the innermost
    // list is notified, before onClick bubbles.
    for (GObject* o = target.get(); o && o->shownIn(); o = o->shownIn())
      if (auto* list = dynamic_cast<GList*>(o->shownIn())) {
        list->NotifyItemClicked(o, d);
        break;
      }
    if (!target->IsDisposed()) target->BubbleEvent(event::kClick, nullptr, d);
  }
  // The pointer that lifted over its object still hovers it (it rolls out when it leaves);
  // one that lifted elsewhere hovers what lies there.
  if (over && !target->IsDisposed()) SetHover(target.get(), d);
  else SetHover(HitTestAt(d), d);
}

bool GRoot::OnOneFingerEnd(glm::vec2 pos) {
  if (touch_target_.expired()) return false;
  TouchEnd(pos, true);
  return true;
}

bool GRoot::OnDragStart(glm::vec2 drag_start_pos, glm::vec2 down_pos) {
  std::shared_ptr<GObject> target = touch_target_.lock();
  if (!target) {
    // Not ours from the start: take it only when it began over something touchable.
    GObject* hit = HitTestAt(ScreenToDesign(down_pos));
    if (!hit) return false;
    target = hit->shared_from_this();
    touch_target_ = target;
  }
  if (GList* list = ScrollingListAt(target.get())) {
    drag_list_ = std::static_pointer_cast<GObject>(list->shared_from_this());
    // Later updates add the whole distance moved to this starting value, so rounding does not
    // build up over a long drag.
    drag_list_start_ = list->scrollPos();
  }
  target->BubbleEvent(event::kTouchMove, nullptr, ScreenToDesign(drag_start_pos));
  return true;
}

bool GRoot::OnDragUpdate(glm::vec2 start, glm::vec2 cur) {
  std::shared_ptr<GObject> target = touch_target_.lock();
  if (!target) return false;
  glm::vec2 a = ScreenToDesign(start), b = ScreenToDesign(cur);
  if (auto obj = drag_list_.lock()) {
    auto* list = static_cast<GList*>(obj.get());
    // Moving the finger up or left scrolls towards later items. In a column that started at 120,
    // going from design y 400 to 340 gives 60 and a scroll position of 180.
    float moved = list->layout == 0 ? a.y - b.y : a.x - b.x;
    list->SetScrollPos(drag_list_start_ + moved);
  }
  if (!target->IsDisposed()) target->BubbleEvent(event::kTouchMove, nullptr, b);
  return true;
}

bool GRoot::OnDragStop(glm::vec2 pos) {
  if (touch_target_.expired()) return false;
  // A drag still sends the touch end but never a click, even when it stops over its own target.
  TouchEnd(pos, false);
  return true;
}

// Pinches belong to the map: the UI takes none.
bool GRoot::OnPinchStart(glm::vec2, float) { return false; }
bool GRoot::OnPinchUpdate(float) { return false; }
bool GRoot::OnPinchStop() { return false; }

void GRoot::OnHover(glm::vec2 pos) {
  glm::vec2 d = ScreenToDesign(pos);
  SetHover(HitTestAt(d), d);
}

void GRoot::FollowPointer(glm::vec2 pos, bool finger_down) {
  // A pointer at rest costs no hit test, which also means that objects moving beneath it do not
  // change the hover until it moves. The position is recorded while a finger is down too, and
  // TouchEnd then settles the hover itself.
  if (pos == last_pointer_) return;
  last_pointer_ = pos;
  if (!finger_down) OnHover(pos);
}

void GRoot::AddPlaying(const std::shared_ptr<Transition>& t) {
  if (!t) return;
  // A transition listed twice would advance twice per frame.
  for (auto& w : playing_)
    if (w.lock() == t) return;
  playing_.push_back(t);
}

void GRoot::Update(float dt) {
  if (playing_.empty()) return;
  // The list is moved out because a transition's Update may add others through AddPlaying. Those
  // land in the fresh list and first advance on the next frame.
  std::vector<std::weak_ptr<Transition>> now = std::move(playing_);
  playing_.clear();
  for (auto& w : now) {
    auto t = w.lock();
    if (!t || !t->playing()) continue;
    t->Update(dt);
    if (t->playing()) playing_.push_back(t);
  }
}

void GRoot::EnsureStage() {
  if (auto go = stage_.lock(); go && !go->IsBeingDestroyed()) return;
  auto go = engine::GameObject::Create("Stage");
  // Keeps the stage across scene loads; if it is destroyed anyway, the next call builds another.
  engine::DontDestroyOnLoad(go.get());
  go->AddComponent<StageComponent>();
  stage_ = go;
}

void StageComponent::LateUpdate() { DrawUI(GRoot::inst()); }

void StageComponent::Update() {
  GRoot& root = GRoot::inst();
  // The size comes first, so the pointer position is converted with the current scale factor.
  // Transitions below use unscaled time and keep running when game time is slowed or paused.
  root.ApplyScreenSize();
  const engine::Input& in = engine::Input::Instance();
  root.FollowPointer(in.MousePosition(), !in.Touches().empty());
  root.Update(engine::Time::Instance().UnscaledDeltaTime());
}

}  // namespace ui
