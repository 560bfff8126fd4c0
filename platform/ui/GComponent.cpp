/*
 * Implements containers of UI objects: the child list with its parent links, pages that show or
 * hide children, timed property changes, and the search for the object under a point. Children are
 * added, moved and removed through AddChildAt, SetChildIndex and RemoveChildAt, which keep
 * children_ and parent_ in step and then call OnChildrenChanged. Adding, removing and page
 * switches also clear the cached bounds up the parent chain, and HitTest has ContentBounds rebuild
 * them when next asked. A playing transition is handed to the root, starts tweens as its clock
 * passes each item's time, and completes from a tween's landing or from Update, whichever comes
 * last.
 */
#include "platform/ui/GComponent.h"

#include <algorithm>

#include "platform/ui/GRoot.h"
#include "platform/ui/GTween.h"
#include "platform/ui/UIConfig.h"

namespace ui {

// --- Controller ---

void Controller::SetSelectedIndex(int index) {
  // Selecting the current page again applies no gears and sends no event.
  if (index < 0 || index >= pageCount() || index == selected_) return;
  // Stored before the gears are applied, because ApplyController reads selectedIndex(); handlers
  // called further down find the children's gear state already switched.
  selected_ = index;
  if (owner) owner->ApplyController(*this);
  // Reported for the component that owns it, like the events objects dispatch.
  if (owner) ReportUIEvent(owner, event::kChanged);
  auto context = std::make_shared<EventContext>();
  context->type = event::kChanged;
  onChanged.Call(context);
}

std::string Controller::selectedPage() const {
  return selected_ >= 0 && selected_ < pageCount() ? pages[static_cast<size_t>(selected_)] : "";
}

// The first page of that name wins; an unknown name leaves the selection as it is.
void Controller::SetSelectedPage(const std::string& page) {
  auto it = std::find(pages.begin(), pages.end(), page);
  if (it != pages.end()) SetSelectedIndex(static_cast<int>(it - pages.begin()));
}

// --- Transition ---

float Transition::TotalDuration() const {
  // The latest end counts, not the sum: items of 0.5 s at time 0 and 0.4 s at time 0.3 give 0.7.
  // Without items the result is 0.
  float total = 0;
  for (const Item& i : items) total = std::max(total, i.time + i.duration);
  return total;
}

void Transition::Play(const PlayCompleteCallback& on_complete) {
  // Ends an earlier run first, which drops that run's callback without calling it.
  Stop();
  playing_ = true;
  elapsed_ = 0;
  // One flag per item as the list stands now. Update indexes started_ by item number, so items
  // must keep its length while the play runs.
  started_.assign(items.size(), false);
  pending_.clear();
  run_ = std::make_shared<int>(0);
  on_complete_ = on_complete;
  if (owner) {
    // The shared pointer is looked up by name, so the transition has to be in the owner's list and
    // be the first there with its name.
    GRoot::inst().AddPlaying(owner->GetTransition(name));
    // Items with time 0 start inside Play, without waiting for a frame.
    Update(0);
  }
}

// Tweens already started are not killed here and may run on to their end values; resetting run_
// only makes their landings ignored.
void Transition::Stop() {
  playing_ = false;
  on_complete_ = {};
  pending_.clear();
  run_.reset();
}

// Called from Update and from each landing, since either can be the last event: the clock may pass
// the total duration while a tween is still pending, or the reverse.
void Transition::FinishIfDone() {
  if (!playing_ || elapsed_ < TotalDuration() || !pending_.empty()) return;
  // An instant tween lands inside To, before the later items of the same step have started.
  if (std::find(started_.begin(), started_.end(), false) != started_.end()) return;
  playing_ = false;
  run_.reset();
  // Moved out and cleared before the call, so that the callback can start the same transition
  // again without its new on_complete_ being overwritten.
  PlayCompleteCallback done = std::move(on_complete_);
  on_complete_ = {};
  if (done) done();
}

void Transition::Update(float dt) {
  if (!playing_ || !owner) return;
  elapsed_ += dt;
  for (size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[k];
    if (started_[k] || elapsed_ < item.time) continue;
    // Marked before the target is looked up, so an item whose child is missing counts as done
    // instead of holding up the play.
    started_[k] = true;
    std::shared_ptr<GObject> target =
        item.target.empty() ? owner->shared_from_this() : owner->GetChild(item.target);
    if (!target) continue;
    TweenProperty prop = TweenProperty::XY;
    glm::vec2 end = item.value;
    // A y item keeps its number in value.x, so it is moved to the second component: value (120, 0)
    // becomes end (0, 120). Names not tested here, "xy" among them, stay with the XY default.
    if (item.property == "x") prop = TweenProperty::X;
    else if (item.property == "y") prop = TweenProperty::Y, end = {0, item.value.x};
    else if (item.property == "scale") prop = TweenProperty::Scale;
    else if (item.property == "alpha") prop = TweenProperty::Alpha;
    // The tween lands on the scheduler's step, after this one: the play completes from there,
    // so its callback sees every property at its final value. The token keeps a landing from a
    // stopped run, or from a transition already gone, from touching anything.
    pending_.push_back({k, target});
    std::weak_ptr<int> run = run_;
    // An instant tween runs this callback before To returns, which is why the pending entry has to
    // be in place already.
    GTween::Instance().To(target, prop, end, item.duration, [this, run, k] {
      if (run.expired()) return;
      for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->item == k) {
          pending_.erase(it);
          break;
        }
      FinishIfDone();
    });
  }
  // A tween killed before it landed (a newer tween of the property, a disposed target) never
  // calls back: its item counts as done, or the play would never complete.
  for (auto it = pending_.begin(); it != pending_.end();) {
    auto t = it->target.lock();
    bool gone = !t || t->IsDisposed() || !GTween::Instance().IsTweening(t.get());
    it = gone ? pending_.erase(it) : std::next(it);
  }
  FinishIfDone();
}

