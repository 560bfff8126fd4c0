// UI packages: what gcpack's writer makes the reader takes; what is broken is refused with
// one line naming it.
#include "platform/ui/UIPackage.h"

#include <gtest/gtest.h>

#include "platform/ui/GList.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIConfig.h"
#include "tests/ui/support/UiFixture.h"

namespace {

using uitest::LogLines;
using uitest::MakePackage;

// The children feed the checks of the first test: markup that splits into two runs, a list that
// makes its own three rows, a bar at 50 of 200, a gear on page index 1.
const char kWindow[] = R"({
  "width": 600, "height": 400,
  "controllers": [{"name": "tab", "pages": ["a", "b"]}],
  "transitions": [{"name": "show", "items": [{"target": "list", "duration": 0.5,
                   "property": "x", "value": [50, 0]}]}],
  "children": [
    {"type": "image", "name": "bg", "src": "bg"},
    {"type": "text", "name": "caption", "text": "[color=#ff0000]Hi[/color] there", "ubb": true},
    {"type": "list", "name": "list", "x": 10, "y": 20, "width": 200, "height": 300,
     "defaultItem": "row", "numItems": 3},
    {"type": "progressbar", "name": "bar", "width": 100, "height": 10, "max": 200, "value": 50,
     "children": [{"type": "graph", "name": "bar", "width": 100, "height": 10},
                  {"type": "text", "name": "title"}]},
    {"type": "loader", "name": "icon", "url": "ui://pkg/bg"},
    {"type": "graph", "name": "only_b", "gear": {"controller": "tab", "pages": [1]}}
  ]})";
const char kRow[] =
    R"({"extension": "button", "width": 200, "height": 50, "title": "row",
        "children": [{"type": "text", "name": "title"}]})";

// MakePackage encodes the JSON and reads the bytes back, so writer and reader are checked as a
// pair; the casts prove that "type" and "extension" choose the class.
TEST(UIPackage, WrittenPackageBuildsItsComponents) {
  ASSERT_TRUE(MakePackage("pkg", {{"window", kWindow}, {"row", kRow}}, {{"bg", 32, 16}}));
  auto window = std::dynamic_pointer_cast<ui::GComponent>(ui::UIPackage::CreateObject("pkg", "window"));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->name, "window");
  EXPECT_EQ(window->packageItemUrl, "ui://pkg/window");
  EXPECT_EQ(window->width(), 600);
  EXPECT_EQ(window->numChildren(), 6);

  auto bg = std::dynamic_pointer_cast<ui::GImage>(window->GetChild("bg"));
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->width(), 32);  // from the PNG header
  EXPECT_EQ(bg->height(), 16);

  auto caption = std::dynamic_pointer_cast<ui::GTextField>(window->GetChild("caption"));
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->ShownText(), "Hi there");
  // The tag closes after "Hi", which leaves the runs "Hi" and " there"; the color is #ff0000 with
  // alpha ff as its lowest byte.
  ASSERT_EQ(caption->Runs().size(), 2u);
  EXPECT_EQ(caption->Runs()[0].color, 0xff0000ffu);

  auto list = std::dynamic_pointer_cast<ui::GList>(window->GetChild("list"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->numItems(), 3);
  auto row = std::dynamic_pointer_cast<ui::GButton>(list->GetChildAt(2));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title(), "row");
  EXPECT_EQ(row->GetTextField()->text(), "row");
  // Rows are 50 high: the third starts at 2 * 50 = 100, with no gap between rows.
  EXPECT_EQ(row->y(), 100);  // laid out in a column

  auto bar = std::dynamic_pointer_cast<ui::GProgressBar>(window->GetChild("bar"));
  ASSERT_TRUE(bar);
  // 50 of 200 is a quarter: the child "bar" shrinks from 100 to 25 wide and the child "title"
  // shows the same share as text.
  EXPECT_EQ(bar->GetChild("bar")->width(), 25);
  EXPECT_EQ(std::static_pointer_cast<ui::GTextField>(bar->GetChild("title"))->text(), "25%");

  auto icon = std::dynamic_pointer_cast<ui::GLoader>(window->GetChild("icon"));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->texture(), "ui://pkg/bg");

  // The controller shows a geared child only on its pages.
  auto only_b = window->GetChild("only_b");
  EXPECT_FALSE(only_b->IsShown());
  // The gear lists page index 1, which is "b", so the child stays hidden until this call.
  window->GetController("tab")->SetSelectedPage("b");
  EXPECT_TRUE(only_b->IsShown());
  EXPECT_TRUE(window->GetTransition("show"));
}

