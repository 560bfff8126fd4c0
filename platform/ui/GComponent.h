// Components: UI objects with children, controllers and transitions.
//
// Children are kept in index order; they are drawn and hit-tested in sorting order (then
// index), the last on top. A component hit-tests its children only where the point lies in
// its content bounds (its own rectangle joined with its children's, cached until something
// inside moves), so a screen of many objects costs a few rectangle tests per level. Its own
// rectangle counts as a hit only when it is opaque; a clipping component finds nothing outside
// its rectangle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/GObject.h"

namespace ui {

class GComponent;

// Named pages and a selected one; children may show on some pages only.
class Controller {
 public:
  std::string name;
  std::vector<std::string> pages;
  int selectedIndex() const { return selected_; }
  // Ignored outside 0..pages-1; a change re-applies the pages' gears, is reported for the
  // owner like a dispatched event, and calls onChanged.
  void SetSelectedIndex(int index);
  std::string selectedPage() const;
  void SetSelectedPage(const std::string& page);
  int pageCount() const { return static_cast<int>(pages.size()); }
  EventListener onChanged;
  GComponent* owner = nullptr;

 private:
  int selected_ = 0;
};

// Timed changes of children's properties, played as one.
class Transition {
 public:
  struct Item {
    std::string target;  // child name; "" for the component itself
    float time = 0;      // start, seconds from Play
    float duration = 0;
    std::string property;  // "x", "y", "xy", "scale", "alpha"
    glm::vec2 value{0, 0};
  };
  std::string name;
  std::vector<Item> items;
  GComponent* owner = nullptr;

  // on_complete runs once the last item's tween has landed (on the tween scheduler's step);
  // a tween killed before it lands counts as landed.
  void Play(const PlayCompleteCallback& on_complete = {});
  void Stop();
  bool playing() const { return playing_; }
  // Advances a playing transition; run by the root stage's frame step.
  void Update(float dt);
  float TotalDuration() const;

 private:
  struct Pending {
    size_t item;
    std::weak_ptr<GObject> target;
  };
  // Completes the play once every item has started and every tween of it has landed.
  void FinishIfDone();

  bool playing_ = false;
  float elapsed_ = 0;
  std::vector<bool> started_;
  std::vector<Pending> pending_;  // items whose tween has not landed yet
  std::shared_ptr<int> run_;      // one per play; gone once it ends or stops
  PlayCompleteCallback on_complete_;
};

class GComponent : public GObject {
 public:
  GComponent();
  ~GComponent() override;
  const char* Kind() const override { return "component"; }
  const GComponent* AsComponent() const override { return this; }
  // Calls f for each child in draw order (sorting order, then index), without a copy when no
  // child has a sorting order.
  template <class F>
  void ForEachInDrawOrder(F&& f) const {
    if (!has_sorting_orders_) {
      for (const auto& c : children_) f(*c);
      return;
    }
    for (GObject* c : DrawOrder()) f(*c);
  }

  // --- Children ---
  // Adds (or moves) child to the end; a child of another parent is taken from it first.
  // Returns child; null for null, itself or one of its own ancestors.
  std::shared_ptr<GObject> AddChild(const std::shared_ptr<GObject>& child);
  std::shared_ptr<GObject> AddChildAt(const std::shared_ptr<GObject>& child, int index);
  std::shared_ptr<GObject> RemoveChild(const std::shared_ptr<GObject>& child, bool dispose = false);
  std::shared_ptr<GObject> RemoveChildAt(int index, bool dispose = false);
  void RemoveChildren(bool dispose = false);
  // The first child of that name, or null.
  std::shared_ptr<GObject> GetChild(const std::string& name) const;
  // The object at a "a.b.c" path of child names, or null.
  std::shared_ptr<GObject> GetChildByPath(const std::string& path) const;
  std::shared_ptr<GObject> GetChildAt(int index) const;
  int GetChildIndex(const GObject* child) const;
  void SetChildIndex(const std::shared_ptr<GObject>& child, int index);
  int numChildren() const { return static_cast<int>(children_.size()); }
  const std::vector<std::shared_ptr<GObject>>& children() const { return children_; }

  // --- Controllers and transitions ---
  std::shared_ptr<Controller> GetController(const std::string& name) const;
  std::shared_ptr<Controller> GetControllerAt(int index) const;
  void AddController(const std::shared_ptr<Controller>& c);
  const std::vector<std::shared_ptr<Controller>>& controllers() const { return controllers_; }
  std::shared_ptr<Transition> GetTransition(const std::string& name) const;
  void AddTransition(const std::shared_ptr<Transition>& t);
  const std::vector<std::shared_ptr<Transition>>& transitions() const { return transitions_; }
  // Shows and hides the children geared to c.
  void ApplyController(const Controller& c);

  // --- Hit testing ---
  bool opaque = false;
  bool clipping = false;
  GObject* HitTest(glm::vec2 parent_point) override;
  // Content bounds in own space (own rectangle joined with the children's, a loader's content
  // included).
  void ContentBounds(glm::vec2* min, glm::vec2* max);

  // Takes the root's full size.
  void MakeFullScreen();
  // Children in draw order (sorting order, then index).
  std::vector<GObject*> DrawOrder() const;

  void Dispose() override;

 protected:
  friend class GObject;
  // A child was added, removed, moved or resized.
  virtual void OnChildrenChanged() {}
  void InvalidateBounds();

  std::vector<std::shared_ptr<GObject>> children_;
  std::vector<std::shared_ptr<Controller>> controllers_;
  std::vector<std::shared_ptr<Transition>> transitions_;
  bool bounds_valid_ = false;
  glm::vec2 bounds_min_{0, 0}, bounds_max_{0, 0};
  bool has_sorting_orders_ = false;
};

}  // namespace ui
