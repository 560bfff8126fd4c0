/*
 * Gives objects their place, transforms and hit test, passes events to their listeners, and
 * animates their fields over time. Setters that change an object's geometry or visibility mark the
 * parent's cached bounds stale, and the same fields feed the conversions between parent, local and
 * global space. An event is reported first, then runs the listeners of the object alone or of
 * everything up the chain that shows it. Tweens are tracked per object and property, so a new one
 * can replace a running one. An object's tweens must end in Dispose, or at the latest in its
 * destructor, because a fade writes through a raw pointer.
 */
#include "platform/ui/GObject.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/engine/Debug.h"
#include "platform/ui/GComponent.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GTween.h"
#include "platform/ui/UIConfig.h"

namespace ui {

namespace {
std::atomic<int64_t> g_live{0};
}  // namespace

void ReportUIEvent(GObject* target, const std::string& type) {
  // Without an installed reporter events go unreported. The optional has_event_type filter only
  // narrows what is reported; when it is not set, every type passes.
  if (!target || !UIConfig::on_event) return;
  if (UIConfig::has_event_type && !UIConfig::has_event_type(type)) return;
  UIConfig::on_event(target, type);
}

void LogUIError(const std::string& text) {
  if (UIConfig::log_line)
    UIConfig::log_line("GE_EXC " + text);
  else
    engine::Debug::LogError(text);
}

// --- EventListener ---

void EventListener::Remove(const EventCallback1& cb) {
  // Testing k before decrementing it lets an unsigned index count down to 0: with three items it
  // visits 2, 1, 0, and with none the loop ends at once. Entries added through Add0 have an empty
  // one and are skipped. At most one entry goes per call, so a callback added twice must be
  // removed twice.
  for (size_t k = items_.size(); k-- > 0;)
    if (items_[k].one && items_[k].one.SameAs(cb)) {
      items_.erase(items_.begin() + static_cast<long>(k));
      return;
    }
}

void EventListener::Remove0(const EventCallback0& cb) {
  for (size_t k = items_.size(); k-- > 0;)
    if (items_[k].none && items_[k].none.SameAs(cb)) {
      items_.erase(items_.begin() + static_cast<long>(k));
      return;
    }
}

void EventListener::Set(const EventCallback1& cb) {
  items_.clear();
  // An empty callback leaves the list empty, so Set doubles as a way to clear it.
  if (cb) Add(cb);
}

void EventListener::Set0(const EventCallback0& cb) {
  items_.clear();
  if (cb) Add0(cb);
}

void EventListener::Call(const std::shared_ptr<EventContext>& context) const {
  if (items_.empty()) return;
  // A listener removed by an earlier one during this call still runs this time, and one added now
  // first runs at the next event.
  std::vector<Item> copy = items_;
  for (const Item& item : copy) {
    if (item.one)
      item.one(context);
    else if (item.none)
      item.none();
  }
}

// --- GObject ---

GObject::GObject() { ++g_live; }
GObject::~GObject() {
  // A fade stores into this object's field: it must not outlive the object.
  GTween::Instance().Drop(this);
  --g_live;
}
int64_t GObject::LiveCount() { return g_live.load(); }

std::shared_ptr<GComponent> GObject::Parent() const {
  if (!parent_) return nullptr;
  // The parent must itself be held by a shared_ptr, otherwise shared_from_this throws. The cast
  // needs no check because parent_ is already a GComponent.
  return std::static_pointer_cast<GComponent>(parent_->shared_from_this());
}

GObject* GObject::shownIn() const {
  // The parent wins over the loader; an object with neither gives null, which ends the walks that
  // follow this chain.
  if (parent_) return parent_;
  return loader_;
}

void GObject::RemoveFromParent() {
  if (parent_) parent_->RemoveChild(shared_from_this());
}

void GObject::InvalidateParentBounds() {
  if (parent_) parent_->InvalidateBounds();
}

void GObject::SetXY(float x, float y) {
  if (x == x_ && y == y_) return;
  x_ = x, y_ = y;
  InvalidateParentBounds();
}

void GObject::SetSize(float w, float h) {
  // Negative sizes become 0 before the comparison, so setting -5 on an object already 0 wide
  // counts as no change and triggers no new layout.
  w = std::max(0.0f, w), h = std::max(0.0f, h);
  if (w == width_ && h == height_) return;
  width_ = w, height_ = h;
  InvalidateParentBounds();
  OnSizeChanged();
}

void GObject::SetPivot(float px, float py) {
  pivot_ = {px, py};
  InvalidateParentBounds();
}

void GObject::SetScale(float sx, float sy) {
  scale_ = {sx, sy};
  InvalidateParentBounds();
}

void GObject::SetRotation(float degrees) {
  rotation_ = degrees;
  InvalidateParentBounds();
}

void GObject::SetRotationY(float degrees) {
  rotation_y_ = degrees;
  InvalidateParentBounds();
}

float GObject::YTurn() const {
  // The absolute value means a turn never mirrors the object: 60 degrees gives 0.5, and 180 gives
  // 1, the same as no turn.
  return rotation_y_ == 0 ? 1.0f : std::fabs(std::cos(rotation_y_ * 0.017453292519943295f));
}

void GObject::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  InvalidateParentBounds();
}

