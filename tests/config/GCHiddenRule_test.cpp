/*
 * Checks how GCHiddenRule turns built-in resource texts and two small files in the persistent
 * folder into settings, and how it drives the boot panel. The update info is read, and one summary
 * line logged, when a rule is constructed, so tests write the resource first and then build the
 * rule. A second rule over the same folder stands for a restart: it shares the files but none of
 * the remembered state. Failures are provoked by putting non-empty folders where files should go,
 * and are then seen as log lines, exceptions or unchanged files.
 */
#include "client/config/GCHiddenRule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/config/OSWrapper.h"
#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "platform/engine/Application.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIPackage.h"
#include "tests/config/support/ConfigFixture.h"

namespace fs = std::filesystem;

namespace {

// Names the two files a rule keeps on the device: the developer marker, which counts by merely
// existing, and the join step, stored as decimal text.
class GCHiddenRuleTest : public ConfigFixture {
 protected:
  std::string DeveloperFile() const { return persistent + "/developer"; }
  std::string JoinStepFile() const { return persistent + "/join_step"; }
};

// Fields are taken only when the text has at least four lines; with three, even the lines present
// are dropped. A build counts as a development build exactly when the operator field is empty,
// whether that line is blank or the fields were never filled.
TEST_F(GCHiddenRuleTest, UpdateInfoLinesBecomeTheFourFields) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: the resource is missing
    std::vector<std::string> fields;  // package, operator, logic, host:port
    bool develop;
  };
  const std::vector<Case> cases = {
      {"lf", std::string("com.qv.slg\nop_cn\nslg_main\nupdate.example:8080\nkey v"),
       {"com.qv.slg", "op_cn", "slg_main", "update.example:8080"}, false},
      {"crlf", std::string("com.qv.slg\r\nop_cn\r\nslg_main\r\nupdate.example:8080\r\nkey v\r\n"),
       {"com.qv.slg", "op_cn", "slg_main", "update.example:8080"}, false},
      {"exactly four", std::string("p\no\nl\nh:1"), {"p", "o", "l", "h:1"}, false},
      {"development build", std::string("p\n\nl\nh:1\n"), {"p", "", "l", "h:1"}, true},
      {"three lines", std::string("p\no\nl"), {"", "", "", ""}, true},
      // A trailing LF ends a last, empty line: the host:port line is that empty line.
      {"three lines and LF", std::string("p\no\nl\n"), {"p", "o", "l", ""}, false},
      {"empty", std::string(""), {"", "", "", ""}, true},
      {"missing", std::nullopt, {"", "", "", ""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text)
      WriteResource("client_update_info.txt", *c.text);
    else
      RemoveResource("client_update_info.txt");
    // The resource is read at construction, so each case needs a new rule after the file has been
    // changed.
    GCHiddenRule rule;
    EXPECT_EQ(rule.GetGamePackageDefnieInResource(), c.fields[0]);
    EXPECT_EQ(rule.GetGameOperatorDefineInResource(), c.fields[1]);
    EXPECT_EQ(rule.GetGameLogicDefineInResource(), c.fields[2]);
    EXPECT_EQ(rule.GetClientUpdateHostPortDefineInResource(), c.fields[3]);
    EXPECT_EQ(rule.IsDevelop(), c.develop);
    // The log grows through all the cases, so only its last line belongs to the current rule. The
    // assertion keeps back() from being called on an empty list.
    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(LogLines().back(), "资源中的信息<" + c.fields[0] + "|" + c.fields[1] + "|" +
                                     c.fields[2] + "|" + c.fields[3] + ">");
  }
}

TEST_F(GCHiddenRuleTest, CrLfAndLfConfigurationsDefineTheSameValues) {
  // A key and its value need no space between them: "join_step_uri/stat/join" gives "/stat/join"
  // for the key "join_step_uri".
  const std::string lines[] = {"pkg", "op", "logic", "host:1", "interface_host_port 10.0.0.1:80",
                               "join_step_uri/stat/join", "bad_networkzhCN 网络不好"};
  std::string lf, crlf;
  for (const std::string& line : lines) {
    lf += line + "\n";
    crlf += line + "\r\n";
  }
  WriteResource("client_update_info.txt", lf);
  GCHiddenRule with_lf;
  WriteResource("client_update_info.txt", crlf);
  GCHiddenRule with_crlf;
  EXPECT_EQ(with_lf.define_in_resource, with_crlf.define_in_resource);
  for (const char* key : {"interface_host_port", "join_step_uri", "bad_networkzhCN", "absent"})
    EXPECT_EQ(with_lf.GetStringDefineInResource(key), with_crlf.GetStringDefineInResource(key))
        << key;
  // Equal results could still be equally wrong, for example if both lookups returned the key, so
  // one value is checked in full. A CR left at the end would show here.
  EXPECT_EQ(with_crlf.GetStringDefineInResource("interface_host_port"), "10.0.0.1:80");
}

