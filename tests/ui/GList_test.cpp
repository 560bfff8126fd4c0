// Virtual lists create only what is in view; trees show the expanded nodes.
#include "platform/ui/GList.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/ui/GWidgets.h"
#include "tests/ui/support/UiFixture.h"

namespace {

// Both resources are 300 by 75 buttons, but only this one has a title child.
const char kRow[] = R"({"extension": "button", "width": 300, "height": 75,
                         "children": [{"type": "text", "name": "title"}]})";
const char kWide[] = R"({"extension": "button", "width": 300, "height": 75})";

TEST(GList, VirtualListOfTenThousandCreatesOnlyWhatFits) {
  ASSERT_TRUE(uitest::MakePackage("pkg", {{"row", kRow}, {"wide", kWide}}, {}));
  auto list = std::make_shared<ui::GList>();
  list->SetSize(300, 750);  // ten rows fit
  list->defaultItem = "ui://pkg/row";
  list->SetVirtual();
  std::set<int> rendered;
  list->itemRenderer = ui::ListItemRenderer([&](int index, std::shared_ptr<ui::GObject> item) {
    rendered.insert(index);
    // The unchecked cast holds because both resources use the button extension.
    std::static_pointer_cast<ui::GButton>(item)->SetTitle(std::to_string(index));
  });
  // Odd indices name the second resource, so neighbouring rows alternate between two kinds.
  list->itemProvider = ui::ListItemProvider(
      [](int index) { return index % 2 ? std::string("ui://pkg/wide") : std::string(); });
  list->SetNumItems(10000);
  EXPECT_EQ(list->numItems(), 10000);
  EXPECT_EQ(list->numChildren(), 10);

  int most = 0;
  // Each step is 787.5, ten and a half rows, so every other stop cuts a row at both edges: at
  // 787.5 the view runs to 1537.5 and touches rows 10 to 20, eleven in all.
  for (float pos = 0; pos < 10000 * 75; pos += 750 + 37.5f) {
    list->SetScrollPos(pos);
    most = std::max(most, list->numChildren());
  }
  EXPECT_LE(most, 11);
  // Two kinds of items, each at most one screen plus a row.
  EXPECT_LE(list->itemPool().created(), 22);
  EXPECT_EQ(list->ChildIndexToItemIndex(0) >= 0, true);
  // The child showing an index carries its title.
  list->SetScrollPos(75 * 5000);
  // Row 5000 sits at the top of the view, so 5001 is one row down; y counts from the view's edge,
  // not from the start of the content.
  int child = list->ItemIndexToChildIndex(5001);
  ASSERT_GE(child, 0);
  EXPECT_EQ(list->GetChildAt(child)->y(), 75);
  EXPECT_EQ(std::static_pointer_cast<ui::GButton>(list->GetChildAt(child))->title(), "5001");
  // Row 9999 starts at 749925, which only the loop's last stop, 749700, brings into view.
  EXPECT_TRUE(rendered.count(9999));
}

TEST(GTree, ExpandingAFolderAsksFirstThenShowsItsChildren) {
  ASSERT_TRUE(uitest::MakePackage("pkg", {{"row", kRow}}, {}));
  auto tree = std::make_shared<ui::GTree>();
  tree->SetSize(300, 750);
  tree->defaultItem = "ui://pkg/row";
  std::vector<std::string> trace;
  tree->treeNodeWillExpand = ui::TreeNodeWillExpandDelegate(
      [&](std::shared_ptr<ui::TreeNode> n, bool e) { trace.push_back(n->text + (e ? " opens" : " closes")); });
  tree->treeNodeRender = ui::TreeNodeRenderDelegate(
      [&](std::shared_ptr<ui::TreeNode> n) { trace.push_back("render " + n->text); });
  auto folder = std::make_shared<ui::TreeNode>(true);
  folder->text = "folder";
  auto leaf = std::make_shared<ui::TreeNode>();
  leaf->text = "leaf";
  folder->AddChild(leaf);
  tree->rootNode()->AddChild(folder);
  // A new folder starts collapsed, so its leaf has no row yet.
  EXPECT_EQ(tree->numChildren(), 1);
  // Drops whatever adding the nodes recorded, leaving only the expansion's calls.
  trace.clear();
  folder->SetExpanded(true);
  EXPECT_EQ(tree->numChildren(), 2);
  EXPECT_EQ(trace, (std::vector<std::string>{"folder opens", "render folder", "render leaf"}));
  // One level below the folder means one indent to the right.
  EXPECT_EQ(leaf->cell()->x(), tree->indent);
  EXPECT_EQ(leaf->cell()->y(), 75);
  // The render delegate only records, so the tree itself put the node's text in the title.
  EXPECT_EQ(std::static_pointer_cast<ui::GButton>(leaf->cell())->title(), "leaf");
  folder->SetExpanded(false);
  EXPECT_EQ(tree->numChildren(), 1);
}

}  // namespace