void GObject::SetSortingOrder(int order) {
  sorting_order_ = order;
  if (parent_) {
    // The flag is only raised here. Setting the order back to 0 leaves it raised, since siblings
    // may still have orders of their own.
    if (order != 0) parent_->has_sorting_orders_ = true;
    parent_->InvalidateBounds();
  }
}

glm::vec2 GObject::ParentToLocal(glm::vec2 p) const {
  glm::vec2 pv(pivot_.x * width_, pivot_.y * height_);
  // Undoes LocalToParent in reverse order: position and pivot off, then rotation, then scale. The
  // two must stay exact inverses, or hit tests would disagree with the bounds. With x 10, width
  // 100, pivot 0.5 and scale 2, parent x -40 becomes -100, then -50, and ends at local 0.
  glm::vec2 q = p - glm::vec2(x_, y_) - pv;
  if (rotation_ != 0) {
    float r = -rotation_ * 0.017453292519943295f;
    float c = std::cos(r), s = std::sin(r);
    q = glm::vec2(q.x * c - q.y * s, q.x * s + q.y * c);
  }
  const float sx = scale_.x * YTurn();
  // A zero scale has no inverse, so that axis collapses onto the pivot instead of dividing by
  // zero.
  q.x = sx != 0 ? q.x / sx : 0;
  q.y = scale_.y != 0 ? q.y / scale_.y : 0;
  return q + pv;
}

glm::vec2 GObject::LocalToParent(glm::vec2 p) const {
  glm::vec2 pv(pivot_.x * width_, pivot_.y * height_);
  // Scaling happens about the pivot and before rotation. The pivot is added back afterwards, so x
  // and y remain the top-left corner of the unscaled, unrotated object whatever the pivot is.
  glm::vec2 q = (p - pv) * glm::vec2(scale_.x * YTurn(), scale_.y);
  if (rotation_ != 0) {
    float r = rotation_ * 0.017453292519943295f;
    float c = std::cos(r), s = std::sin(r);
    q = glm::vec2(q.x * c - q.y * s, q.x * s + q.y * c);
  }
  return q + pv + glm::vec2(x_, y_);
}

// The stage root is the frame every other space is measured in, so its own place does not
// count; any other object at the top of its chain (a panel's component, a loader's content)
// is placed by its own x, y, scale and rotation within whatever shows it.
bool GObject::IsTopOfSpace() const { return !parent_ && dynamic_cast<const GRoot*>(this) != nullptr; }

glm::vec2 GObject::GlobalToLocal(glm::vec2 p) const {
  std::vector<const GObject*> chain;
  // Follows parent_ and not shownIn, so the content of a loader ends its chain at itself. The
  // chain is collected from the inside out and then applied from the outermost object inwards,
  // because each step needs a point in its parent's space.
  for (const GObject* o = this; o && !o->IsTopOfSpace(); o = o->parent_) chain.push_back(o);
  for (size_t k = chain.size(); k-- > 0;) p = chain[k]->ParentToLocal(p);
  return p;
}

glm::vec2 GObject::LocalToGlobal(glm::vec2 p) const {
  for (const GObject* o = this; o && !o->IsTopOfSpace(); o = o->parent_) p = o->LocalToParent(p);
  return p;
}

void GObject::BoundsInParent(glm::vec2* min, glm::vec2* max) const {
  // All four corners are needed because rotation can make any of them the extreme one. A 100 by 50
  // object at 0,0 with pivot 0 and a rotation of 90 degrees covers x -50 to 0 and y 0 to 100.
  glm::vec2 corners[4] = {LocalToParent({0, 0}), LocalToParent({width_, 0}),
                          LocalToParent({0, height_}), LocalToParent({width_, height_})};
  *min = *max = corners[0];
  for (const glm::vec2& c : corners) {
    *min = glm::min(*min, c);
    *max = glm::max(*max, c);
  }
}