// A line matches when it begins with the key. The value is the rest of the line less one leading
// space, so "two_spaces  value" keeps its second space and a tab is not removed. The first match
// wins, and without a match the key itself is returned, which differs from the empty value of
// "bare_key".
TEST_F(GCHiddenRuleTest, KeyLookupTakesTheFirstLineBeginningWithTheKey) {
  WriteResource("client_update_info.txt",
                "pkg\nop\nlogic\nhost:1\n"
                "interface_host_port 10.0.0.1:8080\n"
                "join_step_uri/stat/join_step\n"
                "two_spaces  value\n"
                "bare_key\n"
                "bad_networkzhCN 网络连接失败\n"
                "dup first\n"
                "dup second\n"
                "tab\tvalue\n");
  GCHiddenRule rule;
  struct Case {
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"interface_host_port", "10.0.0.1:8080"},
      {"join_step_uri", "/stat/join_step"},
      {"two_spaces", " value"},
      {"bare_key", ""},
      // The longer key's line begins with the shorter key: its letters come with the value.
      {"bad_network", "zhCN 网络连接失败"},
      {"bad_networkzh", "CN 网络连接失败"},
      {"bad_networkzhCN", "网络连接失败"},
      {"dup", "first"},
      {"tab", "\tvalue"},
      {"pk", "g"},  // the first four lines take part too
      {"host", ":1"},
      {"absent_key", "absent_key"},
      {"bare_key_longer", "bare_key_longer"},  // longer than the line: no match
      {"INTERFACE_HOST_PORT", "INTERFACE_HOST_PORT"},  // ordinal, case-sensitive
  };
  for (const Case& c : cases) EXPECT_EQ(rule.GetStringDefineInResource(c.key), c.value) << c.key;
}

TEST_F(GCHiddenRuleTest, WithoutTheResourceEveryLookupReturnsItsKey) {
  GCHiddenRule rule;
  EXPECT_TRUE(rule.define_in_resource.empty());
  // With no lines at all nothing can match, so even the empty key simply comes back as itself.
  for (const char* key : {"interface_host_port", "join_step_uri", "bad_network", ""})
    EXPECT_EQ(rule.GetStringDefineInResource(key), key);
}

// This list is split at LF only and keeps a CR as part of the name, unlike the update info. Names
// match whole: neither the prefix "ui" nor "ui_main.bytes" is found.
TEST_F(GCHiddenRuleTest, PackagedFileListIsReadOnceAndTakenAsItIs) {
  WriteResource("client_resource_info.txt", "ui_main\nmap/terrain_01\nwin_line\r\nlast");
  GCHiddenRule rule;
  struct Case {
    const char* name;
    bool present;
  };
  const Case cases[] = {{"ui_main", true},       {"map/terrain_01", true}, {"last", true},
                        {"win_line\r", true},    {"win_line", false},      {"ui_main.bytes", false},
                        {"ui", false}};
  for (const Case& c : cases) EXPECT_EQ(rule.HasResource(c.name), c.present) << c.name;
  // The names are held in memory after the first query, so a rewritten list is not seen by this
  // rule.
  WriteResource("client_resource_info.txt", "added_later\n");
  EXPECT_FALSE(rule.HasResource("added_later"));
  EXPECT_TRUE(rule.HasResource("ui_main"));
}

TEST_F(GCHiddenRuleTest, MissingPackagedFileListMeansNoPackagedFiles) {
  GCHiddenRule rule;
  EXPECT_FALSE(rule.HasResource("ui_main"));
  EXPECT_TRUE(rule.resource_set.empty());
}

