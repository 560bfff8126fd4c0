// The toolkit's base object and its events.
//
// Every UI object has a name, a place in its parent (position of its top-left corner, size,
// a pivot as fractions of the size about which it scales and rotates), alpha, visibility,
// touchability, a sorting order among its siblings and two 64-bit values the client keeps for
// coded items. Coordinates are design pixels, origin top-left, y down.
//
// Events: each object has one listener list per event type. BubbleEvent calls the target's
// listeners, then those of the object it is shown in (its parent, or the loader showing it),
// up to the root, unless a listener stops the propagation; DispatchEvent calls the target's
// only. Every event dispatched is reported once, for its
// target, to the reporter the client installs (UIConfig.h).
//
// Objects are shared; a parent owns its children. After Dispose an object has no parent, no
// children and no listeners, and IsDisposed() is true. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec2.hpp>

#include "platform/ui/UICallback.h"

namespace ui {

class GComponent;
class GRoot;

namespace event {
inline const std::string kClick = "onClick";
inline const std::string kTouchBegin = "onTouchBegin";
inline const std::string kTouchMove = "onTouchMove";
inline const std::string kTouchEnd = "onTouchEnd";
inline const std::string kRollOver = "onRollOver";
inline const std::string kRollOut = "onRollOut";
inline const std::string kChanged = "onChanged";
inline const std::string kClickItem = "onClickItem";
}  // namespace event

class EventContext {
 public:
  // The object whose listeners run now; changes as the event bubbles.
  std::shared_ptr<GObject> sender;
  // The object the event happened on.
  std::shared_ptr<GObject> initiator;
  std::string type;
  // Event data: the clicked item of onClickItem; empty otherwise.
  std::shared_ptr<GObject> data;
  // Input position in design pixels (the root's coordinates).
  glm::vec2 inputPosition{0, 0};
  void StopPropagation() { stopped_ = true; }
  bool IsPropagationStopped() const { return stopped_; }

 private:
  bool stopped_ = false;
};

// One event type's listeners of one object, called in the order added.
class EventListener {
 public:
  void Add(const EventCallback1& cb) { items_.push_back({cb, {}}); }
  void Add0(const EventCallback0& cb) { items_.push_back({{}, cb}); }
  // Removes the last listener equal to cb.
  void Remove(const EventCallback1& cb);
  void Remove0(const EventCallback0& cb);
  // Replaces every listener.
  void Set(const EventCallback1& cb);
  void Set0(const EventCallback0& cb);
  void Clear() { items_.clear(); }
  bool IsEmpty() const { return items_.empty(); }
  size_t Count() const { return items_.size(); }
  // Calls every listener on a copy of the list, so a listener may change it.
  void Call(const std::shared_ptr<EventContext>& context) const;

 private:
  struct Item {
    EventCallback1 one;
    EventCallback0 none;
  };
  std::vector<Item> items_;
};

class GObject : public std::enable_shared_from_this<GObject> {
 public:
  GObject();
  virtual ~GObject();
  GObject(const GObject&) = delete;
  GObject& operator=(const GObject&) = delete;

  // --- Identity and place ---
  std::string name;
  // The package and item it was made from ("" when built in code).
  std::string packageItemUrl;
  GComponent* parent() const { return parent_; }
  std::shared_ptr<GComponent> Parent() const;
  void RemoveFromParent();
  // The object this one is shown in: its parent, or for a loader's content (which has no
  // parent) the loader. Events bubble along this chain, and whoever asks which window an
  // object lies in follows it; coordinates keep to the parent chain.
  GObject* shownIn() const;

  float x() const { return x_; }
  float y() const { return y_; }
  void SetX(float v) { SetXY(v, y_); }
  void SetY(float v) { SetXY(x_, v); }
  void SetXY(float x, float y);
  float width() const { return width_; }
  float height() const { return height_; }
  void SetSize(float w, float h);
  void SetWidth(float w) { SetSize(w, height_); }
  void SetHeight(float h) { SetSize(width_, h); }
  glm::vec2 pivot() const { return pivot_; }
  void SetPivot(float px, float py);
  float scaleX() const { return scale_.x; }
  float scaleY() const { return scale_.y; }
  void SetScale(float sx, float sy);
  float rotation() const { return rotation_; }
  void SetRotation(float degrees);
  // Turn about the vertical axis through the pivot, in degrees: drawn and hit-tested as the
  // object's width narrowed by |cos| (a flat card seen edge-on at 90). Skew is kept for the
  // scripts; the drawing does not shear. Perspective marks objects drawn with depth.
  float rotationY() const { return rotation_y_; }
  void SetRotationY(float degrees);
  glm::vec2 skew{0, 0};
  bool perspective = false;
  float alpha = 1;
  bool visible() const { return visible_; }
  void SetVisible(bool v);
  bool touchable() const { return touchable_; }
  void SetTouchable(bool v) { touchable_ = v; }
  bool grayed = false;
  int sortingOrder() const { return sorting_order_; }
  void SetSortingOrder(int order);
  // Sorting layer id the object is drawn in inside a UI panel; 0: the panel's own layer.
  // Leaves take UIConfig's default of their kind when they are built.
  int sortingLayerID = 0;

