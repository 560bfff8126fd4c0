/*
 * Lays out rows or columns of pooled items, and shows a tree of nodes as an indented list of
 * cells. A plain list has one child per item, placed by LayoutItems; a virtual list keeps only the
 * items in view as children, tracked by item index in shown_, and RefreshVirtualList swaps them as
 * the scroll position, size or count changes. Items leaving the list through these paths go back
 * to the pool and come out again for other indices, so itemRenderer has to set everything that
 * differs between items. The tree rebuilds its rows from the nodes after each change, and every
 * node keeps its own cell between rebuilds.
 */
#include "platform/ui/GList.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GWidgets.h"
#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPackage.h"

namespace ui {

// --- GObjectPool ---

std::shared_ptr<GObject> GObjectPool::GetObject(const std::string& url) {
  // Reuse works only when the URL asked for equals the packageItemUrl under which ReturnObject
  // files the object. A reused object comes back as it was left.
  auto& free = pool_[url];
  if (!free.empty()) {
    auto obj = free.back();
    free.pop_back();
    return obj;
  }
  auto obj = UIPackage::CreateObjectFromURL(url);
  if (obj) ++created_;
  return obj;
}

// Takes null, so the result of a removal can be passed straight in. The object should already be
// detached from its parent.
void GObjectPool::ReturnObject(const std::shared_ptr<GObject>& obj) {
  if (!obj || obj->IsDisposed()) return;
  pool_[obj->packageItemUrl].push_back(obj);
}

// Counts the objects waiting for reuse, not those handed out.
size_t GObjectPool::count() const {
  size_t n = 0;
  for (const auto& p : pool_) n += p.second.size();
  return n;
}

// --- GList ---

GList::GList() { clipping = true; }
GList::~GList() = default;

EventListener* GList::ListenerOf(const std::string& type) {
  if (type == event::kClickItem) return &onClickItem;
  return GComponent::ListenerOf(type);
}

// A virtual list has fewer children than items, so its count is stored separately.
int GList::numItems() const { return virtual_ ? num_items_ : numChildren(); }

// Null means no URL or a failed creation, and callers must expect it: SetNumItems stops adding,
// RefreshVirtualList leaves that row out.
std::shared_ptr<GObject> GList::CreateItem(int index) {
  std::string url;
  if (itemProvider) url = itemProvider(index);
  if (url.empty()) url = defaultItem;
  if (url.empty()) {
    LogUIError("[GList] " + name + ": no item resource for index " + std::to_string(index));
    return nullptr;
  }
  return pool_.GetObject(url);
}

std::shared_ptr<GObject> GList::AddItemFromPool(const std::string& url) {
  auto obj = pool_.GetObject(url.empty() ? defaultItem : url);
  if (obj) AddChild(obj);
  return obj;
}

void GList::RemoveChildToPoolAt(int index) {
  auto obj = RemoveChildAt(index);
  pool_.ReturnObject(obj);
}

void GList::RemoveChildrenToPool() {
  while (numChildren() > 0) RemoveChildToPoolAt(numChildren() - 1);
  // The objects now belong to the pool, so no index may still point to them.
  shown_.clear();
}

void GList::SetNumItems(int n) {
  n = std::max(0, n);
  if (virtual_) {
    num_items_ = n;
    if (selected_ >= n) selected_ = -1;
    // Every shown item is filled again: the data behind the indices may have changed.
    for (auto& [index, obj] : shown_) pool_.ReturnObject(RemoveChild(obj));
    shown_.clear();
    // A smaller count can leave the offset past the end, so it is clamped again: 100 rows of 20
    // without gaps in a view of 200 scroll to 1800, but 50 rows only to 800.
    SetScrollPos(scroll_pos_);
    RefreshVirtualList();
    return;
  }
  while (numChildren() > n) RemoveChildToPoolAt(numChildren() - 1);
  while (numChildren() < n) {
    auto obj = CreateItem(numChildren());
    // Without this stop the loop would never end, as the number of children would not grow.
    if (!obj) break;
    AddChild(obj);
  }
  // Runs for items that were already there as well, and before the layout, so sizes the renderer
  // changes are taken into account.
  if (itemRenderer)
    for (int k = 0; k < numChildren(); ++k) itemRenderer(k, GetChildAt(k));
  LayoutItems();
}

// Starts empty, so SetNumItems has to be called afterwards to show anything.
void GList::SetVirtual() {
  if (virtual_) return;
  virtual_ = true;
  RemoveChildrenToPool();
  num_items_ = 0;
}

// Children of a virtual list stand in the order they were added, not in item order. With items 3
// to 6 shown, scrolling back by one removes 6 and appends 2, so child 3 is item 2.
int GList::ChildIndexToItemIndex(int child_index) const {
  if (!virtual_) return child_index;
  auto child = GetChildAt(child_index);
  for (const auto& [index, obj] : shown_)
    if (obj == child) return index;
  return -1;
}

int GList::ItemIndexToChildIndex(int item_index) const {
  if (!virtual_) return item_index;
  auto it = shown_.find(item_index);
  return it == shown_.end() ? -1 : GetChildIndex(it->second.get());
}

// An index out of range clears the selection. In a virtual list only the shown buttons are updated
// here; the others get their state when they scroll into view.
void GList::SetSelectedIndex(int index) {
  selected_ = index >= 0 && index < numItems() ? index : -1;
  for (int k = 0; k < numChildren(); ++k)
    if (auto* b = dynamic_cast<GButton*>(GetChildAt(k).get()))
      b->SetSelected(ChildIndexToItemIndex(k) == selected_);
}

// Stays 0 until RefreshVirtualList has measured an item.
float GList::ItemSize() const {
  if (item_size_ > 0) return item_size_;
  return 0;
}

float GList::ContentSize() const {
  if (virtual_) {
    float row = ItemSize() + lineGap;
    // The gap after the last row does not count: 10 rows of 30 with a gap of 5 give 10 * 35 - 5 =
    // 345.
    return num_items_ > 0 && row > 0 ? num_items_ * row - lineGap : 0;
  }
  float total = 0;
  for (int k = 0; k < numChildren(); ++k) {
    auto c = GetChildAt(k);
    total += (layout == 0 ? c->height() : c->width()) + (k > 0 ? lineGap : 0);
  }
  return total;
}

void GList::SetScrollPos(float pos) {
  // Content shorter than the view gives a limit of 0, so it cannot be scrolled.
  float limit = std::max(0.0f, ContentSize() - ViewSize());
  pos = std::clamp(pos, 0.0f, limit);
  scroll_pos_ = pos;
  if (virtual_)
    RefreshVirtualList();
  else
    LayoutItems();
}

void GList::ScrollToView(int item_index) {
  if (item_index < 0 || item_index >= numItems()) return;
  float start = 0, size = 0;
  if (virtual_) {
    start = item_index * (ItemSize() + lineGap);
    size = ItemSize();
  } else {
    for (int k = 0; k < item_index; ++k) {
      auto c = GetChildAt(k);
      start += (layout == 0 ? c->height() : c->width()) + lineGap;
    }
    auto c = GetChildAt(item_index);
    size = layout == 0 ? c->height() : c->width();
  }
  // Scrolls only as far as needed, and not at all for an item in full view. From position 0 with a
  // view of 200, an item at 420 of size 30 moves the list to 250, where it touches the far edge.
  if (start < scroll_pos_) SetScrollPos(start);
  else if (start + size > scroll_pos_ + ViewSize()) SetScrollPos(start + size - ViewSize());
}

void GList::LayoutItems() {
  if (virtual_ || laying_out_) return;
  // The flag is shared with RefreshVirtualList and turns calls that come in during a layout into
  // no-ops.
  laying_out_ = true;
  float at = -scroll_pos_;
  for (int k = 0; k < numChildren(); ++k) {
    auto c = GetChildAt(k);
    if (layout == 0) {
      // Only the scroll axis is written; the other coordinate is kept, which the tree relies on
      // for its indent.
      c->SetXY(c->x(), at);
      at += c->height() + lineGap;
    } else {
      c->SetXY(at, c->y());
      at += c->width() + lineGap;
    }
  }
  laying_out_ = false;
}

void GList::RefreshVirtualList() {
  if (!virtual_ || laying_out_) return;
  laying_out_ = true;
  // The first item fixes the row size of every item.
  if (item_size_ <= 0 && num_items_ > 0) {
    auto probe = CreateItem(0);
    if (probe) {
      // Measured before any renderer has run and then kept for good. The minimum of 1 keeps an
      // empty-looking item from giving a row size of 0.
      item_size_ = std::max(1.0f, layout == 0 ? probe->height() : probe->width());
      pool_.ReturnObject(probe);
    }
  }
  float row = ItemSize() + lineGap;
  // This empty range holds when there is nothing to show: every shown item is then removed and
  // none is created.
  int first = 0, last = -1;
  if (row > 0 && num_items_ > 0) {
    // With rows of 35, a position of 50 and a view of 200, first is floor(1.43) = 1 and last is
    // ceil(7.14) - 1 = 7. Subtracting one after rounding up leaves out a row that begins exactly
    // at the far edge.
    first = std::clamp(static_cast<int>(std::floor(scroll_pos_ / row)), 0, num_items_ - 1);
    last = std::clamp(static_cast<int>(std::ceil((scroll_pos_ + ViewSize()) / row)) - 1, first,
                      num_items_ - 1);
  }
  // Items out of range go back first, so the loop below can reuse them for the rows coming in.
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (it->first < first || it->first > last) {
      pool_.ReturnObject(RemoveChild(it->second));
      it = shown_.erase(it);
    } else {
      ++it;
    }
  }
  for (int index = first; index <= last; ++index) {
    auto& slot = shown_[index];
    bool fresh = !slot;
    if (fresh) {
      slot = CreateItem(index);
      if (!slot) {
        // The lookup above has already inserted an empty entry, which must not stay in shown_ as
        // null.
        shown_.erase(index);
        continue;
      }
      AddChild(slot);
    }
    float at = index * row - scroll_pos_;
    if (layout == 0) slot->SetXY(slot->x(), at);
    else slot->SetXY(at, slot->y());
    // Rows that stay in view are only moved. To have them filled again, SetNumItems has to be
    // called, even with the same count.
    if (fresh) {
      if (auto* b = dynamic_cast<GButton*>(slot.get())) b->SetSelected(index == selected_);
      if (itemRenderer) itemRenderer(index, slot);
    }
  }
  laying_out_ = false;
}

