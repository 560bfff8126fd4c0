// The whole path of the sample game on a development device: a signed release of game/ made
// by gcpack, served by gcdevserver with the developers' machine-info file; the client's first
// start updates, hands over to the released update script, which downloads and checks the
// release's files, moves them into the script package folder and starts the session; a later
// start fetches only the head. A file that fails its check is fetched again, and an update
// that cannot complete leaves the previous release whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/support/GameRun.h"

namespace {

namespace fs = std::filesystem;
using gametest::DevServers;
using gametest::Device;
using gametest::LinesStartingWith;
using gametest::LinesWith;
using nlohmann::json;

constexpr long kMaxFrames = 50000000;  // a bound only: the log tool's quit ends each run
const std::vector<std::string> kGameFiles = {"Session.py", "Client/GCGM.py", "Client/__init__.py",
                                             "samples/hello_client.py", "WorldMap.py"};

class GameUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    RunResult k = RunProgram({Tool("gcpack"), "keygen", dir_ / "keys/release.sk",
                              dir_ / "keys/release.pk"});
    ASSERT_EQ(k.code, 0) << k.err;
    public_key_ = ReadFile(dir_ / "keys/release.pk");
    public_key_ = public_key_.substr(0, public_key_.find('\n'));
    fs::copy(gametest::GameDir(), dir_ / "game", fs::copy_options::recursive);
    for (auto& e : fs::recursive_directory_iterator(dir_ / "game"))
      if (e.path().extension() == ".pyc") fs::remove(e.path());
    fs::create_directories(dir_ / "www");
    std::vector<std::string> server_args = {"--root", dir_ / "www", "--machine-info",
                                            dir_ / "machine_info.bin"};
    for (const std::string& a : ServerArgs()) server_args.push_back(a);
    ASSERT_TRUE(servers_.Start(server_args));
    // A development build (no game operator): the update settings and the log tool's host
    // come from the machine-info file's default row.
    RunResult m = RunProgram({Tool("gcpack"), "machine-info", dir_ / "machine_info.bin",
                              "Android|1|testbox||sample|1|en|" + servers_.HttpHostPort() + "|" +
                                  servers_.bind()});
    ASSERT_EQ(m.code, 0) << m.err;
    device_ = std::make_unique<Device>(device_dir_);
    device_->Configure({"com.quillon.qv11", "", "sample", servers_.HttpHostPort(),
                        "linux_machine_info_host_port " + servers_.HttpHostPort(),
                        "update_public_key " + public_key_,
                        "game_server_host_port " + servers_.GameHostPort()});
  }

  // More gcdevserver options (the fault modes); the release key is dir_/keys/release.sk.
  virtual std::vector<std::string> ServerArgs() { return {}; }

  void Release(int release, int default_release = -1) {
    RunResult r = RunProgram({Tool("gcpack"), "release", "--out", dir_ / "www", "--secret-key",
                              dir_ / "keys/release.sk", "--game", dir_ / "game", "--logic",
                              "sample", "--release", std::to_string(release), "--default-release",
                              std::to_string(default_release < 0 ? release : default_release)});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  std::string Served(int release, const std::string& file) {
    return dir_ / ("www/Develop/Client/Build/sample/" + std::to_string(release) + "/files/" + file);
  }
  std::string Installed(const std::string& file) { return device_->data + "/pycode/" + file; }

  // One start of the client, ended by the log tool once `until` was logged.
  std::string Start(const std::string& until) {
    const size_t from = servers_.Mark();
    device_->Run("", kMaxFrames);
    EXPECT_TRUE(servers_.WaitForLog(until, 60000, from)) << until;
    servers_.Type("quit");
    RunResult r = device_->Wait();
    EXPECT_EQ(r.code, 0) << r.err;
    std::string log = device_->Log();
    EXPECT_EQ(LinesStartingWith(log, "GM quit: stopping the client").size(), 1u) << log;
    return log;
  }

  // Paths the update server served since the last call.
  std::vector<std::string> Served() {
    std::vector<std::string> out;
    auto all = servers_.Events("http");
    for (size_t i = http_seen_; i < all.size(); ++i) out.push_back(all[i]["path"]);
    http_seen_ = all.size();
    return out;
  }
  static int Count(const std::vector<std::string>& paths, const std::string& part) {
    int n = 0;
    for (const auto& p : paths) n += p.find(part) != std::string::npos;
    return n;
  }

  TempDir dir_, device_dir_;
  DevServers servers_;
  std::unique_ptr<Device> device_;
  std::string public_key_;
  size_t http_seen_ = 0;
};