  // Two values the client keeps with the object for coded items (a panel id and a code).
  int64_t coding_panel_id = 0;
  int64_t coding_code = 0;
  // Native data of the owner's choosing.
  std::shared_ptr<void> user_data;
  // Shown only on these pages of the parent's controller of that name (none: always).
  std::string gear_controller;
  std::vector<int> gear_pages;
  // Visible and not hidden by its controller page.
  bool IsShown() const { return visible_ && !gear_hidden_; }

  // --- Coordinates ---
  // A point of the parent's space in this object's own space, and back.
  glm::vec2 ParentToLocal(glm::vec2 p) const;
  glm::vec2 LocalToParent(glm::vec2 p) const;
  // Between this object's space and the global one: the stage root's, or for a chain that
  // does not reach the stage (a panel's component, a loader's content), the space its top
  // object is placed in (that object's own position, scale and rotation count).
  glm::vec2 GlobalToLocal(glm::vec2 p) const;
  glm::vec2 LocalToGlobal(glm::vec2 p) const;
  // The object that hit-testing a point of the parent's space finds in this object, or
  // null. Invisible and untouchable objects find nothing.
  virtual GObject* HitTest(glm::vec2 parent_point);
  // This object's rectangle in its parent's space, as an axis-aligned box.
  void BoundsInParent(glm::vec2* min, glm::vec2* max) const;

  // --- Events ---
  EventListener onClick, onTouchBegin, onTouchMove, onTouchEnd, onRollOver, onRollOut, onChanged;
  // The listeners of a type; null for a type the object has none for.
  virtual EventListener* ListenerOf(const std::string& type);
  // Calls this object's listeners of type; true when the propagation was stopped.
  bool DispatchEvent(const std::string& type, std::shared_ptr<GObject> data = nullptr,
                     glm::vec2 input_position = {0, 0});
  // Calls the listeners of this object and each parent in turn.
  bool BubbleEvent(const std::string& type, std::shared_ptr<GObject> data = nullptr,
                   glm::vec2 input_position = {0, 0});

  // --- Tweens (the root's scheduler; the toolkit's default ease) ---
  void TweenMove(glm::vec2 end, float duration);
  void TweenMoveX(float end, float duration);
  void TweenMoveY(float end, float duration);
  void TweenScale(glm::vec2 end, float duration);
  void TweenFade(float end, float duration);

  // --- Life ---
  virtual void Dispose();
  bool IsDisposed() const { return disposed_; }
  // Kind name for dumps and messages ("component", "button", "text", ...).
  virtual const char* Kind() const { return "object"; }
  // This object as a component, or null: cheaper than a cast on paths that visit every object.
  virtual const GComponent* AsComponent() const { return nullptr; }

  // Live objects of all kinds, for checks that count what a screen creates.
  static int64_t LiveCount();

 protected:
  friend class GComponent;
  friend class GLoader;
  // Called after the position or size changed (components re-lay out their content).
  virtual void OnSizeChanged() {}
  // Marks the cached content bounds of every ancestor stale.
  void InvalidateParentBounds();
  // The horizontal factor of the turn about the vertical axis.
  float YTurn() const;
  // The stage root: the global space itself.
  bool IsTopOfSpace() const;

  GComponent* parent_ = nullptr;
  // The loader whose content this is, while it is; set and cleared by that loader only.
  GObject* loader_ = nullptr;
  float x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  glm::vec2 pivot_{0, 0};
  glm::vec2 scale_{1, 1};
  float rotation_ = 0;
  float rotation_y_ = 0;
  bool visible_ = true;
  bool gear_hidden_ = false;
  bool touchable_ = true;
  int sorting_order_ = 0;
  bool disposed_ = false;
};

}  // namespace ui