// --- GComponent ---

GComponent::GComponent() = default;
// Children can outlive the component through other shared pointers, and parent_ is a raw pointer,
// so it is cleared here.
GComponent::~GComponent() {
  for (auto& c : children_) c->parent_ = nullptr;
}

std::shared_ptr<GObject> GComponent::AddChild(const std::shared_ptr<GObject>& child) {
  // A child already in this list can at most take the last existing place: with three children a
  // move goes to index 2, while a newcomer is inserted at 3.
  return AddChildAt(child, numChildren() - (child && child->parent_ == this ? 1 : 0));
}

std::shared_ptr<GObject> GComponent::AddChildAt(const std::shared_ptr<GObject>& child, int index) {
  if (!child || child.get() == this || child->IsDisposed()) return nullptr;
  // Through loaders too: a loop there would make events bubble for ever.
  for (GObject* p = shownIn(); p; p = p->shownIn())
    if (p == child.get()) return nullptr;
  std::shared_ptr<GObject> keep = child;
  if (child->parent_ == this) {
    SetChildIndex(child, index);
    return child;
  }
  if (child->parent_) child->parent_->RemoveChild(child);
  // Clamped rather than refused, so an index that is too large appends and a negative one inserts
  // at the front.
  index = std::clamp(index, 0, numChildren());
  children_.insert(children_.begin() + index, child);
  child->parent_ = this;
  // RemoveChildAt does not reset this flag; a leftover true costs a sort but gives the same order.
  if (child->sortingOrder() != 0) has_sorting_orders_ = true;
  // A newcomer has to take the visibility of the page selected now, not wait for the next page
  // change.
  if (!child->gear_controller.empty())
    if (auto c = GetController(child->gear_controller)) ApplyController(*c);
  InvalidateBounds();
  OnChildrenChanged();
  return child;
}

std::shared_ptr<GObject> GComponent::RemoveChild(const std::shared_ptr<GObject>& child, bool dispose) {
  int i = GetChildIndex(child.get());
  if (i < 0) return nullptr;
  return RemoveChildAt(i, dispose);
}