// One rule sees first the missing resource and then the new text, so an empty answer is not
// remembered. The trailing LF is kept as well.
TEST_F(GCHiddenRuleTest, PackTimeIsTheWholeResource) {
  GCHiddenRule rule;
  EXPECT_EQ(rule.GetPackTime(), "");
  WriteResource("pack", "2018-10-18 09:30\n");
  EXPECT_EQ(rule.GetPackTime(), "2018-10-18 09:30\n");
}

// The tool port follows directly on the base port, and both machine info paths contain the game
// key; only the Windows one lies below "/Web".
TEST_F(GCHiddenRuleTest, IdentityAndPorts) {
  GCHiddenRule rule;
  EXPECT_EQ(rule.GameID(), 11);
  EXPECT_EQ(rule.GameKey(), "qv11");
  EXPECT_EQ(rule.GameName(), "SLG项目");
  EXPECT_EQ(rule.GetBasePort(), 11000);
  EXPECT_EQ(rule.GetIOToolPort(), 11001);
  EXPECT_EQ(rule.GetClientIndex(), 0);
  EXPECT_EQ(rule.GetOperatingSystem(), "Android");
  EXPECT_EQ(rule.GetWindowsMachineInfoURL(), "/Web/qv11_machine_info.bin");
  EXPECT_EQ(rule.GetLinuxMachineInfoURL(), "/qv11_machine_info.bin");
}

TEST_F(GCHiddenRuleTest, MachineInfoServersAreSettings) {
  {
    // A missing setting yields an empty string here, whereas a plain key lookup would hand back
    // the key name.
    GCHiddenRule rule;
    EXPECT_EQ(rule.GetWindowsMachineInfoHostPort(), "");
    EXPECT_EQ(rule.GetLinuxMachineInfoHostPort(), "");
  }
  WriteResource("client_update_info.txt",
                "pkg\n\nlogic\nhost:1\n"
                "windows_machine_info_host_port 192.168.1.20:8000\n"
                "linux_machine_info_host_port dev.example.org:9000\n");
  GCHiddenRule rule;
  EXPECT_EQ(rule.GetWindowsMachineInfoHostPort(), "192.168.1.20:8000");
  EXPECT_EQ(rule.GetLinuxMachineInfoHostPort(), "dev.example.org:9000");
  // The getter answers from this public field and not from the resource text, so an assignment
  // after construction takes effect at once.
  rule.linux_machine_info_host_port = "127.0.0.1:9001";  // as the host program does
  EXPECT_EQ(rule.GetLinuxMachineInfoHostPort(), "127.0.0.1:9001");
}

TEST_F(GCHiddenRuleTest, DeveloperFlagFollowsTheMarkerFile) {
  {
    GCHiddenRule rule;
    EXPECT_FALSE(rule.IsDeveloper());
    // The answer is remembered after the first question: 2 is a known "no", while 0 means that the
    // file has to be looked at again.
    EXPECT_EQ(rule.developer_flag, 2);
    rule.SetDeveloper(true);
    EXPECT_TRUE(Exists(DeveloperFile()));
    EXPECT_EQ(ReadFile(DeveloperFile()), "");
    EXPECT_TRUE(rule.IsDeveloper());  // no restart needed
    // The marker is made by way of a ".tmp" file, which must not stay behind.
    EXPECT_FALSE(Exists(DeveloperFile() + ".tmp"));

    // Deleting the file by hand is noticed only after the next SetDeveloper or a restart.
    fs::remove(DeveloperFile());
    // The remembered answer is used, so the disk is not consulted and the missing file goes
    // unnoticed.
    EXPECT_TRUE(rule.IsDeveloper());
    rule.SetDeveloper(true);  // the same state: nothing happens
    EXPECT_TRUE(rule.IsDeveloper());
    EXPECT_FALSE(Exists(DeveloperFile()));
    // Turning the flag off works although the marker is already gone; the missing file is not
    // treated as a failure.
    rule.SetDeveloper(false);
    EXPECT_FALSE(rule.IsDeveloper());
  }
  // An empty file is enough, since only its existence counts.
  WriteFile(DeveloperFile(), "");
  GCHiddenRule restarted;
  EXPECT_TRUE(restarted.IsDeveloper());
  restarted.SetDeveloper(false);
  EXPECT_FALSE(Exists(DeveloperFile()));
  EXPECT_FALSE(restarted.IsDeveloper());
  // One line per constructed rule, so neither creating, deleting nor missing the marker has logged
  // anything.
  EXPECT_EQ(LogEntries().size(), 2u) << "only the two configuration lines are logged";
}

