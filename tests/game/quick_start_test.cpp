// The README's quick start, command for command: a signed release of the game folder (its key
// made on the way), the development servers setting up a client folder for it, and the
// gcclient command they print, run as printed, through the update and a whole game session.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/game/support/GameRun.h"

namespace {

using gametest::DevServers;
using gametest::LinesWith;
using nlohmann::json;

// Waits until the file holds part; false after timeout_s.
bool WaitForText(const std::string& file, const std::string& part, int timeout_s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadFile(file).find(part) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(QuickStart, ReleaseServersAndThePrintedCommandPlayTheGame) {
  TempDir dir;
  // A developer's first release: no key yet (a home folder of the test's own), so gcpack
  // makes one and says where.
  RunResult release = RunProgram({"/usr/bin/env", "-u", "XDG_CONFIG_HOME", "HOME=" + std::string(dir / "home"),
                                  Tool("gcpack"), "release", "--out", dir / "www", "--game",
                                  gametest::GameDir()});
  ASSERT_EQ(release.code, 0) << release.err;
  EXPECT_NE(release.out.find("made the signing key " + std::string(dir / "home") +
                             "/.config/gcpack/release.sk"),
            std::string::npos)
      << release.out;

  // Each test's servers get a loopback address of their own (the log channel port is fixed).
  DevServers servers;
  ASSERT_TRUE(servers.Start({"--root", dir / "www", "--client-dir", dir / "client"}));
  ASSERT_TRUE(servers.WaitFor([](const json& e) { return e.value("kind", "") == "client"; }, 10000));
  const std::string command = servers.Events("client").at(0).value("command", "");
  ASSERT_NE(command.find("gcclient"), std::string::npos) << command;

  ChildProcess client({"/bin/sh", "-c", "exec " + command});
  const std::string log = dir / "client/data/gc_output.txt";
  const bool played = WaitForText(log, "Game: session summary: all steps done", 90);
  EXPECT_EQ(client.Stop(SIGTERM), 0);
  ASSERT_TRUE(played) << ReadFile(log);

  const std::string text = ReadFile(log);
  EXPECT_EQ(LinesWith(text, "Download: release 1 in place").size(), 1u) << text;
  EXPECT_EQ(text.find("GE_EXC"), std::string::npos) << text;
  // The printed command echoes the log: the developer sees the session as it runs.
  EXPECT_NE(client.Stderr().find("Game: session summary: all steps done"), std::string::npos);
  EXPECT_TRUE(servers.WaitFor([](const json& e) { return e.value("kind", "") == "game_login"; }));
}

}  // namespace