std::shared_ptr<GObject> GComponent::RemoveChildAt(int index, bool dispose) {
  if (index < 0 || index >= numChildren()) return nullptr;
  // Holds the child across the erase, which may drop the last other reference to it.
  std::shared_ptr<GObject> child = children_[static_cast<size_t>(index)];
  children_.erase(children_.begin() + index);
  child->parent_ = nullptr;
  InvalidateBounds();
  OnChildrenChanged();
  if (dispose) child->Dispose();
  return child;
}

// Works from the end, so no erase has to shift the remaining children. OnChildrenChanged runs once
// for each one.
void GComponent::RemoveChildren(bool dispose) {
  while (!children_.empty()) RemoveChildAt(numChildren() - 1, dispose);
}

std::shared_ptr<GObject> GComponent::GetChild(const std::string& child_name) const {
  for (const auto& c : children_)
    if (c->name == child_name) return c;
  return nullptr;
}

// Each name is looked up among the direct children of the object found before it: "panel.icon"
// finds "panel" here, then "icon" inside it. An object in the middle of the path must be a
// component, or the result is null.
std::shared_ptr<GObject> GComponent::GetChildByPath(const std::string& path) const {
  const GComponent* at = this;
  std::shared_ptr<GObject> found;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    found = at->GetChild(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (!found || dot == std::string::npos) return found;
    at = dynamic_cast<GComponent*>(found.get());
    if (!at) return nullptr;
    start = dot + 1;
  }
}

