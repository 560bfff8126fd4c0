// The sample game's session from the scripts in the source tree, in the real client against
// the real development servers: each step's line in the client's log, and what the servers
// saw of it; failures end the session with their reason and a summary; log tool commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/support/GameRun.h"

namespace {

using gametest::DevServers;
using gametest::Device;
using gametest::LinesStartingWith;
using gametest::LinesWith;
using nlohmann::json;

constexpr long kMaxFrames = 50000000;  // a bound only: the session ends the run itself

// A script that runs the session from the source tree, ticking it every 100 ms of client time
// as the update script does, and stops the client when the session is over (unless the log
// tool is to do that).
std::string SessionScript(const TempDir& dir, bool quit_at_end, const std::string& log_host = "") {
  std::string s =
      "import os, signal, sys\n"
      "sys.dont_write_bytecode = True  # the source tree stays as it is\n"
      "sys.path.insert(0, '" + gametest::GameDir() + "')\n"
      "import gcclient\n"
      "import Session\n"
      "T = gcclient.GCTime.Instance\n"
      "last = [0]\n"
      "def frame():\n"
      "    if T.ClientUpMillisecond - last[0] >= 100:\n"
      "        last[0] = T.ClientUpMillisecond\n"
      "        Session.tick()\n"
      "T.UpdateCallback += frame\n";
  if (!log_host.empty()) s += "gcclient.GCIO.Instance.SetHost('" + log_host + "')\n";
  s += quit_at_end ? "Session.start(lambda s: os.kill(os.getpid(), signal.SIGTERM))\n"
                   : "Session.start()\n";
  WriteFile(dir / "main.py", s);
  return dir / "main.py";
}

class GameSession : public ::testing::Test {
 protected:
  void SetUp() override { device_ = std::make_unique<Device>(dir_); }

  std::string Script(bool quit_at_end, const std::string& log_host = "") {
    return SessionScript(dir_, quit_at_end, log_host);
  }

  void ConfigureFor(const DevServers& servers, std::vector<std::string> more = {}) {
    std::vector<std::string> lines = {"game_server_host_port " + servers.GameHostPort(),
                                      "game_web_host_port " + servers.HttpHostPort()};
    lines.insert(lines.end(), more.begin(), more.end());
    device_->ConfigureWithoutUpdates(lines);
  }

  RunResult RunToEnd(const std::string& script) {
    device_->Run(script, kMaxFrames);
    return device_->Wait();
  }

  TempDir dir_;
  std::unique_ptr<Device> device_;
};

TEST_F(GameSession, EveryStepRunsAndTheServersSeeIt) {
  DevServers servers;
  ASSERT_TRUE(servers.Start());
  ConfigureFor(servers, {"game_account hero_7"});
  RunResult r = RunToEnd(Script(true));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("gcclient: stopped after"), std::string::npos) << r.err;
  const std::string log = device_->Log();

  // One line per step, in order.
  const std::vector<std::string> steps = {
      "Game: session starts: game server " + servers.GameHostPort() + ", web " +
          servers.HttpHostPort() + ", account hero_7",
      "Game: connected to " + servers.GameHostPort(),
      "Game: logged in as hero_7, role id ",
      "Game: 3 heartbeats answered, round trips ",
      "Game: echo of ",
      "Game: big message of 200000 bytes in 4 frames, delivered in ",
      "Game: 4 batched calls ran in one crossing",
      "Game: 6 packed values saved to session_values.bytes",
      "Game: web page gave ",
      "Game: warning report sent to " + servers.HttpHostPort() + "/warn_report",
      "Game: SDK login as user dev-",
      "Game: clean end",
      "Game: session summary: all steps done; 6 messages sent (",
      ", 9 received (",
  };
  size_t at = 0;
  for (const auto& step : steps) {
    size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << log;
    at = found;
  }
  EXPECT_NE(log.find("a missing page gave its error as the response: 404 Not Found"),
            std::string::npos);
  EXPECT_EQ(LinesWith(log, "Game: batched line ").size(), 3u) << log;
  EXPECT_TRUE(LinesStartingWith(log, "GE_EXC").empty()) << log;
  EXPECT_NE(log.find(" bytes); 3 heartbeats; big message 4 frames; "
                     "4 batched calls; 2 pages; 1 warnings reported; 3 SDK messages"),
            std::string::npos)
      << log;
  EXPECT_TRUE(std::filesystem::exists(device_->data + "/game/session_values.bytes"));