TEST_F(GameUpdate, FirstStartInstallsTheReleaseAndPlaysASecondStartFetchesOnlyTheHead) {
  Release(3);
  std::string log = Start("Game: session summary: ");
  EXPECT_EQ(LinesStartingWith(log, "Download: hand-over 1").size(), 1u) << log;
  EXPECT_EQ(LinesWith(log, "Download: release 3, build ").size(), 1u) << log;
  EXPECT_NE(log.find(": 5 files, 0 current, 0 already staged, 5 to download ("), std::string::npos)
      << log;
  EXPECT_FALSE(LinesStartingWith(log, "Download: 100% (").empty()) << log;
  EXPECT_EQ(LinesWith(log, "Download: release 3 in place: 5 files moved into pycode, 5 downloaded")
                .size(),
            1u)
      << log;
  EXPECT_EQ(LinesWith(log, "Game: session summary: all steps done").size(), 1u) << log;
  EXPECT_TRUE(LinesStartingWith(log, "GE_EXC").empty()) << log;
  // The session ran from the installed release, not from the source tree.
  EXPECT_NE(log.find("File \"" + device_->data + "/pycode/Session.py\""), std::string::npos);
  for (const auto& f : kGameFiles) {
    SCOPED_TRACE(f);
    EXPECT_EQ(ReadFile(Installed(f)), ReadFile(dir_ / ("game/" + f)));
  }
  EXPECT_EQ(ReadFile(device_->data + "/last_release_number"), "3");
  EXPECT_TRUE(fs::is_empty(device_->data + "/pycode_staging"));
  std::vector<std::string> first = Served();
  EXPECT_EQ(Count(first, "/3/client_update_info_table.bin"), 1);
  for (const auto& f : kGameFiles) EXPECT_EQ(Count(first, "/3/files/" + f), 1) << f;
  // The log tool saw the whole run, the update's lines included.
  EXPECT_EQ(servers_.Events("log_client").size(), 1u);

  log = Start("Game: session summary: ");
  EXPECT_NE(log.find(": 5 files, 5 current, 0 already staged, 0 to download (0 bytes)"),
            std::string::npos)
      << log;
  EXPECT_EQ(LinesWith(log, "Game: session summary: all steps done").size(), 1u) << log;
  std::vector<std::string> second = Served();
  EXPECT_EQ(Count(second, "/3/client_update_info_head.bin"), 1);
  EXPECT_EQ(Count(second, "/3/client_update_info_table.bin"), 0);
  EXPECT_EQ(Count(second, "/files/"), 0);
}