std::shared_ptr<GObject> GComponent::GetChildAt(int index) const {
  if (index < 0 || index >= numChildren()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

int GComponent::GetChildIndex(const GObject* child) const {
  for (size_t k = 0; k < children_.size(); ++k)
    if (children_[k].get() == child) return static_cast<int>(k);
  return -1;
}

// The index is the child's final position, counted after it has been taken out: moving a to 2 in
// a, b, c gives b, c, a. Bounds stay valid, as order does not affect them.
void GComponent::SetChildIndex(const std::shared_ptr<GObject>& child, int index) {
  int from = GetChildIndex(child.get());
  if (from < 0) return;
  index = std::clamp(index, 0, numChildren() - 1);
  if (from == index) return;
  // The argument may refer to an element of children_ itself, which the erase below overwrites, so
  // the insert uses this copy.
  std::shared_ptr<GObject> keep = child;
  children_.erase(children_.begin() + from);
  children_.insert(children_.begin() + index, keep);
  OnChildrenChanged();
}

std::shared_ptr<Controller> GComponent::GetController(const std::string& controller_name) const {
  for (const auto& c : controllers_)
    if (c->name == controller_name) return c;
  return nullptr;
}

std::shared_ptr<Controller> GComponent::GetControllerAt(int index) const {
  if (index < 0 || index >= static_cast<int>(controllers_.size())) return nullptr;
  return controllers_[static_cast<size_t>(index)];
}

void GComponent::AddController(const std::shared_ptr<Controller>& c) {
  if (!c) return;
  c->owner = this;
  controllers_.push_back(c);
  // Children added before their controller get their visibility here.
  ApplyController(*c);
}

std::shared_ptr<Transition> GComponent::GetTransition(const std::string& transition_name) const {
  for (const auto& t : transitions_)
    if (t->name == transition_name) return t;
  return nullptr;
}

void GComponent::AddTransition(const std::shared_ptr<Transition>& t) {
  if (!t) return;
  t->owner = this;
  transitions_.push_back(t);
}

// Touches only children geared to this controller. A child whose gear_pages lacks the selected
// index is hidden, so an empty list hides it on every page.
void GComponent::ApplyController(const Controller& c) {
  for (const auto& child : children_) {
    if (child->gear_controller != c.name) continue;
    bool shown = std::find(child->gear_pages.begin(), child->gear_pages.end(), c.selectedIndex()) !=
                 child->gear_pages.end();
    child->gear_hidden_ = !shown;
  }
  InvalidateBounds();
}

void GComponent::InvalidateBounds() {
  // The walk can stop at the first component already invalid: a parent becomes valid only by
  // computing the bounds of its shown, non-clipping component children, so one that had counted an
  // invalid child's content is invalid too.
  for (GComponent* c = this; c && c->bounds_valid_; c = c->parent_) c->bounds_valid_ = false;
}

void GComponent::ContentBounds(glm::vec2* min, glm::vec2* max) {
  if (!bounds_valid_) {
    bounds_min_ = {0, 0};
    // Starting from the own rectangle means the bounds never get smaller than it. A clipping
    // component stops there, since its children cannot be hit outside it.
    bounds_max_ = {width_, height_};
    if (!clipping) {
      for (const auto& child : children_) {
        if (!child->IsShown()) continue;
        glm::vec2 cmin, cmax;
        auto* com = dynamic_cast<GComponent*>(child.get());
        if (com && !com->clipping) {
          // The child's content, carried into this space through its corners.
          glm::vec2 lo, hi;
          com->ContentBounds(&lo, &hi);
          // All four corners are needed because a transform can turn or flip the box, after which
          // lo and hi alone no longer span it.
          glm::vec2 corners[4] = {com->LocalToParent(lo), com->LocalToParent({hi.x, lo.y}),
                                  com->LocalToParent({lo.x, hi.y}), com->LocalToParent(hi)};
          cmin = cmax = corners[0];
          for (const auto& p : corners) cmin = glm::min(cmin, p), cmax = glm::max(cmax, p);
        } else {
          child->BoundsInParent(&cmin, &cmax);
        }
        // If a child's box is (10, 20) to (110, 70) in a component of 80 by 60, the joined bounds
        // become (0, 0) to (110, 70).
        bounds_min_ = glm::min(bounds_min_, cmin);
        bounds_max_ = glm::max(bounds_max_, cmax);
      }
    }
    bounds_valid_ = true;
  }
  *min = bounds_min_;
  *max = bounds_max_;
}

std::vector<GObject*> GComponent::DrawOrder() const {
  std::vector<GObject*> order;
  order.reserve(children_.size());
  for (const auto& c : children_) order.push_back(c.get());
  // The sort must be stable for index order to decide between equal values: sorting orders 0, 5, 0
  // draw children 0, 2, 1. The pointers are not owning.
  if (has_sorting_orders_)
    std::stable_sort(order.begin(), order.end(), [](const GObject* a, const GObject* b) {
      return a->sortingOrder() < b->sortingOrder();
    });
  return order;
}

GObject* GComponent::HitTest(glm::vec2 parent_point) {
  // A component that is hidden or not touchable takes its whole subtree out of the search.
  if (!IsShown() || !touchable_) return nullptr;
  glm::vec2 p = ParentToLocal(parent_point);
  // Left and top edges belong to the rectangle, right and bottom do not, so touching neighbours
  // never both claim a point.
  bool inside = p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_;
  if (clipping && !inside) return nullptr;
  glm::vec2 lo, hi;
  ContentBounds(&lo, &hi);
  if (p.x < lo.x || p.y < lo.y || p.x >= hi.x || p.y >= hi.y) return nullptr;
  if (has_sorting_orders_) {
    std::vector<GObject*> order = DrawOrder();
    for (size_t k = order.size(); k-- > 0;)
      if (GObject* hit = order[k]->HitTest(p)) return hit;
  } else {
    // Last drawn is tested first, so the topmost object wins. The point is passed on in this
    // component's space, which is the children's parent space.
    for (size_t k = children_.size(); k-- > 0;)
      if (GObject* hit = children_[k]->HitTest(p)) return hit;
  }
  // Null lets the caller go on to the siblings underneath.
  return opaque && inside ? this : nullptr;
}

void GComponent::MakeFullScreen() {
  GRoot& root = GRoot::inst();
  SetSize(root.width(), root.height());
}

void GComponent::Dispose() {
  if (disposed_) return;
  // Stopped first, so no completion callback runs and late landings find their run gone.
  for (auto& t : transitions_) t->Stop();
  // The list is emptied and each parent link cut before a child is disposed, so whatever a child's
  // Dispose does to its parent cannot disturb this loop.
  std::vector<std::shared_ptr<GObject>> kids = children_;
  children_.clear();
  for (auto& c : kids) {
    c->parent_ = nullptr;
    c->Dispose();
  }
  for (auto& c : controllers_) c->onChanged.Clear();
  GObject::Dispose();
}

}  // namespace ui