GObject* GObject::HitTest(glm::vec2 parent_point) {
  if (!IsShown() || !touchable_) return nullptr;
  glm::vec2 p = ParentToLocal(parent_point);
  // The right and bottom edges are excluded, so two objects that touch never both claim a point on
  // the shared edge, and an object of zero size is never hit.
  return p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_ ? this : nullptr;
}

EventListener* GObject::ListenerOf(const std::string& type) {
  if (type == event::kClick) return &onClick;
  if (type == event::kTouchBegin) return &onTouchBegin;
  if (type == event::kTouchMove) return &onTouchMove;
  if (type == event::kTouchEnd) return &onTouchEnd;
  if (type == event::kRollOver) return &onRollOver;
  if (type == event::kRollOut) return &onRollOut;
  if (type == event::kChanged) return &onChanged;
  return nullptr;
}

bool GObject::DispatchEvent(const std::string& type, std::shared_ptr<GObject> data,
                            glm::vec2 input_position) {
  // Holds the object alive until the end, since a listener may drop its last other owner.
  std::shared_ptr<GObject> self = shared_from_this();
  ReportUIEvent(this, type);
  EventListener* l = ListenerOf(type);
  // The report has already been made, so events nobody listens to still reach the reporter.
  if (!l || l->IsEmpty()) return false;
  auto context = std::make_shared<EventContext>();
  context->sender = self;
  context->initiator = self;
  context->type = type;
  context->data = std::move(data);
  context->inputPosition = input_position;
  l->Call(context);
  return context->IsPropagationStopped();
}

bool GObject::BubbleEvent(const std::string& type, std::shared_ptr<GObject> data,
                          glm::vec2 input_position) {
  std::shared_ptr<GObject> self = shared_from_this();
  ReportUIEvent(this, type);
  auto context = std::make_shared<EventContext>();
  context->initiator = self;
  context->type = type;
  context->data = std::move(data);
  context->inputPosition = input_position;
  // The chain is taken first: a listener may move or dispose objects on it.
  std::vector<std::shared_ptr<GObject>> chain;
  for (GObject* o = this; o; o = o->shownIn()) chain.push_back(o->shared_from_this());
  for (const std::shared_ptr<GObject>& o : chain) {
    // A disposed object ends the bubbling altogether: the ancestors beyond it are not called, and
    // the result is false as if nobody had stopped the event.
    if (o->IsDisposed()) break;
    EventListener* l = o->ListenerOf(type);
    if (!l || l->IsEmpty()) continue;
    // One context serves the whole chain and only sender changes, so a listener that keeps the
    // context will later see another sender in it.
    context->sender = o;
    l->Call(context);
    if (context->IsPropagationStopped()) return true;
  }
  return false;
}

void GObject::TweenMove(glm::vec2 end, float duration) {
  GTween::Instance().To(shared_from_this(), TweenProperty::XY, end, duration);
}
void GObject::TweenMoveX(float end, float duration) {
  GTween::Instance().To(shared_from_this(), TweenProperty::X, {end, 0}, duration);
}
void GObject::TweenMoveY(float end, float duration) {
  GTween::Instance().To(shared_from_this(), TweenProperty::Y, {0, end}, duration);
}
void GObject::TweenScale(glm::vec2 end, float duration) {
  GTween::Instance().To(shared_from_this(), TweenProperty::Scale, end, duration);
}
void GObject::TweenFade(float end, float duration) {
  GTween::Instance().To(shared_from_this(), TweenProperty::Alpha, {end, 0}, duration);
}

void GObject::Dispose() {
  if (disposed_) return;
  // Set before anything else, so a Dispose call made from within the steps below returns at once
  // and To refuses to start new tweens on this object.
  disposed_ = true;
  GTween::Instance().Kill(this);
  if (parent_) {
    std::shared_ptr<GObject> keep = shared_from_this();
    parent_->RemoveChild(keep);
  }
  for (EventListener* l : {&onClick, &onTouchBegin, &onTouchMove, &onTouchEnd, &onRollOver,
                           &onRollOut, &onChanged})
    l->Clear();
  user_data.reset();
}

// --- GTween ---

GTween& GTween::Instance() {
  // Never freed, so objects destroyed during program exit can still reach it from their
  // destructor.
  static GTween* instance = new GTween();
  return *instance;
}