TEST_F(GameUpdate, AFileThatFailsItsCheckIsFetchedAgainAndAFailedUpdateKeepsThePreviousRelease) {
  Release(1);
  Start("Game: session summary: all steps done");
  const std::string release1_session = ReadFile(Installed("Session.py"));

  // Release 2 changes two files; the server then serves a damaged copy of one of them.
  WriteFile(dir_ / "game/Session.py", release1_session + "\n# release 2\n");
  WriteFile(dir_ / "game/Client/GCGM.py", ReadFile(dir_ / "game/Client/GCGM.py") + "\n# 2\n");
  Release(2);
  const std::string good = ReadFile(Served(2, "Session.py"));
  std::string bad = good;
  bad[bad.size() / 2] ^= 0x20;  // same size, another hash
  WriteFile(Served(2, "Session.py"), bad);
  Served();

  std::string log = Start("GE_EXC, Download: update failed: ");
  EXPECT_EQ(LinesStartingWith(log, "Download: Session.py: it failed its size or hash check, "
                                   "fetching it again")
                .size(),
            2u)
      << log;
  EXPECT_EQ(LinesStartingWith(log, "GE_EXC").size(), 1u) << log;
  EXPECT_EQ(LinesStartingWith(log, "GE_EXC, Download: update failed: Session.py: it failed its "
                                   "size or hash check 3 times; the previous release stays")
                .size(),
            1u)
      << log;
  EXPECT_TRUE(LinesWith(log, "Game: ").empty()) << "no game on a half-updated release\n" << log;
  EXPECT_EQ(Count(Served(), "/2/files/Session.py"), 3);
  // pycode still holds release 1 whole; the damaged copy was not kept.
  EXPECT_EQ(ReadFile(Installed("Session.py")), release1_session);
  EXPECT_NE(ReadFile(Installed("Client/GCGM.py")), ReadFile(dir_ / "game/Client/GCGM.py"));
  EXPECT_EQ(ReadFile(device_->data + "/last_release_number"), "1");
  EXPECT_FALSE(fs::exists(device_->data + "/pycode_staging/Session.py"));

  // Repaired on the server: the next start fetches only the file still missing.
  WriteFile(Served(2, "Session.py"), good);
  log = Start("Game: session summary: all steps done");
  EXPECT_NE(log.find(": 5 files, 3 current, 1 already staged, 1 to download ("), std::string::npos)
      << log;
  std::vector<std::string> third = Served();
  EXPECT_EQ(Count(third, "/files/"), 1);
  EXPECT_EQ(Count(third, "/2/files/Session.py"), 1);
  EXPECT_EQ(ReadFile(Installed("Session.py")), good);
  EXPECT_EQ(ReadFile(Installed("Client/GCGM.py")), ReadFile(dir_ / "game/Client/GCGM.py"));
  EXPECT_EQ(ReadFile(device_->data + "/last_release_number"), "2");
}