void GList::OnSizeChanged() {
  // A larger view uncovers more rows, while item positions in a plain list do not depend on its
  // size.
  if (virtual_) RefreshVirtualList();
}

void GList::NotifyItemClicked(GObject* item, glm::vec2 input_position) {
  int child = GetChildIndex(item);
  if (child < 0) return;
  // Keeps the item alive while selection and handlers run, as a handler may remove it from the
  // list.
  std::shared_ptr<GObject> obj = GetChildAt(child);
  int index = ChildIndexToItemIndex(child);
  // Selected before the event goes out, so handlers read the new index.
  if (dynamic_cast<GButton*>(obj.get())) SetSelectedIndex(index);
  DispatchEvent(event::kClickItem, obj, input_position);
}

void GList::Dispose() {
  if (disposed_) return;
  // The references and callbacks held by the list go first, along with whatever the callbacks
  // captured; the base call then disposes the items that are still children.
  shown_.clear();
  itemRenderer = {};
  itemProvider = {};
  onClickItem.Clear();
  pool_.Clear();
  GComponent::Dispose();
}

// --- TreeNode ---

int TreeNode::level() const {
  int n = 0;
  for (TreeNode* p = parent_; p && p->parent_; p = p->parent_) ++n;
  return n;
}

void TreeNode::SetExpanded(bool e) {
  if (!isFolder || e == expanded_) return;
  // Set before the tree is told, since its rebuild reads expanded_.
  expanded_ = e;
  if (tree_) tree_->NodeExpandChanged(*this);
}

