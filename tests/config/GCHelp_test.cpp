#include "client/config/GCHelp.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "client/config/GCHiddenRule.h"
#include "tests/config/support/ConfigFixture.h"

namespace {

class GCHelpTest : public ConfigFixture {};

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
  EXPECT_TRUE(LogEntries().empty());
}

TEST_F(GCHelpTest, UnknownIdsLogAndYieldEmpty) {
  GCHelp help;
  EXPECT_EQ(help.GetString(0), "");  // an empty table
  help.RegisterStringId("a");
  help.RegisterStringId("b");
  const int32_t ids[] = {-1, 2, 3, INT32_MIN, INT32_MAX};
  for (int32_t id : ids) EXPECT_EQ(help.GetString(id), "") << id;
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
  const std::string bundle = persistent + "/ab/ui_main.ab";
  EXPECT_EQ(help.GetAssetBundleRealPath(bundle), bundle);  // not recorded: unchanged

  EXPECT_TRUE(help.AddSoftDownload(bundle, "ui_main"));
  EXPECT_EQ(help.GetAssetBundleRealPath(bundle), package + "/ui_main.bytes");
  EXPECT_TRUE(help.AddSoftDownload(bundle, "map/terrain_01"));  // replaces the earlier entry
  EXPECT_EQ(help.GetAssetBundleRealPath(bundle), package + "/map/terrain_01.bytes");

  // A name the package does not have changes nothing.
  EXPECT_FALSE(help.AddSoftDownload(bundle, "ui_battle"));
  EXPECT_FALSE(help.AddSoftDownload(persistent + "/ab/other.ab", "ui_battle"));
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
  WriteResource("client_resource_info.txt", "ui_main");
  EXPECT_TRUE(GCHelp::Instance().AddSoftDownload("ab/ui_main.ab", "ui_main"));
  EXPECT_TRUE(GCHiddenRule::Instance().HasResource("ui_main"));
  EXPECT_EQ(&GCHelp::Instance(), &GCHelp::Instance());
}

}  // namespace
