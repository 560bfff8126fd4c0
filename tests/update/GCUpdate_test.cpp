// The update flow end to end: releases made by the real gcpack, served on loopback, fetched
// by the client's request group, and the update script they carry run by the real
// interpreter, on the virtual clock.
#include "client/config/GCUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include "client/config/GCHiddenRule.h"
#include "client/config/GCTabTable.h"
#include "client/config/OSWrapper.h"
#include "client/config/TabTableFormat.h"
#include "client/boot/GCInit.h"
#include "client/core/GCTime.h"
#include "client/net/GCHttpGroup.h"
#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "tests/update/support/UpdateFixture.h"

namespace {

using updatetest::Exists;
using updatetest::ReadFile;
using updatetest::WriteFile;

// Public, so that the cases of the tables below can arrange the device.
class UpdateFlow : public updatetest::UpdateFixture {
 public:
  // A release build (it names a game operator) and one release, 3, as the default.
  void ReleaseBuildWithRelease() {
    WriteBuildConfig("op_build");
    // The first number is the release made, the second the default the server names; a later test
    // sets them apart with MakeRelease(125, 120).
    MakeRelease(3, 3);
  }
  // Parses an inflated table and returns its tail, the bytes the flow must write out as the
  // script. The table needs a tail, since the pointer GetTail returns is used at once.
  std::string TailOf(const std::string& table) {
    GCTabTable t(GCBytes(table.begin(), table.end()));
    return std::string(t.GetTail()->begin(), t.GetTail()->end());
  }
  std::vector<std::string> Failures() { return LogLines("GE_EXC"); }
  void SetDefault(int release) {
    WriteFile(www + "/Develop/Client/Build/slg/default_release_number.bin", std::to_string(release));
  }
};

// The release is made with an operator and a build id of its own, so that the values read back
// must have come from the fetched files and not from the build's "op_build".
TEST_F(UpdateFlow, FirstStartFetchesTheTableStoresItAndHandsOverToTheScript) {
  WriteBuildConfig("op_build");
  MakeRelease(3, 3, {"--operator", "op_table", "--build-id", "b-first"});
  StartServices();
  StartUpdate();
  ASSERT_TRUE(RunUntil([&] { return HandedOver(); })) << LogText();

  // One hit for each of the three files: the default number gives the path of the head, and the
  // head names the SHA-256 the table must have.
  EXPECT_EQ(Hits("/Develop/Client/Build/slg/default_release_number.bin"), 1);
  EXPECT_EQ(Hits(HeadPath(3)), 1);
  EXPECT_EQ(Hits(TablePath(3)), 1);
  const std::string table = ServedTable(3);
  EXPECT_EQ(ReadFile(StoredTablePath()), table) << "the inflated table is stored whole";
  EXPECT_EQ(ReadFile(ScriptPath()), TailOf(table)) << "Download.pyc is the table's tail";
  EXPECT_EQ(update->ReleaseNumber(), 3);
  EXPECT_EQ(update->GameOperator(), "op_table") << "the table's operator replaces the build's";
  EXPECT_EQ(update->GameLogic(), "slg");
  EXPECT_EQ(update->ClientUpdateHostPort(), host_port);
  EXPECT_EQ(update->GetClientUpdateHeadString("build_id", 1), "b-first");
  EXPECT_EQ(update->GetClientUpdateHeadString("release_number", 1), "3");
  // Index 0 of a head row is its name and 1 its value; an index past the row gives an empty
  // string.
  EXPECT_EQ(update->GetClientUpdateHeadString("release_number", 2), "");
  // The line lists the default release, the release last used here and the one chosen; 0 stands
  // for a device that has used none.
  EXPECT_EQ(LogLines("发布号：3|0|3").size(), 1u);

  // The script runs once, then ticks once per 100 ms of client time.
  const int32_t from = GCTime::Instance().ClientUpMillisecond();
  const long ticks_before = DownloadValue("ticks");
  RunFor(3000);
  const int32_t elapsed = GCTime::Instance().ClientUpMillisecond() - from;
  const long ticks = DownloadValue("ticks") - ticks_before;
  // For 3000 ms the bounds are 3000 / 100 + 1 = 31 ticks, the extra one for a tick due at the very
  // start, and 3000 / 120 = 25, which leaves 20 ms for the frame a tick has to wait for.
  EXPECT_LE(ticks, elapsed / 100 + 1);
  EXPECT_GE(ticks, elapsed / 120);
  EXPECT_EQ(DownloadValue("handed_over"), 1);
  EXPECT_EQ(LogLines("Download: hand-over").size(), 1u);
  EXPECT_LT(GCTime::Instance().ClientUpMillisecond() - update->last_call_python_client_time, 100);
  EXPECT_TRUE(Failures().empty()) << LogText();
}

// A later start of the same device, with what the first start kept changed in between.
struct LaterStartCase {
  const char* name;
  std::function<void(UpdateFlow&)> change;
  bool table_fetched;
  const char* failure_line;  // a GE_EXC line the later start logs, or none
};

// GoogleTest finds this by overload and prints the case's name; without it a failure would show
// the struct's raw bytes.
void PrintTo(const LaterStartCase& c, std::ostream* os) { *os << c.name; }

// UpdateFlow already is a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second ::testing::Test base.
class LaterStart : public UpdateFlow, public ::testing::WithParamInterface<LaterStartCase> {};

// The first start fills the device, the case changes it, and the second start must end with the
// same table and script. What differs is the way there: whether the table was fetched again and
// whether a refusal was logged.
TEST_P(LaterStart, UsesTheStoredTableOnlyWhenItIsIntactAndTheScriptIsItsOwn) {
  const LaterStartCase& c = GetParam();
  ReleaseBuildWithRelease();
  StartServices();
  StartUpdate();
  ASSERT_TRUE(RunUntil([&] { return HandedOver(); })) << LogText();
  const std::string table = ServedTable(3);

  c.change(*this);
  ClearHits();
  Restart();
  ASSERT_TRUE(RunUntil([&] { return HandedOver(); })) << LogText();
  // The head is fetched on each start, since it tells whether the stored table still is the
  // current one; the table follows just when the stored copy or its script fails the comparison.
  EXPECT_EQ(Hits(HeadPath(3)), 1);
  EXPECT_EQ(Hits(TablePath(3)), c.table_fetched ? 1 : 0) << LogText();
  EXPECT_EQ(DownloadValue("handed_over"), 1) << "a fresh interpreter ran the script once";
  EXPECT_EQ(ReadFile(StoredTablePath()), table);
  EXPECT_EQ(ReadFile(ScriptPath()), TailOf(table));
  std::vector<std::string> failures = Failures();
  if (c.failure_line) {
    ASSERT_EQ(failures.size(), 1u) << LogText();
    // rfind with position 0 tests for a prefix: it can match nowhere but at the start of the line.
    EXPECT_EQ(failures[0].rfind(c.failure_line, 0), 0u) << failures[0];
  } else {
    EXPECT_TRUE(failures.empty()) << LogText();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaterStart,
    ::testing::Values(
        LaterStartCase{"Unchanged", [](UpdateFlow&) {}, false, nullptr},
        LaterStartCase{"ScriptDeleted",
                       [](UpdateFlow& t) { ASSERT_EQ(::unlink(t.ScriptPath().c_str()), 0); },
                       true, nullptr},
        // Another module under the script's name: not the code the signed table carries.
        LaterStartCase{"ScriptReplaced",
                       [](UpdateFlow& t) { WriteFile(t.ScriptPath(), "not the table's script"); },
                       true, nullptr},
        // The stored table changed on the device, its build id still the head's.
        LaterStartCase{"StoredTableChanged",
                       [](UpdateFlow& t) {
                         std::string stored = ReadFile(t.StoredTablePath());
                         // The last byte belongs to the tail, so one flipped bit leaves the head
                         // rows, and with them the build id, as they were; the hash alone can
                         // tell.
                         stored.back() ^= 0x01;
                         WriteFile(t.StoredTablePath(), stored);
                       },
                       true, "GE_EXC [GCUpdate] stored update table refused: the update table's SHA-256 is not the one its update head names"}),
    [](const ::testing::TestParamInfo<LaterStartCase>& info) { return info.param.name; });

// Heads and tables the client must not use: nothing is written, nothing is run, and the log
// says why. Without a usable key nothing can verify, so the flow stops; a head or table that
// does not verify may be a broken copy and is fetched again, backing off.
struct RefusedCase {
  const char* name;
  std::function<void(UpdateFlow&)> arrange;  // after the release exists, before the start
  const char* refusal;  // the "GE_EXC [GCUpdate] " line, each time it is refused
  bool retried;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public UpdateFlow, public ::testing::WithParamInterface<RefusedCase> {};

// MakeRelease comes first because some cases alter the files it wrote; each arrange writes the
// build configuration too, as the key in it is part of what varies.
TEST_P(Refused, NothingFromTheTableIsWrittenOrRun) {
  const RefusedCase& c = GetParam();
  MakeRelease(3, 3);
  c.arrange(*this);
  StartServices();
  StartUpdate();
  if (c.retried) {
    RunFor(10000);
    EXPECT_NE(update->GetState(), GCUpdate::State::Stopped);
    EXPECT_NE(update->GetState(), GCUpdate::State::Running);
    // Three at once, then 1, 2 and 4 s apart: four or five in ten seconds, not hundreds.
    const int attempts = std::max(Hits(HeadPath(3)), Hits(TablePath(3)));
    // The larger of the two counts is used because the case decides whether the head or the table
    // is what gets refused.
    EXPECT_GE(attempts, 4);
    // The waits after the third attempt add up to 1 + 2 + 4 = 7 s, so a sixth attempt can still
    // fall within the ten seconds.
    EXPECT_LE(attempts, 6);
  } else {
    ASSERT_TRUE(RunUntilSettled()) << LogText();
    RunFor(500);
    EXPECT_EQ(update->GetState(), GCUpdate::State::Stopped);
    EXPECT_EQ(Hits(TablePath(3)), 0);
  }
  EXPECT_EQ(DownloadValue("handed_over"), -1) << "the module was never imported";
  EXPECT_FALSE(Exists(ScriptPath()));
  EXPECT_EQ(ReadFile(StoredTablePath()), "") << "nothing stored";
  EXPECT_EQ(update->client_update_table, nullptr);
  std::vector<std::string> refusals = LogLines("GE_EXC [GCUpdate] ");
  ASSERT_FALSE(refusals.empty()) << LogText();
  for (const std::string& line : refusals) {
    // A retried case must not come to the line that ends the flow. Where a missing or malformed
    // key stops it, that line may follow the refusal, and the next check passes over it.
    if (c.retried && line.rfind("GE_EXC [GCUpdate] nothing verified", 0) == 0) ADD_FAILURE() << line;
    if (line.rfind("GE_EXC [GCUpdate] nothing verified", 0) == 0) continue;
    EXPECT_EQ(line, std::string("GE_EXC [GCUpdate] ") + c.refusal);
  }
  if (c.retried) {
    EXPECT_EQ(LogLines("GE_EXC, retrying(attempt 3 failed, next in ").size(), 1u) << LogText();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        RefusedCase{"TamperedTable",
                    [](UpdateFlow& t) {
                      std::string table = t.ServedTable(3);
                      table.back() ^= 0x20;  // one bit of the script in its tail
                      // Just the table is put back; the head still names the SHA-256 of the
                      // untouched one, and that is what the client compares.
                      t.ServeTable(3, table);
                      t.WriteBuildConfig("op_build");
                    },
                    "update table refused: the update table's SHA-256 is not the one its update "
                    "head names; fetching it again",
                    true},
        RefusedCase{"WrongKey",
                    [](UpdateFlow& t) {
                      // A real key, but not the one that signed. The final false keeps the fixture
                      // from adding its own key to the configuration; the next two cases rely on
                      // it as well.
                      t.WriteBuildConfig("op_build",
                                         "update_public_key " + t.OtherPublicKey() + "\n", false);
                    },
                    "update head refused: the head_signature does not verify the update head "
                    "with update_public_key; fetching it again",
                    true},
        RefusedCase{"NoKey", [](UpdateFlow& t) { t.WriteBuildConfig("op_build", "", false); },
                    "update head refused: the build configuration has no update_public_key",
                    false},
        RefusedCase{"MalformedKey",
                    [](UpdateFlow& t) {
                      // Six hexadecimal digits are 3 bytes, where 32 bytes need 64 digits.
                      t.WriteBuildConfig("op_build", "update_public_key abc123\n", false);
                    },
                    "update head refused: update_public_key is not a 32-byte hexadecimal "
                    "Ed25519 public key",
                    false},
        RefusedCase{"UnsignedHead",
                    [](UpdateFlow& t) {
                      // The head has neither a signature nor a release number; the refusal names
                      // the number, so that is looked for before the signature is verified.
                      t.ServeHead(3, {{"build_id", "b-unsigned"}});
                      t.WriteBuildConfig("op_build");
                    },
                    "update head refused: the update head's release_number is missing or not "
                    "a number; fetching it again",
                    true},
        RefusedCase{"HeadRowChanged",
                    [](UpdateFlow& t) {
                      // A valid head whose build id was changed after signing.
                      std::string head = updatetest::Gunzip(updatetest::ReadFile(
                          t.ReleaseFile(3, "client_update_info_head.bin")));
                      GCTabTable h(GCBytes(head.begin(), head.end()));
                      std::vector<std::vector<std::string>> rows;
                      // Each row is copied with its name first, the signature row among them, so
                      // the head served carries the old signature over new content.
                      for (const auto& row : h.head) rows.push_back(row.second);
                      for (auto& row : rows)
                        if (row[0] == "build_id") row[1] = "b-other";
                      t.ServeHead(3, rows);
                      t.WriteBuildConfig("op_build");
                    },
                    "update head refused: the head_signature does not verify the update head "
                    "with update_public_key; fetching it again",
                    true}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// An empty build id on both sides has to count as equal, or the device would fetch its table again
// at each start. Table and script are stored here as an earlier start would have left them.
TEST_F(UpdateFlow, HeadAndStoredTableWithoutBuildIdsCountAsTheSameBuild) {
  WriteBuildConfig("op_build");
  MakeRelease(3, 3);
  // The release's table and head remade without build ids, still signed.
  const std::string served = ServedTable(3);
  GCTabTable released(GCBytes(served.begin(), served.end()));
  std::string head_text, body_text;
  // Rows are copied one by one but for build_id; body and tail stay the same, so the script taken
  // from the tail is still the released one.
  for (const auto& row : released.head)
    if (row.first != "build_id") tab_table_format::AppendRow(head_text, row.second);
  for (const auto& row : released.body) tab_table_format::AppendRow(body_text, row.second);
  std::vector<uint8_t> file =
      tab_table_format::Encode(head_text, body_text, *released.GetTail());
  const std::string table(file.begin(), file.end());
  ServeTable(3, table);
  // The head names the SHA-256 of the table, so it can be signed just when the table has its final
  // bytes.
  ServeSignedHead(3, table);
  WriteFile(StoredTablePath(), table);
  WriteFile(ScriptPath(), TailOf(table));

  StartServices();
  StartUpdate();
  ASSERT_TRUE(RunUntil([&] { return HandedOver(); })) << LogText();
  EXPECT_EQ(Hits(HeadPath(3)), 1);
  EXPECT_EQ(Hits(TablePath(3)), 0) << "\"\" equals \"\": the stored table is used";
  EXPECT_EQ(update->GetClientUpdateHeadString("build_id", 1), "");
  EXPECT_EQ(update->GetClientUpdateHeadString("file_root", 1),
            "/Develop/Client/Build/slg/3/files/");
  EXPECT_TRUE(Failures().empty()) << LogText();
}

// A device that took release 125; then the server changes and the device starts again.
struct TrustCase {
  const char* name;
  const char* game_operator;  // "" is a development build
  std::function<void(UpdateFlow&)> change;
  int release;            // the release handed over to on the second start
  const char* line;       // a line the second start logs
  int floor;              // "update_release_floor" afterwards
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class Trust : public UpdateFlow, public ::testing::WithParamInterface<TrustCase> {};

// After the first start the device holds release 125 and a floor of 125. The second start has to
// reach the script again in each case, be it with the stored release, an older one or a newer one.
TEST_P(Trust, ReleasesOnlyMoveForwardAndExpiredHeadsAreRefused) {
  const TrustCase& c = GetParam();
  if (*c.game_operator) {
    WriteBuildConfig(c.game_operator);
  } else {
    // A development build: the machine-info file's default row sends it to this server.
    WriteBuildConfig("", "linux_machine_info_host_port " + host_port + "\n");
    std::string body;
    // Nine fields: device id, machine id, machine name, operator, logic, world, language, update
    // server and one left empty here. "Android" as the id marks the row for devices that have none
    // of their own.
    tab_table_format::AppendRow(body, {"Android", "1", "devbox", "", kLogic, "1", "en", host_port, ""});
    std::vector<uint8_t> info = tab_table_format::Encode("", body, {});
    WriteFile(www + "/qv11_machine_info.bin", std::string(info.begin(), info.end()));
  }
  MakeRelease(120, 120);
  // The later call moves the default from 120 to 125, while release 120 stays on the server for
  // the cases to go back to.
  MakeRelease(125, 125);
  StartServices();
  StartUpdate();
  ASSERT_TRUE(RunUntil([&] { return HandedOver(); })) << LogText();
  ASSERT_EQ(update->ReleaseNumber(), 125);
  EXPECT_EQ(ReadFile(persistent + "/update_release_floor"), "125");

  c.change(*this);
  ClearHits();
  Restart();
  ASSERT_TRUE(RunUntil([&] { return HandedOver(); })) << LogText();
  RunFor(300);
  EXPECT_EQ(update->GetState(), GCUpdate::State::Running);
  EXPECT_EQ(update->ReleaseNumber(), c.release);
  EXPECT_EQ(update->GetClientUpdateHeadString("release_number", 1), std::to_string(c.release));
  EXPECT_EQ(DownloadValue("handed_over"), 1);
  EXPECT_EQ(LogLines(c.line).size(), 1u) << LogText();
  // 125 in each case but the one that takes 126: neither going back to 120 on a development build
  // nor a refused head moves the floor.
  EXPECT_EQ(ReadFile(persistent + "/update_release_floor"), std::to_string(c.floor));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Trust,
    ::testing::Values(
        TrustCase{"DefaultBelowFloor", "op_build", [](UpdateFlow& t) { t.SetDefault(120); }, 125,
                  "GE_EXC [GCUpdate] the server's default release 120 is below this device's "
                  "release floor 125; going on with the release it has",
                  125},
        TrustCase{"DevelopmentBuildFollowsTheDefaultBack", "", [](UpdateFlow& t) { t.SetDefault(120); },
                  120,
                  "[GCUpdate] development build: following the default release 120 below the "
                  "release floor 125",
                  125},
        TrustCase{"OldHeadServedForTheNewRelease", "op_build",
                  [](UpdateFlow& t) {
                    // A genuine signed head, just of an older release: the signature verifies, and
                    // the release number under it gives the copy away.
                    WriteFile(t.ReleaseFile(125, "client_update_info_head.bin"),
                              ReadFile(t.ReleaseFile(120, "client_update_info_head.bin")));
                  },
                  125,
                  "GE_EXC [GCUpdate] update head refused: it is for release 120, the client "
                  "asked for release 125",
                  125},
        TrustCase{"ExpiredHeadOfANewRelease", "op_build",
                  [](UpdateFlow& t) {
                    t.MakeRelease(126, 126);
                    UpdateFlow::HeadOptions expired;
                    expired.expires_in = -60;
                    // Signed for the real table of 126, so the expiry is the one ground for
                    // refusal. The device goes on with 125 from its store.
                    t.ServeSignedHead(126, t.ServedTable(126), expired);
                  },
                  125, "GE_EXC [GCUpdate] update head refused: it expired at ", 125},
        TrustCase{"NewRelease", "op_build", [](UpdateFlow& t) { t.MakeRelease(126, 126); }, 126,
                  "发布号：126|0|126", 126}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

// A head of one release served with the table of another: the table is refused and fetched
// again until the right one is served, then the release is applied.
TEST_F(UpdateFlow, TableOfAnotherReleaseIsRefusedUntilTheRightOneIsServed) {
  WriteBuildConfig("op_build");
  MakeRelease(120, 120);
  MakeRelease(125, 125);
  const std::string right = ReadFile(ReleaseFile(125, "client_update_info_table.bin"));
  WriteFile(ReleaseFile(125, "client_update_info_table.bin"),
            ReadFile(ReleaseFile(120, "client_update_info_table.bin")));
  StartServices();
  StartUpdate();
  RunFor(4000);
  // The head of 125 was accepted, so the flow waits in Table and asks for the table anew. In 4 s
  // it gets the three attempts made at once and those after waits of 1 and 2 s, at 1 s and 3 s,
  // hence at least three refusals.
  EXPECT_EQ(update->GetState(), GCUpdate::State::Table);
  EXPECT_FALSE(Exists(ScriptPath()));
  EXPECT_GE(LogLines("GE_EXC [GCUpdate] update table refused: the update table's SHA-256").size(), 3u);
  WriteFile(ReleaseFile(125, "client_update_info_table.bin"), right);
  ASSERT_TRUE(RunUntil([&] { return HandedOver(); })) << LogText();
  EXPECT_EQ(update->ReleaseNumber(), 125);
  EXPECT_EQ(ReadFile(StoredTablePath()), ServedTable(125));
}

// With nothing verified on the device, a refused head stops the flow.
TEST_F(UpdateFlow, ExpiredHeadOnAFirstStartStops) {
  WriteBuildConfig("op_build");
  MakeRelease(3, 3);
  HeadOptions expired;
  expired.expires_in = -1;
  ServeSignedHead(3, ServedTable(3), expired);
  StartServices();
  StartUpdate();
  ASSERT_TRUE(RunUntilSettled()) << LogText();
  EXPECT_EQ(update->GetState(), GCUpdate::State::Stopped);
  EXPECT_EQ(Hits(TablePath(3)), 0);
  EXPECT_FALSE(Exists(ScriptPath()));
  std::vector<std::string> refusals = LogLines("GE_EXC [GCUpdate] ");
  // Two lines: the refusal with both times, then the reason to stop. The same refusal on a device
  // that holds release 125 lets it go on, as the Trust cases above show.
  ASSERT_EQ(refusals.size(), 2u) << LogText();
  EXPECT_EQ(refusals[0].rfind("GE_EXC [GCUpdate] update head refused: it expired at ", 0), 0u);
  EXPECT_NE(refusals[0].find(", the time is now "), std::string::npos);
  EXPECT_EQ(refusals[1], "GE_EXC [GCUpdate] nothing verified to go on with (no release is "
                         "stored); the update stops");
}

// Default release 120 on the server, 125 last used on this device.
struct ReleaseCase {
  const char* name;
  const char* game_operator;  // "" is a development build
  bool developer;
  int release;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class ReleaseNumber : public UpdateFlow, public ::testing::WithParamInterface<ReleaseCase> {};

// The default is 120 and the device last used 125. A release build on a player's device keeps the
// later one, 125; a development build or a developer's device follows the server to 120.
TEST_P(ReleaseNumber, OnlyReleaseBuildsOnPlayersDevicesKeepTheLaterRelease) {
  const ReleaseCase& c = GetParam();
  // Developer devices and development builds read the machine-info file first; its default
  // row sends development builds to this server, and a developer device of a release build
  // that is not listed keeps the build's settings.
  WriteBuildConfig(c.game_operator, "linux_machine_info_host_port " + host_port + "\n");
  std::string body;
  tab_table_format::AppendRow(body, {"Android", "1", "devbox", "", kLogic, "1", "en", host_port, ""});
  std::vector<uint8_t> info = tab_table_format::Encode("", body, {});
  WriteFile(www + "/qv11_machine_info.bin", std::string(info.begin(), info.end()));
  MakeRelease(120, 120);
  MakeRelease(125, 120);
  // Space and newline around the number must not keep it from being read. No floor and no table
  // are stored, so this file alone speaks for 125.
  WriteFile(persistent + "/last_release_number", " 125\n");
  if (c.developer) GCHiddenRule::Instance().SetDeveloper(true);

  StartServices();
  StartUpdate();
  ASSERT_TRUE(RunUntil([&] { return HandedOver(); })) << LogText();
  EXPECT_EQ(update->ReleaseNumber(), c.release);
  EXPECT_EQ(Hits(HeadPath(c.release)), 1);
  EXPECT_EQ(Hits(HeadPath(c.release == 120 ? 125 : 120)), 0);
  EXPECT_EQ(LogLines("发布号：120|125|" + std::to_string(c.release)).size(), 1u) << LogText();
  EXPECT_EQ(update->GetClientUpdateHeadString("release_number", 1), std::to_string(c.release));
  // The operator is empty for a development build, which makes !* true; so one request for a
  // developer's device or a development build, none for a player's device.
  EXPECT_EQ(Hits("/qv11_machine_info.bin"), c.developer || !*c.game_operator ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseNumber,
    ::testing::Values(ReleaseCase{"ReleaseBuild", "op_build", false, 125},
                      ReleaseCase{"DevelopmentBuild", "", false, 120},
                      ReleaseCase{"DeveloperDevice", "op_build", true, 120}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return info.param.name; });

TEST_F(UpdateFlow, DeveloperDeviceTakesItsSettingsFromItsMachineInfoRow) {
  // A release build on a developer's device, known by the id in its keychain.
  WriteBuildConfig("op_build", "linux_machine_info_host_port " + host_port + "\n");
  GCHiddenRule::Instance().SetDeveloper(true);
  // The release is made under the logic "devline", not the build's "slg", so the update is found
  // only if the machine-info row replaced the build's setting.
  MakeRelease(4, 4, {"--logic", "devline"});
  std::string body;
  // The default row leads to a port where nothing listens: taking it in place of the device's own
  // row would end in failure.
  tab_table_format::AppendRow(body, {"Android", "1", "fallback", "", "slg", "1", "en", "127.0.0.1:1", ""});
  tab_table_format::AppendRow(body, {"dev-device-7", "7", "box7", "op_dev", "devline", "w3", "fr", host_port, ""});
  std::vector<uint8_t> info = tab_table_format::Encode("", body, {});
  WriteFile(www + "/qv11_machine_info.bin", std::string(info.begin(), info.end()));

  OSWrapper::Instance().Init();
  OSWrapper::Instance().os_impl->SetValueToKeyChain("com.quillon.qv11", "uuid", "dev-device-7");
  StartServices();
  StartUpdate();
  ASSERT_TRUE(RunUntil([&] { return HandedOver(); })) << LogText();
  EXPECT_EQ(update->UUID(), "dev-device-7");
  EXPECT_EQ(update->MachineID(), 7);
  EXPECT_EQ(update->GetIOToolName(), "box7");
  EXPECT_EQ(update->GameWorld(), "w3");
  EXPECT_EQ(update->Language(), "fr");
  EXPECT_EQ(update->GameLogic(), "devline");
  EXPECT_EQ(update->GameOperator(), "op_dev") << "the table names no operator";
  EXPECT_EQ(LogLines("列表的信息<box7|op_dev|devline|w3|fr|" + host_port + ">").size(), 1u)
      << LogText();
  EXPECT_EQ(Hits("/Develop/Client/Build/devline/4/client_update_info_table.bin"), 1);
  for (const std::string& device : JoinDevicesSeen()) EXPECT_EQ(device, "dev-device-7");
  EXPECT_TRUE(Failures().empty()) << LogText();
}

// Development builds and where the machine-info step ends.
struct MachineInfoCase {
  const char* name;
  bool linux_reachable;
  bool windows_reachable;
  std::vector<std::vector<std::string>> rows;
  bool runs;                // reaches the hand-over
  const char* log_line;     // a line the step logs, or none
};

void PrintTo(const MachineInfoCase& c, std::ostream* os) { *os << c.name; }

class MachineInfo : public UpdateFlow, public ::testing::WithParamInterface<MachineInfoCase> {};

// The Linux server is asked first and the Windows server just when that one cannot be reached.
// Once a server has answered, a missing or short row stops the flow.
TEST_P(MachineInfo, DevelopmentBuildFindsItsRowOrStops) {
  const MachineInfoCase& c = GetParam();
  const std::string nobody = "127.0.0.1:1";  // nothing listens on port 1
  WriteBuildConfig("", "linux_machine_info_host_port " +
                           (c.linux_reachable ? host_port : nobody) +
                           "\nwindows_machine_info_host_port " +
                           (c.windows_reachable ? host_port : nobody) + "\n");
  OSWrapper::Instance().Init();
  OSWrapper::Instance().os_impl->SetValueToKeyChain("com.quillon.qv11", "uuid", "dev-device-9");
  std::string body;
  // A copy of the row, as the case table is const and host_port belongs to the running fixture:
  // the field "HOST" is a mark replaced by it.
  for (std::vector<std::string> row : c.rows) {
    for (std::string& f : row)
      if (f == "HOST") f = host_port;
    tab_table_format::AppendRow(body, row);
  }
  std::vector<uint8_t> info = tab_table_format::Encode("", body, {});
  const std::string file(info.begin(), info.end());
  WriteFile(www + "/qv11_machine_info.bin", file);
  // The two servers share one address here and differ by path, so a hit under /Web tells that the
  // second one was asked.
  WriteFile(www + "/Web/qv11_machine_info.bin", file);
  MakeRelease(3, 3);

  StartServices();
  StartUpdate();
  ASSERT_TRUE(RunUntilSettled()) << LogText();
  EXPECT_EQ(HandedOver(), c.runs) << LogText();
  // Reads as: none if the first server answers, else one if the second does, else none.
  EXPECT_EQ(Hits("/Web/qv11_machine_info.bin"), c.linux_reachable ? 0 : c.windows_reachable ? 1 : 0);
  if (!c.runs) {
    EXPECT_EQ(Hits("/Develop/Client/Build/slg/default_release_number.bin"), 0);
  }
  if (c.log_line) {
    EXPECT_FALSE(LogLines(c.log_line).empty()) << LogText();
  }
  if (!c.linux_reachable) {
    EXPECT_EQ(update->machine_name, c.runs ? "box9" : "unvisit");
  }
}

// A row under the device's own id or under "Android" leads to the hand-over, even where the
// machine id "x" is no number. A row of 8 fields lacks just the last one, empty in the other rows,
// and still stops the flow.
INSTANTIATE_TEST_SUITE_P(
    Cases, MachineInfo,
    ::testing::Values(
        MachineInfoCase{"OwnRow", true, false,
                        {{"dev-device-9", "9", "box9", "", "slg", "1", "en", "HOST", ""}}, true,
                        "列表的信息<box9||slg|1|en|"},
        MachineInfoCase{"DefaultRow", true, false,
                        {{"Android", "x", "any", "", "slg", "1", "en", "HOST", ""}}, true,
                        "列表的信息<any||slg|1|en|"},
        MachineInfoCase{"NotListed", true, false,
                        {{"someone-else", "1", "box1", "", "slg", "1", "en", "HOST", ""}}, false,
                        "请在本地后台添加客户端机器信息： dev-device-9"},
        MachineInfoCase{"ShortRow", true, false,
                        {{"dev-device-9", "9", "box9", "", "slg", "1", "en", "HOST"}}, false,
                        "GCError: [GCUpdate] machine-info row dev-device-9 has 8 fields, fewer than 9"},
        MachineInfoCase{"SecondServer", false, true,
                        {{"dev-device-9", "9", "box9", "", "slg", "1", "en", "HOST", ""}}, true,
                        nullptr},
        MachineInfoCase{"NoServer", false, false, {}, false, nullptr}),
    [](const ::testing::TestParamInfo<MachineInfoCase>& info) { return info.param.name; });

// Runs the real boot through GCInit and the process-wide GCUpdate, not the fixture's own object,
// and checks the steps as the server received them.
TEST_F(UpdateFlow, BootReportsEachJoinStepOnce) {
  ReleaseBuildWithRelease();
  auto boot = engine::GameObject::Create("GCInit");
  auto init = boot->AddComponent<GCInit>();
  init->StartGame();  // the services in boot order, the update flow of the process last
  GCUpdate& flow = GCUpdate::Instance();
  ASSERT_TRUE(RunUntil([&] { return flow.GetState() == GCUpdate::State::Running; })) << LogText();
  ASSERT_TRUE(RunUntil([&] { return JoinStepsSeen().size() >= 4; })) << LogText();
  // Four have arrived; the extra time lets a step sent twice show up as a fifth.
  RunFor(500);
  // Each step is its own request, and two can be in flight at once: the server may see them
  // in either order.
  std::vector<int> steps = JoinStepsSeen();
  std::sort(steps.begin(), steps.end());
  EXPECT_EQ(steps, (std::vector<int>{10, 20, 30, 40}));
  for (const std::string& device : JoinDevicesSeen()) EXPECT_EQ(device, flow.UUID());
  EXPECT_EQ(flow.UUID(), engine::Application::Instance().DeviceUniqueIdentifier());
  EXPECT_EQ(DownloadValue("handed_over"), 1);

  // Steps already stored for this device are not sent again.
  flow.SendJoinStep(20);
  // The stored value is 40, the last step sent, and steps up to and including it count as done: 20
  // lies below and 40 equals it, so neither is sent.
  flow.SendJoinStep(40);
  RunFor(500);
  EXPECT_EQ(JoinStepsSeen().size(), 4u);
  EXPECT_EQ(ReadFile(persistent + "/join_step"), "40");
}

TEST_F(UpdateFlow, JoinStepsWithoutAStatisticsPathAreStoredButNotSent) {
  // Written by hand instead of with WriteBuildConfig, so that no statistics path gets in;
  // operator, logic and update server are the second to fourth lines, named settings follow.
  std::string text = "com.quillon.qv11\nop_build\nslg\n" + host_port + "\ninterface_host_port " +
                     host_port + "\n";
  WriteFile(resources + "/client_update_info.txt", text);
  GCTime::Instance().Start();
  GCUpdate flow;
  flow.SendJoinStep(10);
  flow.SendJoinStep(30);
  RunFor(500);
  EXPECT_TRUE(JoinStepsSeen().empty());
  EXPECT_EQ(Hits("/join_step"), 0);
  // The step counts as done although nothing was sent, and a later one replaces the earlier: 10,
  // then 30.
  EXPECT_EQ(ReadFile(persistent + "/join_step"), "30");
}

TEST_F(UpdateFlow, NetworkGoingDownDuringTheUpdateHoldsItUntilTheNetworkIsBack) {
  ReleaseBuildWithRelease();
  // The network goes away the moment the client asks for the head.
  GoDownAt(HeadPath(3));
  StartServices();
  StartUpdate();
  ASSERT_TRUE(RunUntil([&] { return network_down.load(); }));
  EXPECT_EQ(update->GetState(), GCUpdate::State::Head);
  RunFor(5000);
  EXPECT_EQ(update->GetState(), GCUpdate::State::Head) << "the update waits";
  EXPECT_GE(Hits("/Develop/Client/Build/ping.txt"), 3) << "the network check goes on";
  EXPECT_FALSE(Exists(ScriptPath()));

  // Nothing but the flag changes; the network check has to notice and let the waiting update go on
  // by itself.
  network_down = false;
  ASSERT_TRUE(RunUntil([&] { return HandedOver(); })) << LogText();
  EXPECT_EQ(Hits(TablePath(3)), 1);
  EXPECT_EQ(LogLines("network is ok").size(), 1u) << LogText();
  EXPECT_EQ(DownloadValue("handed_over"), 1);
}

// The file is there but holds "three". Without a number there is no path to a head, so no head is
// asked for and the flow stops.
TEST_F(UpdateFlow, MissingDefaultReleaseNumberStopsTheFlow) {
  WriteBuildConfig("op_build");
  MakeRelease(3, 3);
  WriteFile(www + "/Develop/Client/Build/slg/default_release_number.bin", "three");
  StartServices();
  StartUpdate();
  ASSERT_TRUE(RunUntilSettled()) << LogText();
  EXPECT_EQ(update->GetState(), GCUpdate::State::Stopped);
  EXPECT_EQ(Hits(HeadPath(3)), 0);
  EXPECT_NE(LogText().find("default release number is not a number: \"three\""), std::string::npos)
      << LogText();
}

TEST_F(UpdateFlow, BuildWithoutAnUpdateServerStopsAndLeavesOtherRequestsAlone) {
  // The empty fourth line is the missing update server.
  WriteFile(resources + "/client_update_info.txt", "com.quillon.qv11\nop_build\nslg\n\n");
  StartServices();
  StartUpdate();
  EXPECT_EQ(update->GetState(), GCUpdate::State::Stopped);
  EXPECT_EQ(LogLines("[GCUpdate] no update server is set").size(), 1u) << LogText();
  EXPECT_EQ(GCHttpGroup::Instance().ping_url, "") << "no network check against no server";
  // The scripts' own requests still get their answers.
  update->InitClientPublicIP(host_port, "/public_ip");
  ASSERT_TRUE(RunUntil([&] { return update->ClientPublicIP().has_value(); }, 2000)) << LogText();
  EXPECT_TRUE(Failures().empty()) << LogText();
}

TEST_F(UpdateFlow, PublicAddressIsTakenOnlyInTheFormOfFourParts) {
  WriteBuildConfig("op_build");
  GCTime::Instance().Start();
  struct Case {
    const char* reply;
    bool taken;
  } cases[] = {{"203.0.113.7", true}, {"255.255.255.255", true}, {"1.2.3", false},
               {"1.2.3.4.5", false},  {"localhost", false},      {"1234.5678.9012.3456", false}};
  for (const Case& c : cases) {
    public_ip_text = c.reply;
    GCUpdate flow;
    flow.InitClientPublicIP(host_port, "/public_ip");
    // Waits for the request to end and not for an address, which a refused reply never brings.
    ASSERT_TRUE(RunUntil([&] { return GCHttpGroup::Instance().GetWaitRequestCnt() == 0; }));
    if (c.taken) {
      ASSERT_TRUE(flow.ClientPublicIP().has_value()) << c.reply;
      EXPECT_EQ(*flow.ClientPublicIP(), c.reply);
    } else {
      EXPECT_FALSE(flow.ClientPublicIP().has_value()) << c.reply;
    }
  }
}

TEST_F(UpdateFlow, DeviceIdAndNamesBeforeAnyUpdate) {
  WriteBuildConfig("op_build");
  OSWrapper::Instance().Init();
  GCUpdate flow;
  EXPECT_EQ(flow.GetIOToolName(), "gcclient-host." + std::to_string(::getpid()));
  flow.SetMachineName("bench-3");
  EXPECT_EQ(flow.GetIOToolName(), "bench-3");
  EXPECT_EQ(flow.CSharpVersion(), 36);
  EXPECT_EQ(flow.OperatingSystem(), "Android");
  EXPECT_EQ(flow.GetClientUpdateHeadString("build_id", 1), "");
  // A player's device of a release build: the engine's id, and the keychain is left alone.
  EXPECT_EQ(flow.UUID(), engine::Application::Instance().DeviceUniqueIdentifier());
  EXPECT_EQ(OSWrapper::Instance().os_impl->GetValueFromKeyChain("com.quillon.qv11", "uuid"), "");
  // A developer's device keeps its id in the keychain.
  GCHiddenRule::Instance().SetDeveloper(true);
  // The keychain was empty a moment ago, so this object falls back on the engine's id and stores
  // it. An id already there wins instead, as in the machine-info test with "dev-device-7".
  GCUpdate developer;
  EXPECT_EQ(developer.UUID(), engine::Application::Instance().DeviceUniqueIdentifier());
  EXPECT_EQ(OSWrapper::Instance().os_impl->GetValueFromKeyChain("com.quillon.qv11", "uuid"),
            developer.UUID());
}

}  // namespace
