/*
 * Checks GCHelp on a temporary device: the string id table, the redirection of bundle paths to
 * packaged files, the debug button, UI event reports and the platform queries. Resource texts are
 * written before the rule or helper that reads them is used. InputHubTest also copies in the boot
 * UI package and sends taps through the UI root; the effects are read back as panel text, a marker
 * file or delegate calls. The UI root and the application object are process-wide, so what a test
 * puts on them outlives its local objects.
 */
#include "client/config/GCHelp.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "client/config/GCHiddenRule.h"
#include "client/script/ScriptError.h"
#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Physics.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIConfig.h"
#include "tests/config/support/ConfigFixture.h"

namespace {

class GCHelpTest : public ConfigFixture {};

// The id handed out is the number of strings registered before it, so the repeated path gets 3
// while id 0 keeps the same text. Both ids stay valid.
TEST_F(GCHelpTest, StringIdsAreIndicesInRegistrationOrder) {
  GCHelp help;
  EXPECT_EQ(help.RegisterStringId("-ui/main_panel"), 0);
  EXPECT_EQ(help.RegisterStringId("map/grid_tree.prefab"), 1);
  EXPECT_EQ(help.RegisterStringId(""), 2);
  int32_t again = help.RegisterStringId("-ui/main_panel");
  EXPECT_EQ(again, 3);  // never deduplicated
  EXPECT_EQ(help.GetString(0), "-ui/main_panel");
  EXPECT_EQ(help.GetString(again), "-ui/main_panel");
  EXPECT_EQ(help.GetString(1), "map/grid_tree.prefab");
  EXPECT_EQ(help.GetString(2), "");
  // An empty answer alone does not prove success, since unknown ids give one too. Id 2 really
  // holds "", and the silent log tells the two apart.
  EXPECT_TRUE(LogEntries().empty());
}

TEST_F(GCHelpTest, UnknownIdsLogAndYieldEmpty) {
  GCHelp help;
  EXPECT_EQ(help.GetString(0), "");  // an empty table
  help.RegisterStringId("a");
  help.RegisterStringId("b");
  // With two strings registered the valid ids are 0 and 1, so -1 and 2 are the nearest misses on
  // either side and the extremes cover the whole int32 range.
  const int32_t ids[] = {-1, 2, 3, INT32_MIN, INT32_MAX};
  for (int32_t id : ids) EXPECT_EQ(help.GetString(id), "") << id;
  // The first line comes from the lookup in the empty table, the rest follow the order of ids.
  // LogLines is compared rather than LogEntries, so a stack frame or blank line would fail the
  // test as well.
  const std::vector<std::string> expected = {
      "GE_EXC [GCHelp::GetString] IndexOutOfRange 0",
      "GE_EXC [GCHelp::GetString] IndexOutOfRange -1",
      "GE_EXC [GCHelp::GetString] IndexOutOfRange 2",
      "GE_EXC [GCHelp::GetString] IndexOutOfRange 3",
      "GE_EXC [GCHelp::GetString] IndexOutOfRange -2147483648",
      "GE_EXC [GCHelp::GetString] IndexOutOfRange 2147483647",
  };
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(GCHelpTest, SoftDownloadsReadPackagedFiles) {
  WriteResource("client_resource_info.txt", "ui_main\nmap/terrain_01\n");
  GCHiddenRule rule;
  GCHelp help(rule);
  // The table is keyed by the full path a bundle would have on the device; the answer is the
  // package folder, the packaged name and ".bytes".
  const std::string bundle = persistent + "/ab/ui_main.ab";
  EXPECT_EQ(help.GetAssetBundleRealPath(bundle), bundle);  // not recorded: unchanged

  EXPECT_TRUE(help.AddSoftDownload(bundle, "ui_main"));
  EXPECT_EQ(help.GetAssetBundleRealPath(bundle), package + "/ui_main.bytes");
  EXPECT_TRUE(help.AddSoftDownload(bundle, "map/terrain_01"));  // replaces the earlier entry
  EXPECT_EQ(help.GetAssetBundleRealPath(bundle), package + "/map/terrain_01.bytes");

  // A name the package does not have changes nothing.
  EXPECT_FALSE(help.AddSoftDownload(bundle, "ui_battle"));
  EXPECT_FALSE(help.AddSoftDownload(persistent + "/ab/other.ab", "ui_battle"));
  // Four calls leave one entry: the second overwrote the first under the same key, and the two
  // refused ones stored nothing.
  EXPECT_EQ(help.soft_download_dict.size(), 1u);
  EXPECT_EQ(help.GetAssetBundleRealPath(bundle), package + "/map/terrain_01.bytes");
  EXPECT_EQ(help.GetAssetBundleRealPath(persistent + "/ab/other.ab"), persistent + "/ab/other.ab");
}

TEST_F(GCHelpTest, WithoutPackagedFileListNothingIsSoftDownloaded) {
  GCHiddenRule rule;
  GCHelp help(rule);
  EXPECT_FALSE(help.AddSoftDownload("ab/ui_main.ab", "ui_main"));
  EXPECT_TRUE(help.soft_download_dict.empty());
  EXPECT_EQ(help.GetAssetBundleRealPath("ab/ui_main.ab"), "ab/ui_main.ab");
}

TEST_F(GCHelpTest, InstanceUsesTheProcessBuildConfiguration) {
  // A rule reads this list only once, so it has to be in place before the shared rule is first
  // asked about a file.
  WriteResource("client_resource_info.txt", "ui_main");
  EXPECT_TRUE(GCHelp::Instance().AddSoftDownload("ab/ui_main.ab", "ui_main"));
  EXPECT_TRUE(GCHiddenRule::Instance().HasResource("ui_main"));
  EXPECT_EQ(&GCHelp::Instance(), &GCHelp::Instance());
}

}  // namespace

namespace {

// The boot panel from the built-in package, on the UI root, with the hub's debug button.
class InputHubTest : public ConfigFixture {
 protected:
  // The base SetUp comes first because it sets the resources path used here. copy_file throws when
  // the built package file is absent, which fails the test before its body runs.
  void SetUp() override {
    ConfigFixture::SetUp();
    std::filesystem::create_directories(resources + "/UI");
    std::filesystem::copy_file(std::string(GC_BINARY_DIR) + "/resources/UI/language_com.bytes",
                               resources + "/UI/language_com.bytes");
    WriteResource("client_update_info.txt", "com.qv.slg\nop\nslg_main\nupdate.example:80\n");
    WriteResource("pack.txt", "2018-10-18 09:00");
  }
  // A tap at a design point (the screen is the design size: pixels from the bottom).
  static void Tap(float x, float y) {
    // Start and end at the same point make a click. The conversion lets tests give design
    // coordinates whatever way the screen's y axis runs.
    ui::GRoot& root = ui::GRoot::inst();
    root.OnOneFingerStart(root.DesignToScreen({x, y}));
    root.OnOneFingerEnd(root.DesignToScreen({x, y}));
    root.ClearState();
  }
};

// Nine taps change nothing, the tenth creates the marker and fills the text, and the eleventh and
// twelfth each flip the state again without another ten taps.
TEST_F(InputHubTest, TenDebugClicksMakeADeveloperAndShowTheBuild) {
  GCHiddenRule rule;
  // Init creates the panel that BindDebugButton needs, so it must run first; the assertion stops
  // the test before a null panel is dereferenced.
  rule.Init();
  ASSERT_NE(rule.LanguageComponent(), nullptr);
  GCHelp help(rule);
  help.SetBuildConstants(2018101809, 2018050505);  // the second from before stamped builds
  help.BindDebugButton(rule.LanguageComponent());
  auto text = std::static_pointer_cast<ui::GTextField>(rule.LanguageComponent()->GetChild("debug_text"));
  const std::string marker = persistent + "/developer";

  for (int k = 0; k < 9; ++k) Tap(45, 45);
  EXPECT_FALSE(Exists(marker));
  EXPECT_EQ(text->text(), "");
  Tap(45, 45);
  EXPECT_TRUE(Exists(marker));
  const std::string shown = text->text();
  // Only this block is compared, so text in front of it may vary. "Is Developer: True" shows that
  // the flag is already set when the text is built.
  EXPECT_NE(shown.find("\nCSharp Version: 36\nRelease Number: 0\nGame Package: com.qv.slg\n"
                       "Game Operator: op\nGame Logic: slg_main\nClient Update: update.example:80\n"
                       "Is Developer: True\n\n打包时间: 2018-10-18 09:00\n"
                       "打包的编译时间: 2018101809\n打包的发布号: 0\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.back(), '\n');
  Tap(45, 45);  // eleventh
  EXPECT_FALSE(Exists(marker));
  EXPECT_EQ(text->text(), "");
  Tap(45, 45);  // twelfth
  EXPECT_TRUE(Exists(marker));
  EXPECT_EQ(text->text(), shown);
}

// The button is present but its text field is not, so no click handler may be attached. A null
// panel has to be accepted too.
TEST_F(InputHubTest, APanelWithoutDebugTextGetsNoButton) {
  auto panel = std::make_shared<ui::GComponent>();
  auto button = std::make_shared<ui::GButton>();
  button->name = "debug_btn";
  panel->AddChild(button);
  GCHelp help;
  help.BindDebugButton(panel);
  help.BindDebugButton(nullptr);
  EXPECT_TRUE(button->onClick.IsEmpty());
}

TEST_F(InputHubTest, UiEventPathsAndTopLevelClicks) {
  // window > list > button, on the root.
  auto window = std::make_shared<ui::GComponent>();
  window->name = "window";
  window->SetSize(400, 400);
  auto list = std::make_shared<ui::GComponent>();
  list->name = "list";
  list->SetSize(400, 400);
  auto button = std::make_shared<ui::GButton>();
  button->name = "button";
  // The button covers 100 by 100 units at its default position, so the tap at (50, 50) lands on it
  // and not on the bare list.
  button->SetSize(100, 100);
  list->AddChild(button);
  window->AddChild(list);
  ui::GRoot::inst().AddChild(window);

  GCHelp help;
  help.ConnectInput();
  std::vector<std::string> reports, windows;
  help.operate_ui_call = GCDelegate::StringStringParamDelegate::Of(
      &reports, [&](const std::string& path, const std::string& type) { reports.push_back(path + " " + type); });
  help.click_groot_child_call =
      GCDelegate::StringParamDelegate::Of(&windows, [&](const std::string& n) { windows.push_back(n); });
  EXPECT_FALSE(help.HasUIEventType("onClick"));
  help.AddUIEvent("onClick");
  // Registering the same type twice is an error for the caller, and the set still holds one entry
  // afterwards.
  EXPECT_THROW(help.AddUIEvent("onClick"), GCScriptError);
  EXPECT_EQ(help.operate_ui_event_set.size(), 1u);
  help.InitClickRoot();
  help.InitClickRoot();  // once, however often

  Tap(50, 50);
  // The path leaves out the top-level window and joins the names below it with "|".
  EXPECT_EQ(reports, std::vector<std::string>{"list|button onClick"});
  EXPECT_TRUE(windows.empty()) << "no party counted in";
  // The counter gates the window callback: the same tap reported no window at 0 and reports
  // "window" at 1.
  help.AddClickGrootCnt();
  Tap(50, 50);
  EXPECT_EQ(windows, std::vector<std::string>{"window"});

  // An event on the window itself has no path below it.
  reports.clear();
  help.OnUIEvent(window.get(), "onClick");
  EXPECT_TRUE(reports.empty());

  size_t before = LogEntries().size();
  // The first release takes the counter from 1 to 0. The second finds 0, logs one line and leaves
  // it there instead of going to -1.
  help.ReleaseClickGrootCnt();
  help.ReleaseClickGrootCnt();
  EXPECT_EQ(help.click_groot_child_cnt, 0);
  std::vector<std::string> entries = LogEntries();
  ASSERT_EQ(entries.size(), before + 1);
  EXPECT_EQ(entries.back(), "GCHelp:ReleaseClickGrootCnt this.click_groot_child_cnt <= 0");
  window->Dispose();
  // These hooks are global while the helper and the lists are locals, so they are cleared before
  // the locals go away.
  ui::UIConfig::on_event = nullptr;
  ui::UIConfig::has_event_type = nullptr;
}

TEST_F(InputHubTest, PlatformQuestions) {
  GCHelp help;
  EXPECT_TRUE(help.IsAndroid());
  EXPECT_FALSE(help.IsiOS());
  // Local and mobile are not opposites: without any connection both answers are false.
  struct Case {
    engine::NetworkReachability reach;
    bool local, mobile;
  } cases[] = {{engine::NetworkReachability::ReachableViaLocalAreaNetwork, true, false},
               {engine::NetworkReachability::ReachableViaCarrierDataNetwork, false, true},
               {engine::NetworkReachability::NotReachable, false, false}};
  for (const Case& c : cases) {
    engine::Application::Instance().internet_reachability = c.reach;
    EXPECT_EQ(help.IsLocalNetwork(), c.local);
    EXPECT_EQ(help.IsMobileNetwork(), c.mobile);
  }
  // Both boxes lie on the +z ray, at 5 and 9, and the nearer one is returned. The opposite ray
  // meets neither and gives null.
  auto near = engine::GameObject::Create("near");
  near->transform().SetPosition({0, 0, 5});
  near->AddComponent<engine::BoxCollider>();
  auto far = engine::GameObject::Create("far");
  far->transform().SetPosition({0, 0, 9});
  far->AddComponent<engine::BoxCollider>();
  EXPECT_EQ(help.RaycastSceneObject(engine::Ray({0, 0, 0}, {0, 0, 1})), near);
  EXPECT_EQ(help.RaycastSceneObject(engine::Ray({0, 0, 0}, {0, 0, -1})), nullptr);
}

}  // namespace
