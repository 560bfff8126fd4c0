// The toolkit's callback types. Each kind is a distinct type, so that the script bridge can
// tell which dispatcher serves it, even where two kinds share a parameter list.
//
// A callback is one callable with an identity (so that a listener list can remove "the same"
// callable again) and an optional owner that keeps what the callable needs alive - a script
// dispatcher, released when the last copy of the callback goes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace ui {

class EventContext;
class GObject;
class GComponent;
class TreeNode;

template <class Tag, class R, class... A>
class Callback {
 public:
  using Function = std::function<R(A...)>;
  Callback() = default;
  // A native callable; its identity is tag (any address the caller keeps to remove it).
  Callback(Function f, const void* tag = nullptr) : fn_(std::move(f)), target_(tag) {}
  template <class F, class = std::enable_if_t<std::is_invocable_r_v<R, F&, A...> &&
                                              !std::is_same_v<std::decay_t<F>, Callback> &&
                                              !std::is_same_v<std::decay_t<F>, Function>>>
  Callback(F f) : fn_(std::move(f)) {}
  Callback(Function f, const void* target, const void* method, std::shared_ptr<void> owner)
      : fn_(std::move(f)), target_(target), method_(method), owner_(std::move(owner)) {}

  explicit operator bool() const { return static_cast<bool>(fn_); }
  R operator()(A... a) const { return fn_(std::forward<A>(a)...); }
  bool SameAs(const Callback& o) const {
    return target_ != nullptr && target_ == o.target_ && method_ == o.method_;
  }
  const std::shared_ptr<void>& owner() const { return owner_; }

 private:
  Function fn_;
  const void* target_ = nullptr;
  const void* method_ = nullptr;
  std::shared_ptr<void> owner_;
};

struct EventCallback0Tag {};
struct EventCallback1Tag {};
struct ListItemRendererTag {};
struct ListItemProviderTag {};
struct TreeNodeCreateCellTag {};
struct TreeNodeRenderTag {};
struct TreeNodeWillExpandTag {};
struct PlayCompleteTag {};

// An event listener without argument.
using EventCallback0 = Callback<EventCallback0Tag, void>;
// An event listener with the event's context.
using EventCallback1 = Callback<EventCallback1Tag, void, std::shared_ptr<EventContext>>;
// Fills the list's item at index.
using ListItemRenderer = Callback<ListItemRendererTag, void, int, std::shared_ptr<GObject>>;
// The url of the item resource for index ("" for the list's default item).
using ListItemProvider = Callback<ListItemProviderTag, std::string, int>;
// Makes the cell of a tree node (null for the tree's default cell).
using TreeNodeCreateCellDelegate =
    Callback<TreeNodeCreateCellTag, std::shared_ptr<GComponent>, std::shared_ptr<TreeNode>>;
using TreeNodeRenderDelegate = Callback<TreeNodeRenderTag, void, std::shared_ptr<TreeNode>>;
using TreeNodeWillExpandDelegate =
    Callback<TreeNodeWillExpandTag, void, std::shared_ptr<TreeNode>, bool>;
using PlayCompleteCallback = Callback<PlayCompleteTag, void>;

}  // namespace ui