  auto logins = servers.Events("game_login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0]["account"], "hero_7");
  EXPECT_EQ(logins[0]["result"], 0);
  auto big = servers.Events("game_big");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0]["total"], 200000);
  EXPECT_EQ(big[0]["parts"], 4);
  EXPECT_EQ(servers.Events("game_disconnect").size(), 1u) << "the session hangs up at its end";
  // The warning was raised twice and reported once, with the role that logged in.
  auto warns = servers.Events("warn");
  ASSERT_EQ(warns.size(), 1u);
  EXPECT_NE(warns[0]["warn"].get<std::string>().find("WarningTestError: session warning test (first)"),
            std::string::npos)
      << warns[0].dump();
  EXPECT_EQ(warns[0]["role_id"], std::to_string(logins[0]["role_id"].get<int>()));
  int pages = 0, missing = 0;
  for (const json& e : servers.Events("http")) {
    if (e["path"] == "/public_ip" && e["status"] == 200) ++pages;
    if (e["path"] == "/no_such_page" && e["status"] == 404) ++missing;
  }
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(missing, 1);
}

struct FailureCase {
  const char* name;
  std::vector<std::string> server_options;
  std::vector<std::string> settings;  // replace the default ones when not empty
  const char* failure;                // the GE_EXC line
};

TEST_F(GameSession, AFailingStepEndsTheSessionWithItsReasonAndASummary) {
  const std::vector<FailureCase> cases = {
      {"refused login", {"--login-token", "letmein"}, {},
       "GE_EXC, Game: step login failed: login refused with result 2"},
      {"no game server setting", {}, {"game_web_host_port 127.0.0.1:1"},
       "GE_EXC, Game: step settings failed: no game_server_host_port in the build configuration"},
      {"nothing listening", {}, {"game_server_host_port 127.0.0.1:1"},
       "GE_EXC, Game: step connect failed: cannot connect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Device device(dir);
    DevServers servers;
    ASSERT_TRUE(servers.Start(c.server_options));
    if (c.settings.empty()) {
      device.ConfigureWithoutUpdates({"game_server_host_port " + servers.GameHostPort(),
                        "game_web_host_port " + servers.HttpHostPort()});
    } else {
      device.ConfigureWithoutUpdates(c.settings);
    }
    device.Run(SessionScript(dir, true), kMaxFrames);
    RunResult r = device.Wait();
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string log = device.Log();
    EXPECT_EQ(LinesStartingWith(log, "GE_EXC, Game:"), std::vector<std::string>{c.failure})
        << log;
    std::string failed_at = std::string(c.failure).substr(std::string("GE_EXC, Game: step ").size());
    failed_at = failed_at.substr(0, failed_at.find(" failed: "));
    EXPECT_EQ(LinesWith(log, "Game: session summary: failed at " + failed_at + ": ").size(), 1u)
        << log;
    EXPECT_TRUE(LinesWith(log, "Game: clean end").empty()) << log;
  }
}

TEST_F(GameSession, LogToolCommandsReachTheGameAndQuitEndsTheRunCleanly) {
  DevServers servers;
  ASSERT_TRUE(servers.Start({"--command", "echo hello from the tool", "--command", "stats",
                             "--command", "warn", "--command", "dance"}));
  ConfigureFor(servers);
  device_->Run(Script(false, servers.bind()), kMaxFrames);
  ASSERT_TRUE(servers.WaitForLog("Game: session summary: all steps done"));
  // With the warning test on, a traceback is logged every wall-clock second; the
  // filter reports it once, whatever number it carries.
  ASSERT_TRUE(servers.WaitForLog("WarningTestError: log tool warning test (tick 2)"));
  // The report goes out over HTTP while the game runs on: wait until the server has it.
  ASSERT_TRUE(servers.WaitFor([](const json& e) {
    return e["kind"] == "warn" &&
           e["warn"].get<std::string>().find("log tool warning test (tick") != std::string::npos;
  }));
  servers.Type("warn");
  ASSERT_TRUE(servers.WaitForLog("GM warn: warning test off"));
  servers.Type("quit");
  RunResult r = device_->Wait();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("gcclient: stopped after"), std::string::npos) << r.err;

  const std::string log = device_->Log();
  EXPECT_EQ(LinesStartingWith(log, "GM echo: hello from the tool").size(), 1u) << log;
  auto stats = LinesStartingWith(log, "GM stats: up ");
  ASSERT_EQ(stats.size(), 1u) << log;
  EXPECT_NE(stats[0].find(", commands 2"), std::string::npos) << stats[0];
  EXPECT_EQ(LinesStartingWith(log, "GM warn: warning test on").size(), 1u) << log;
  EXPECT_EQ(LinesStartingWith(log, "GM unknown command 'dance' (commands: echo, quit, stats, warn)")
                .size(),
            1u)
      << log;
  EXPECT_EQ(LinesStartingWith(log, "GM quit: stopping the client").size(), 1u) << log;
  EXPECT_TRUE(LinesStartingWith(log, "GE_EXC").empty()) << log;
  // The client named itself and streamed its lines; the commands went out once each.
  EXPECT_EQ(servers.Events("log_client").size(), 1u);
  EXPECT_EQ(servers.Events("command_sent").size(), 6u);
  int tick_reports = 0;
  for (const json& e : servers.Events("warn"))
    if (e["warn"].get<std::string>().find("log tool warning test (tick") != std::string::npos) ++tick_reports;
  EXPECT_EQ(tick_reports, 1);
}

}  // namespace