TEST_F(GCHiddenRuleTest, DeveloperFileFailuresAreIgnoredAndReadAgain) {
  GCHiddenRule rule;
  // A folder where the temporary file would go: the marker cannot be created.
  fs::create_directories(DeveloperFile() + ".tmp/x");
  rule.SetDeveloper(true);
  EXPECT_FALSE(Exists(DeveloperFile()));
  // A failed change resets the memory to 0 instead of recording the wanted state, so the next
  // question goes back to the disk and reports what is really there.
  EXPECT_EQ(rule.developer_flag, 0);
  EXPECT_FALSE(rule.IsDeveloper());

  // A marker that cannot be deleted (here a folder that is not empty) still marks the device.
  fs::remove_all(DeveloperFile() + ".tmp");
  // A non-empty folder at the marker's own path exists, which makes the device a developer's, but
  // cannot be deleted like a file. After the failed deletion the disk is read again and the answer
  // stays true.
  fs::create_directories(DeveloperFile() + "/x");
  GCHiddenRule other;
  EXPECT_TRUE(other.IsDeveloper());
  other.SetDeveloper(false);
  EXPECT_TRUE(other.IsDeveloper());
  // rfind with position 0 tests for a prefix: only configuration lines may be in the log, so both
  // failures went unreported.
  for (const std::string& line : LogEntries()) EXPECT_EQ(line.rfind("资源中的信息", 0), 0u) << line;
}

// A step is stored only if it is greater than the current one: after 30, both 20 and 30 are
// refused and the file keeps "30". The return value tells whether the step was stored.
TEST_F(GCHiddenRuleTest, JoinStepOnlyGrowsAndSurvivesARestart) {
  {
    GCHiddenRule rule;
    EXPECT_EQ(rule.GetJoinStep(), 0);
    EXPECT_TRUE(Exists(JoinStepFile()));  // created empty when missing
    EXPECT_EQ(ReadFile(JoinStepFile()), "");
    EXPECT_TRUE(rule.SetJoinStep(10));
    EXPECT_TRUE(rule.SetJoinStep(30));
    EXPECT_EQ(ReadFile(JoinStepFile()), "30");
    EXPECT_FALSE(rule.SetJoinStep(20));
    EXPECT_FALSE(rule.SetJoinStep(30));
    EXPECT_EQ(ReadFile(JoinStepFile()), "30");
    EXPECT_EQ(rule.GetJoinStep(), 30);
    EXPECT_FALSE(Exists(JoinStepFile() + ".tmp"));
  }
  // The new rule has no remembered step, so refusing 20 shows that the limit comes from the file.
  GCHiddenRule restarted;
  EXPECT_EQ(restarted.GetJoinStep(), 30);
  EXPECT_FALSE(restarted.SetJoinStep(20));
  EXPECT_TRUE(restarted.SetJoinStep(40));
  EXPECT_EQ(ReadFile(JoinStepFile()), "40");
}