void TreeNode::AddChild(const std::shared_ptr<TreeNode>& child) { AddChildAt(child, numChildren()); }

void TreeNode::AddChildAt(const std::shared_ptr<TreeNode>& child, int index) {
  if (!child || child.get() == this) return;
  // An ancestor is refused because a loop would make this walk and AddRows run without end.
  for (TreeNode* p = parent_; p; p = p->parent_)
    if (p == child.get()) return;
  std::shared_ptr<TreeNode> keep = child;
  if (child->parent_) child->parent_->RemoveChild(child);
  index = std::clamp(index, 0, numChildren());
  children_.insert(children_.begin() + index, child);
  child->parent_ = this;
  if (tree_) tree_->NodeAdded(*child);
}

void TreeNode::RemoveChild(const std::shared_ptr<TreeNode>& child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  std::shared_ptr<TreeNode> keep = child;
  children_.erase(it);
  if (tree_) tree_->NodeRemoved(*child);
  child->parent_ = nullptr;
}

void TreeNode::RemoveChildren() {
  while (!children_.empty()) RemoveChild(children_.back());
}

std::shared_ptr<TreeNode> TreeNode::GetChildAt(int i) const {
  if (i < 0 || i >= numChildren()) return nullptr;
  return children_[static_cast<size_t>(i)];
}