// The capture starts before the good package is added, so the count of three also shows that
// adding it logs nothing.
TEST(UIPackage, MissingPackageOrItemGivesNullAndOneLine) {
  LogLines log;
  ASSERT_TRUE(MakePackage("pkg", {{"row", kRow}}, {}));
  EXPECT_FALSE(ui::UIPackage::CreateObject("nope", "row"));
  EXPECT_FALSE(ui::UIPackage::CreateObject("pkg", "nope"));
  EXPECT_FALSE(ui::UIPackage::AddPackage("/no/such/package"));
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_NE(log.lines[0].find("GE_EXC [UIPackage] CreateObject: no package nope"), std::string::npos);
  EXPECT_NE(log.lines[1].find("has no item nope"), std::string::npos);
  EXPECT_NE(log.lines[2].find("/no/such/package"), std::string::npos);
}

// Damaged copies of one good encoding, then well-formed packages with wrong item content; each
// gives null and one line with name and reason.
TEST(UIPackage, CorruptBytesAreRefusedWithTheReason) {
  std::vector<uint8_t> good = ui::UIPackage::Encode(
      "p", {{ui::UIPackage::ItemType::Component, "c", R"({"width": 1})", 0, 0}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<Case> cases;
  // Cuts from the empty file to one that lacks just its last byte; wherever the bytes end, the
  // reason must be "truncated" and no other.
  for (size_t cut : {size_t(0), size_t(3), size_t(9), size_t(14), good.size() - 1})
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut), "truncated"});
  auto bad_magic = good;
  bad_magic[0] = 'X';
  cases.push_back({"magic", bad_magic, "not a UI package"});
  auto huge_count = good;
  huge_count[11] = huge_count[12] = huge_count[13] = 0xff;  // an item count beyond any package
  cases.push_back({"count", huge_count, "too many items"});
  auto trailing = good;
  trailing.push_back(0);
  cases.push_back({"trailing", trailing, "bytes after the last item"});
  // 200 brackets, none closed: the reader has to stop at its depth limit before it reaches the end
  // of the text and finds it unfinished.
  std::string deep(200, '[');
  cases.push_back({"deep", ui::UIPackage::Encode("p", {{ui::UIPackage::ItemType::Component, "c", deep, 0, 0}}),
                   "nested too deeply"});
  // Encode takes the content as it is, so in this case and the next it is the check on reading
  // that refuses the package.
  cases.push_back({"not png", ui::UIPackage::Encode("p", {{ui::UIPackage::ItemType::Image, "i", "GIF89a", 0, 0}}),
                   "not a PNG"});
  cases.push_back({"not sound", ui::UIPackage::Encode("p", {{ui::UIPackage::ItemType::Sound, "s", "RIFF", 0, 0}}),
                   "not a WAV, Ogg or FLAC"});
  for (const Case& c : cases) {
    LogLines log;
    EXPECT_FALSE(ui::UIPackage::AddPackageFromBytes(c.bytes, std::string("pkg-") + c.what)) << c.what;
    ASSERT_EQ(log.lines.size(), 1u) << c.what;
    EXPECT_NE(log.lines[0].find(std::string("pkg-") + c.what), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(c.reason), std::string::npos) << log.lines[0];
  }
}

// Component "a" has itself as a child, so building it without a stop would recurse for ever. The
// whole object is given up: the result is null, not a partly built component.
TEST(UIPackage, SelfReferenceIsCutOffAndRemovedPackagesAreGone) {
  LogLines log;
  ASSERT_TRUE(MakePackage("loop", {{"a", R"({"children": [{"src": "a"}]})"}}, {}));
  EXPECT_FALSE(ui::UIPackage::CreateObject("loop", "a"));
  EXPECT_FALSE(log.lines.empty());
  ui::UIPackage::RemovePackage("loop");
  EXPECT_FALSE(ui::UIPackage::GetByName("loop"));
}

}  // namespace