TEST_F(GCHiddenRuleTest, JoinStepFileTexts) {
  struct Case {
    const char* text;
    int32_t step;
  };
  // Surrounding white space, one sign and a leading UTF-8 byte order mark are accepted; anything
  // else beside the digits makes the whole text count as 0. 2147483648 is one above the int32
  // maximum and also gives 0 instead of wrapping. The literal with the mark is split because
  // "\xBF10" would be read as a single hex escape.
  const Case cases[] = {
      {"", 0},           {"20", 20},          {" 30\n", 30},     {"+40", 40},
      {"-5", -5},        {"\xEF\xBB\xBF" "10", 10}, {"abc", 0},  {"12abc", 0},
      {"1 2", 0},        {"2147483647", 2147483647}, {"2147483648", 0}, {"+-3", 0},
      {"0x10", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(JoinStepFile(), c.text);
    // A fresh rule for each text, so that a step remembered from the previous case cannot answer
    // for the file.
    GCHiddenRule rule;
    EXPECT_EQ(rule.GetJoinStep(), c.step);
  }
  // A text that does not parse counts as 0, so any step replaces it.
  WriteFile(JoinStepFile(), "garbage");
  GCHiddenRule rule;
  EXPECT_TRUE(rule.SetJoinStep(10));
  EXPECT_EQ(ReadFile(JoinStepFile()), "10");
}

TEST_F(GCHiddenRuleTest, JoinStepWriteFailureReachesTheCaller) {
  GCHiddenRule rule;
  ASSERT_TRUE(rule.SetJoinStep(10));
  fs::create_directories(JoinStepFile() + ".tmp/x");  // the temporary file cannot be made
  // Unlike the developer marker, a step that cannot be stored throws. The write fails at the
  // temporary file, so the old "10" is untouched on disk and the rule still answers 10.
  EXPECT_THROW(rule.SetJoinStep(20), GCError);
  EXPECT_EQ(ReadFile(JoinStepFile()), "10");
  EXPECT_EQ(rule.GetJoinStep(), 10);
  fs::remove_all(JoinStepFile() + ".tmp");
  // Had the failed call remembered 20, this one would be refused as not greater and the file would
  // stay at "10".
  EXPECT_TRUE(rule.SetJoinStep(20));  // the same step is tried again, not taken as stored
  EXPECT_EQ(ReadFile(JoinStepFile()), "20");
}

// A folder in place of the file can be neither read nor replaced. It must not pass for a missing
// file, which would count as step 0.
TEST_F(GCHiddenRuleTest, UnreadableJoinStepFileReachesTheCaller) {
  fs::create_directories(JoinStepFile() + "/x");
  GCHiddenRule rule;
  EXPECT_THROW(rule.GetJoinStep(), GCError);
  EXPECT_THROW(rule.SetJoinStep(10), GCError);
}

TEST_F(GCHiddenRuleTest, InitWithoutTheBootPackageLeavesNoPanelAndPanelCallsDoNothing) {
  GCHiddenRule rule;
  size_t before = LogEntries().size();
  rule.Init();
  std::vector<std::string> entries = LogEntries();
  // Init itself does not throw. It leaves three entries, of which the first names the package that
  // failed to load and the last the component that was not found.
  ASSERT_EQ(entries.size(), before + 3);
  EXPECT_EQ(entries[before],
            "GE_EXC [UIPackage] cannot add package UI/language_com: no such resource or file");
  EXPECT_EQ(entries.back(),
            "GCError: [GCHiddenRule::Init] no UI component \"select_language\" in package "
            "\"UI/language_com\"");
  // LogEntries leaves out the stack frames and LogLines keeps them, so the difference in size
  // shows that frames were written.
  EXPECT_GT(LogLines().size(), entries.size()) << "the failure's call stack is logged too";
  EXPECT_EQ(rule.LanguageComponent(), nullptr);

  // Without a panel these calls must neither crash nor log, which the unchanged entry count below
  // confirms.
  rule.SetDebugText("debug");
  rule.SetNetText("bad_network");
  rule.SetNetText("");
  rule.DestroyLauguageComponent();
  EXPECT_EQ(LogEntries().size(), before + 3);
  EXPECT_EQ(rule.LanguageComponent(), nullptr);
}

TEST_F(GCHiddenRuleTest, BootPanelIsTheBuiltInPackageOnTheUiRoot) {
  fs::create_directories(resources + "/UI");
  fs::copy_file(std::string(GC_BINARY_DIR) + "/resources/UI/language_com.bytes",
                resources + "/UI/language_com.bytes");
  WriteResource("client_update_info.txt", "p\no\nl\nh:1\nbad_network Network error\n");
  // The locale is set before OSWrapper starts. No line has an "enUS" or "en" key, so the net text
  // falls back to the bare "bad_network" line.
  engine::Application::Instance().locale = "en-US";
  OSWrapper::Instance().Init();
  GCHiddenRule rule;
  size_t before = LogEntries().size();
  rule.Init();
  EXPECT_EQ(LogEntries().size(), before) << "no failure line";
  std::shared_ptr<ui::GComponent> panel = rule.LanguageComponent();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->name, "select_language");
  EXPECT_EQ(panel->parent(), &ui::GRoot::inst());
  EXPECT_EQ(ui::GRoot::inst().designWidth(), 1334);
  EXPECT_EQ(panel->width(), ui::GRoot::inst().width());

  // The cast is unchecked and the child must exist, so this helper is used only while the original
  // text fields are still on the panel.
  auto text_of = [&](const char* child) {
    return std::static_pointer_cast<ui::GTextField>(panel->GetChild(child))->text();
  };
  rule.SetDebugText("line one");
  rule.SetNetText("bad_network");
  EXPECT_EQ(text_of("debug_text"), "line one");
  EXPECT_EQ(text_of("net_text"), "Network error");
  rule.SetNetText("");
  EXPECT_EQ(text_of("net_text"), "");

  // A panel whose text field is gone, or is of another kind, logs the Part's line.
  panel->RemoveChild(panel->GetChild("debug_text"));
  rule.SetDebugText("x");
  // A graph under the expected name shows that the kind of the child is checked too: finding
  // "net_text" by name is not enough.
  auto graph = std::make_shared<ui::GGraph>();
  graph->name = "net_text";
  panel->RemoveChild(panel->GetChild("net_text"));
  panel->AddChild(graph);
  rule.SetNetText("bad_network");
  std::vector<std::string> entries = LogEntries();
  ASSERT_EQ(entries.size(), before + 2);
  EXPECT_EQ(entries[before], "GE_EXC SetDebugTextError");
  EXPECT_EQ(entries[before + 1], "GE_EXC SetNetTextError");

  // The local pointer keeps the panel alive, so its missing parent can still be checked after the
  // rule has let go of it. The UI package is unloaded as well.
  rule.DestroyLauguageComponent();
  EXPECT_EQ(rule.LanguageComponent(), nullptr);
  EXPECT_EQ(panel->parent(), nullptr);
  EXPECT_EQ(ui::UIPackage::GetByName("language_com"), nullptr);
}