// --- GTree ---

GTree::GTree() : root_(std::make_shared<TreeNode>(true)) {
  root_->tree_ = this;
  // Written directly, because SetExpanded could start a Refresh from inside the constructor. The
  // root itself never gets a row.
  root_->expanded_ = true;
}

// Walks depth first, so the order of the children is the order of the rows. The callbacks must not
// add or remove nodes, as that would change children_ under this loop.
void GTree::AddRows(TreeNode& node) {
  for (const auto& child : node.children_) {
    // A subtree may be built before it joins a tree, so the link is passed down as rows are made;
    // nodes inside a collapsed folder are reached once it opens.
    child->tree_ = this;
    if (!child->cell_) {
      std::shared_ptr<GComponent> cell;
      if (treeNodeCreateCell) cell = treeNodeCreateCell(child);
      if (!cell) {
        // The default cell shows the node's text as its title.
        cell = std::dynamic_pointer_cast<GComponent>(pool_.GetObject(defaultItem));
        // The title is set only when the cell is first fetched; later changes of text have to be
        // shown by treeNodeRender.
        if (auto* b = dynamic_cast<GButton*>(cell.get()); b && !child->text.empty()) b->SetTitle(child->text);
      }
      if (!cell) {
        LogUIError("[GTree] " + name + ": no cell for a node");
        // Also skips the node's descendants, which get no rows either.
        continue;
      }
      child->cell_ = cell;
    }
    child->cell_->SetX(indent * static_cast<float>(child->level()));
    AddChild(child->cell_);
    if (treeNodeRender) treeNodeRender(child);
    if (child->isFolder && child->expanded_) AddRows(*child);
  }
}

void GTree::Refresh() {
  // Removed without disposal or return to the pool, because the cells stay with their nodes and
  // are added again.
  for (int k = numChildren(); k-- > 0;) RemoveChildAt(k);
  AddRows(*root_);
  LayoutItems();
}

void GTree::NodeExpandChanged(TreeNode& node) {
  // The node already holds its new state while the rows are still the old ones, so children added
  // by the handler are included in the Refresh that follows.
  if (treeNodeWillExpand) treeNodeWillExpand(node.shared_from_this(), node.expanded_);
  Refresh();
}

void GTree::NodeAdded(TreeNode& node) {
  // Needed for a node added under a collapsed folder, which AddRows does not visit.
  node.tree_ = this;
  Refresh();
}

void GTree::NodeRemoved(TreeNode& node) {
  // The node has already left its parent's children_, so the rebuild gives it no row; its cell
  // stays with it.
  Refresh();
  node.tree_ = nullptr;
}

}  // namespace ui