// The client against an update server that fails in each of its ways: each start ends with
// the release applied or cleanly refused, the client stopping when asked, nothing lost.
struct FaultCase {
  const char* name;
  std::vector<std::string> server_args;
  bool applied;      // the release is installed and the game plays
  const char* line;  // a line the client logs
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class UpdateFault : public GameUpdate, public ::testing::WithParamInterface<FaultCase> {
 protected:
  std::vector<std::string> ServerArgs() override {
    std::vector<std::string> args = GetParam().server_args;
    for (std::string& a : args)
      if (a == "KEY") a = dir_ / "keys/release.sk";
    return args;
  }
};

TEST_P(UpdateFault, EndsAppliedOrCleanlyRefused) {
  const FaultCase& c = GetParam();
  Release(1);
  Release(2);
  std::string log;
  if (c.applied) {
    log = Start("Game: session summary: all steps done");
    EXPECT_EQ(LinesWith(log, "Download: release 2 in place").size(), 1u) << log;
    EXPECT_EQ(ReadFile(device_->data + "/last_release_number"), "2");
  } else {
    // Nothing hands over, so no game script takes the log tool's quit: a frame bound ends
    // the run (about 130 s of client time, on the virtual clock).
    device_->Run("", 8000);
    RunResult r = device_->Wait();
    EXPECT_EQ(r.code, 0) << r.err;
    log = device_->Log();
    EXPECT_TRUE(LinesWith(log, "Download: ").empty()) << log;
    EXPECT_FALSE(fs::exists(Installed("Session.py")));
    // Retries back off: a few dozen requests at most, not thousands.
    EXPECT_LT(Served().size(), 40u);
  }
  // The fault was served; a failed attempt that is retried leaves no line of its own.
  EXPECT_FALSE(servers_.Events("fault").empty());
  if (c.line) {
    EXPECT_FALSE(LinesWith(log, c.line).empty()) << c.line << "\n" << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, UpdateFault,
    ::testing::Values(
        FaultCase{"BrokenFirstCopy", {"--fault", "broken", "--fault-once"}, true,
                  "GCError: gzip: "},
        FaultCase{"GzipBomb", {"--fault", "gzip-bomb", "--fault-once"}, true,
                  "body larger than 268435456 bytes"},
        FaultCase{"EndlessBody", {"--fault", "endless", "--fault-once"}, true, nullptr},
        FaultCase{"StalledHead", {"--fault", "stall", "--fault-once"}, true, nullptr},
        FaultCase{"EveryRequestRefused", {"--fault", "refuse-all"}, false,
                  "GE_EXC, retrying(attempt 3 failed, next in "},
        FaultCase{"ExpiredHead", {"--fault", "expired-head", "--secret-key", "KEY"}, false,
                  "GE_EXC [GCUpdate] nothing verified to go on with (no release is stored)"},
        FaultCase{"TableOfAnotherRelease", {"--fault", "table-of:1"}, false,
                  "GE_EXC [GCUpdate] update table refused: the update table's SHA-256 is not the "
                  "one its update head names; fetching it again"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// The server points back to an older release: a development build follows it, and the
// update script never lowers the release number it keeps.
class OlderRelease : public GameUpdate {
 protected:
  std::vector<std::string> ServerArgs() override { return {"--fault", "old-release:1"}; }
};

TEST_F(OlderRelease, DevelopmentBuildFollowsBackAndTheKeptNumberStays) {
  Release(1);
  Release(2);
  // The first start is told release 1 as well; the device's number comes from its own file.
  WriteFile(device_->data + "/last_release_number", "2");
  std::string log = Start("Game: session summary: all steps done");
  EXPECT_EQ(LinesWith(log, "Download: release 1 in place").size(), 1u) << log;
  EXPECT_EQ(ReadFile(device_->data + "/last_release_number"), "2");
}

TEST(GameUpdateScript, TablePathsThatCouldLeaveThePackageFolderAreRefused) {
  TempDir dir;
  Device device(dir);
  WriteFile(dir / "main.py",
            "import os, signal, sys\n"
            "sys.dont_write_bytecode = True  # the source tree stays as it is\n"
            "sys.path.insert(0, '" + gametest::GameDir() + "')\n"
            "import gcclient, Download\n"
            "cases = [('Session.py', True), ('Client/GCGM.py', True), ('a/b/c.bin', True),\n"
            "         ('', False), ('/etc/passwd', False), ('../x.py', False),\n"
            "         ('Client/../../x.py', False), ('a//b', False), ('./x', False),\n"
            "         ('.hidden', False), ('a\\\\b', False), ('a/\\x00b', False)]\n"
            "bad = [p for p, ok in cases if Download.safe_relative_path(p) != ok]\n"
            "gcclient.GCIO.Instance.WriteLine('paths checked, wrong: %r' % bad)\n"
            "os.kill(os.getpid(), signal.SIGTERM)\n");
  device.Run(dir / "main.py", kMaxFrames);
  RunResult r = device.Wait();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(device.Log(), "paths checked, wrong: []").size(), 1u) << device.Log();
}

}  // namespace

namespace {

// The update script's shown progress only goes forward: a file whose first attempt broke off
// and a file that was verified (its in-flight bytes no longer counted) take nothing back.
TEST(GameUpdateScript, ShownProgressNeverGoesBackwards) {
  TempDir dir;
  Device device(dir);
  WriteFile(dir / "main.py",
            "import os, signal, sys\n"
            "sys.dont_write_bytecode = True  # the source tree stays as it is\n"
            "sys.path.insert(0, '" + gametest::GameDir() + "')\n"
            "import gcclient, Download\n"
            "class Request(object):\n"
            "    def __init__(self): self.size = 0\n"
            "    def GetWWWDownloadSize(self): return self.size\n"
            "u = Download.Updater()\n"
            "a = Download.ReleaseFile('a', 500, '0' * 64)\n"
            "b = Download.ReleaseFile('b', 500, '0' * 64)\n"
            "u.files = [a, b]\n"
            "u.total_bytes = 1000\n"
            "for f in u.files:\n"
            "    f.state, f.request = 'fetching', Request()\n"
            "a.request.size = 450; b.request.size = 500; u.progress()  # 95 %\n"
            "b.request = None; b.state = 'ready'; u.downloaded_bytes = 500; u.progress(True)\n"
            "a.request = Request(); u.progress()  # a is fetched again\n"
            "a.request = None; a.state = 'ready'; u.downloaded_bytes = 1000; u.progress(True)\n"
            "os.kill(os.getpid(), signal.SIGTERM)\n");
  device.Run(dir / "main.py", kMaxFrames);
  RunResult r = device.Wait();
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<int> shown;
  for (const std::string& line : LinesStartingWith(device.Log(), "Download: "))
    shown.push_back(std::stoi(line.substr(10)));
  EXPECT_EQ(shown, (std::vector<int>{95, 100})) << device.Log();
}

}  // namespace