// For zh-CN the keys are tried as "bad_networkzhCN", "bad_networkzh" and then "bad_network". The
// order matters because the bare key is a prefix of the longer ones: with only an "en" line
// present, it matches that line and yields "en Network error".
TEST_F(GCHiddenRuleTest, NetTextPrefersLanguageAndCountry) {
  engine::Application::Instance().locale = "zh-CN";
  OSWrapper::Instance().Init();
  ASSERT_NE(OSWrapper::Instance().os_impl, nullptr);
  struct Case {
    const char* name;
    std::string lines;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"all three", "bad_network Network error\nbad_networkzh 网络错误\nbad_networkzhCN 网络连接失败\n",
       "网络连接失败"},
      // The bare key's line comes first but the longer keys are looked up first.
      {"country first in order", "bad_networkzhCN 网络连接失败\nbad_network Network error\n",
       "网络连接失败"},
      {"language only", "bad_networkzh 网络错误\nbad_network Network error\n", "网络错误"},
      {"bare only", "bad_network Network error\n", "Network error"},
      {"other language", "bad_networken Network error\n", "en Network error"},
      {"none", "other value\n", "bad_network"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteResource("client_update_info.txt", "pkg\nop\nlogic\nhost:1\n" + c.lines);
    GCHiddenRule rule;
    EXPECT_EQ(rule.GetNetText("bad_network"), c.shown);
    // Empty text needs its own handling: an empty key begins every line, so an ordinary lookup
    // could return the first line, "pkg".
    EXPECT_EQ(rule.GetNetText(""), "");
  }
}

TEST_F(GCHiddenRuleTest, InstanceTellsTheLogWhetherThisIsADevelopmentBuild) {
  WriteResource("client_update_info.txt", "pkg\n\nlogic\nhost:1\n");  // no game operator
  // Besides checking the build kind, this creates the shared rule before GCIO is asked, so that
  // the log already knows the build kind.
  ASSERT_TRUE(GCHiddenRule::Instance().IsDevelop());
  std::string folder = tmp + "/unwritable";
  // A folder named "test.txt" blocks the probe file whatever the user's rights are, which removing
  // write permission would not do for root.
  fs::create_directories(folder + "/test.txt/x");  // "test.txt" cannot be created there
  size_t before = LogEntries().size();
  EXPECT_FALSE(GCIO::Instance().TestFolderCanWrite(folder));
  EXPECT_GT(LogEntries().size(), before) << "a development build logs the write failure";
}

}  // namespace
