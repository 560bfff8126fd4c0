/*
 * Drives the client from the test's thread, frame by frame, on a virtual clock. SetUp points the
 * client at a temporary folder and the log tool, and the tests then move things on through Frame,
 * directly or by way of Pump and Advance. Log checks read the file afresh on each call.
 */
#include "tests/netlog/support/NetLogFixture.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/core/GCTime.h"
#include "platform/engine/Application.h"
#include "platform/engine/Http.h"
#include "platform/engine/Time.h"

namespace fs = std::filesystem;

namespace netlogtest {

void NetLogTest::SetUp() {
  dir = std::make_unique<TempFolder>();
  // The folder must be set before StartFileLog, because the client log lives in it.
  engine::Application::Instance().persistent_data_path = dir->path();
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  io.StartFileLog();
  GCTime::Instance().Start();
  const int port = tool.port();
  io.SetIOToolPortSource([port] { return port; });
  io.SetIOToolNameSource([] { return std::string(kToolName); });
  io.SetReleaseNumberSource([] { return kReleaseNumber; });
  // The channel reconnects only once a second has passed since its last attempt (at 0).
  Advance(1001);
}

void NetLogTest::TearDown() { io.Stop(); }

void NetLogTest::Frame() {
  // The engine clock begins the frame first, so that GCTime updates from this frame's time.
  engine::Time::Instance().BeginFrame();
  GCTime::Instance().Update();
  // Both branches give up a little real time, so the server threads can answer and Pump does not
  // spin.
  if (engine::Http::Instance().Running() > 0)
    engine::Http::Instance().Wait(1);
  else
    std::this_thread::sleep_for(std::chrono::microseconds(300));
}

bool NetLogTest::Pump(const std::function<bool()>& pred) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    Frame();
  }
  // A last look, for a condition that the final frame made true.
  return pred();
}

void NetLogTest::Advance(int32_t ms) {
  // Milliseconds become nanoseconds: 1001 gives 1,001,000,000. The 64-bit product matters, as 32
  // bits would overflow from 2148 ms on.
  engine::Time::Instance().AdvanceVirtual(int64_t{ms} * 1000000);
  Frame();
}

void NetLogTest::ConnectTool(const std::string& host, size_t connections) {
  io.SetHost(host);
  ASSERT_TRUE(Pump([&] {
    // The count is checked first, so the index connections - 1 names a connection that exists.
    return tool.Connections() >= connections && !tool.Frames(connections - 1).empty();
  })) << LogText();
  ASSERT_EQ(tool.Frames(connections - 1)[0], kToolName);
}

int32_t NetLogTest::Now() const { return GCTime::Instance().client_up_msecond; }

std::string NetLogTest::LogText() const {
  std::ifstream in(io.LogFilePath(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> NetLogTest::LogLines(const std::string& prefix) const {
  std::istringstream in(LogText());
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

}  // namespace netlogtest
