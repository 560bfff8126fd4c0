// Lists and tree views.
//
// A list lays its items out in a column (or a row) with lineGap between them and scrolls
// them by scrollPos. Items come from the list's default item url, or per index from
// itemProvider; itemRenderer fills each one. A virtual list creates only the items that are
// in view (at most the rows that fit plus one) and reuses them as it scrolls; numItems is then
// the length of the data, not the number of children.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/GComponent.h"

namespace ui {

// Objects by url, for reuse.
class GObjectPool {
 public:
  std::shared_ptr<GObject> GetObject(const std::string& url);
  void ReturnObject(const std::shared_ptr<GObject>& obj);
  size_t count() const;
  // Objects this pool ever had to create.
  int64_t created() const { return created_; }
  void Clear() { pool_.clear(); }

 private:
  std::unordered_map<std::string, std::vector<std::shared_ptr<GObject>>> pool_;
  int64_t created_ = 0;
};

class GList : public GComponent {
 public:
  GList();
  ~GList() override;
  const char* Kind() const override { return "list"; }

  std::string defaultItem;
  // 0 a column (top to bottom), 1 a row (left to right).
  int layout = 0;
  float lineGap = 0;
  ListItemRenderer itemRenderer;
  ListItemProvider itemProvider;
  EventListener onClickItem;
  EventListener* ListenerOf(const std::string& type) override;

  int numItems() const;
  void SetNumItems(int n);
  std::shared_ptr<GObject> AddItemFromPool(const std::string& url = "");
  void RemoveChildToPoolAt(int index);
  void RemoveChildrenToPool();
  GObjectPool& itemPool() { return pool_; }

  void SetVirtual();
  bool isVirtual() const { return virtual_; }
  // The data index shown by a child index (the same for a list that is not virtual).
  int ChildIndexToItemIndex(int child_index) const;
  int ItemIndexToChildIndex(int item_index) const;

  int selectedIndex() const { return selected_; }
  void SetSelectedIndex(int index);

  // Scrolling, along the layout's axis.
  float scrollPos() const { return scroll_pos_; }
  void SetScrollPos(float pos);
  float ContentSize() const;
  float ViewSize() const { return layout == 0 ? height_ : width_; }
  void ScrollToView(int item_index);
  void RefreshVirtualList();

  // Lets the list tell the root stage that a touch on one of its items is a click on it.
  void NotifyItemClicked(GObject* item, glm::vec2 input_position);

  void Dispose() override;

 protected:
  void OnSizeChanged() override;
  void LayoutItems();
  std::shared_ptr<GObject> CreateItem(int index);
  float ItemSize() const;

  GObjectPool pool_;
  bool virtual_ = false;
  int num_items_ = 0;
  int selected_ = -1;
  float scroll_pos_ = 0;
  float item_size_ = -1;
  // Virtual lists: the item shown for each data index in view.
  std::map<int, std::shared_ptr<GObject>> shown_;
  bool laying_out_ = false;
};

// A tree node: a folder with children, or a leaf. Its cell is the list item that shows it.
class TreeNode : public std::enable_shared_from_this<TreeNode> {
 public:
  explicit TreeNode(bool is_folder = false) : isFolder(is_folder) {}
  bool isFolder;
  std::string text;
  std::string icon;
  std::shared_ptr<void> user_data;
  TreeNode* parent() const { return parent_; }
  std::shared_ptr<GComponent> cell() const { return cell_; }
  bool expanded() const { return expanded_; }
  void SetExpanded(bool e);
  int level() const;
  void AddChild(const std::shared_ptr<TreeNode>& child);
  void AddChildAt(const std::shared_ptr<TreeNode>& child, int index);
  void RemoveChild(const std::shared_ptr<TreeNode>& child);
  void RemoveChildren();
  int numChildren() const { return static_cast<int>(children_.size()); }
  std::shared_ptr<TreeNode> GetChildAt(int i) const;
  const std::vector<std::shared_ptr<TreeNode>>& children() const { return children_; }

 private:
  friend class GTree;
  TreeNode* parent_ = nullptr;
  class GTree* tree_ = nullptr;
  std::vector<std::shared_ptr<TreeNode>> children_;
  std::shared_ptr<GComponent> cell_;
  bool expanded_ = false;
};

// A list whose rows are the visible nodes of a tree, indented by level.
class GTree : public GList {
 public:
  GTree();
  const char* Kind() const override { return "tree"; }
  std::shared_ptr<TreeNode> rootNode() const { return root_; }
  float indent = 30;
  TreeNodeCreateCellDelegate treeNodeCreateCell;
  TreeNodeRenderDelegate treeNodeRender;
  TreeNodeWillExpandDelegate treeNodeWillExpand;
  // Rebuilds the rows from the tree.
  void Refresh();
  // Called when a node changes: expansion asks treeNodeWillExpand first.
  void NodeExpandChanged(TreeNode& node);
  void NodeAdded(TreeNode& node);
  void NodeRemoved(TreeNode& node);

 private:
  void AddRows(TreeNode& node);
  std::shared_ptr<TreeNode> root_;
};

}  // namespace ui