glm::vec2 GTween::Get(const GObject& o, TweenProperty prop) {
  switch (prop) {
    // The axis a property does not use is 0 here and in the end value passed by TweenMoveX and
    // TweenMoveY, and Set ignores it.
    case TweenProperty::X: return {o.x(), 0};
    case TweenProperty::Y: return {0, o.y()};
    case TweenProperty::XY: return {o.x(), o.y()};
    case TweenProperty::Scale: return {o.scaleX(), o.scaleY()};
    case TweenProperty::Alpha: return {o.alpha, 0};
  }
  return {0, 0};
}

void GTween::Set(GObject& o, TweenProperty prop, glm::vec2 v) {
  switch (prop) {
    case TweenProperty::X: o.SetX(v.x); break;
    case TweenProperty::Y: o.SetY(v.y); break;
    case TweenProperty::XY: o.SetXY(v.x, v.y); break;
    case TweenProperty::Scale: o.SetScale(v.x, v.y); break;
    case TweenProperty::Alpha: o.alpha = v.x; break;
  }
}

void GTween::To(const std::shared_ptr<GObject>& target, TweenProperty prop, glm::vec2 end,
                float duration, std::function<void()> on_complete) {
  if (!target || target->IsDisposed()) return;
  tween::Scheduler& tw = tween::Scheduler::Instance();
  // A newer tween of the same property takes over: X and Y both belong to XY.
  auto clashes = [prop](TweenProperty other) {
    // A new XY tween therefore ends running X, Y and XY ones, while a new X tween leaves Y
    // running, so the two axes can move independently. Scale and Alpha clash only with themselves.
    if (prop == other) return true;
    bool a = prop == TweenProperty::XY, b = other == TweenProperty::XY;
    bool ax = prop == TweenProperty::X || prop == TweenProperty::Y;
    bool bx = other == TweenProperty::X || other == TweenProperty::Y;
    return (a && bx) || (b && ax);
  };
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->first.first == target.get() && clashes(it->first.second)) {
      tw.Kill(it->second);
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
  // Clashing tweens are already gone by now, so none can overwrite the value set here. The
  // completion callback runs before To returns.
  if (duration <= 0) {
    Set(*target, prop, end);
    if (on_complete) on_complete();
    return;
  }
  // The tween holds its target weakly, so an animation does not prolong an object's life.
  std::weak_ptr<GObject> weak = target;
  auto key = std::make_pair(static_cast<const GObject*>(target.get()), prop);
  tween::Id id;
  if (prop == TweenProperty::Alpha) {
    // A fade is a plain field: stored straight, and the object's end (Dispose or its last
    // owner letting go) kills the tween first.
    id = tw.FloatTo(&target->alpha, target->alpha, end.x, duration);
  } else {
    id = tw.Vec2(Get(*target, prop), end, duration, [weak, prop](const engine::Vector2& v) {
      if (auto o = weak.lock(); o && !o->IsDisposed()) Set(*o, prop, v);
    });
  }
  tw.SetEase(id, tween::Ease::OutQuad);
  // Kill and IsTweening find tweens by this target, so a tween without it would be missed by both.
  tw.SetTarget(id, target.get());
  tw.OnComplete(id, [this, key, id, weak, done = std::move(on_complete)] {
    auto it = running_.find(key);
    // The id is compared because a newer tween may hold the same key by now, and its entry must
    // stay. The entry is erased before done runs, so done can start another tween of the same
    // property without losing its record.
    if (it != running_.end() && it->second == id) running_.erase(it);
    auto o = weak.lock();
    if (done && o && !o->IsDisposed()) done();
  });
  running_[key] = id;
}

void GTween::Kill(const GObject* target) {
  tween::Scheduler::Instance().KillTarget(target);
  for (auto it = running_.begin(); it != running_.end();)
    it = it->first.first == target ? running_.erase(it) : std::next(it);
}

void GTween::Drop(const GObject* target) {
  // Keys sort by object first, so one object's entries are adjacent and the scan stops at the next
  // object. This relies on X being the lowest TweenProperty value; a property ordered before it
  // would be skipped.
  auto it = running_.lower_bound({target, TweenProperty::X});
  while (it != running_.end() && it->first.first == target) {
    tween::Scheduler::Instance().Kill(it->second);
    it = running_.erase(it);
  }
}

bool GTween::IsTweening(const GObject* target) const {
  return tween::Scheduler::Instance().IsTweening(target);
}

}  // namespace ui
