// The client side of the channel and report tests: a temporary persistent folder with the
// client log in it, the virtual clock, a log tool and a report endpoint on loopback, and
// frames of the frame clock. Pump runs frames without moving the clock (the tool and the
// HTTP server need real time to answer); Advance moves the clock and runs one frame, so every
// time-dependent step happens exactly when a test says.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/GCIO.h"
#include "client/netlog/GCIONetLog.h"
#include "client/netlog/GCIOWarn.h"
#include "tests/netlog/support/LogTool.h"
#include "tests/support/TempFolder.h"

namespace netlogtest {

using TempFolder = ::TempFolder;

class NetLogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One client frame on a clock that stands still.
  void Frame();
  // Frames until pred holds (or 10 s of real time pass); whether it held.
  bool Pump(const std::function<bool()>& pred);
  // Moves the clock on by ms, then runs one frame.
  void Advance(int32_t ms);
  // Sets the tool's host and runs frames until the tool has had `connections` connections
  // and the last one has sent its first frame (the client's name).
  void ConnectTool(const std::string& host = "127.0.0.1", size_t connections = 1);

  int32_t Now() const;
  std::string LogText() const;
  std::vector<std::string> LogLines(const std::string& prefix) const;

  static constexpr const char* kToolName = "tester.4242";
  static constexpr int32_t kReleaseNumber = 20181020;

  std::unique_ptr<TempFolder> dir;
  GCIO& io = GCIO::Instance();
  GCIONetLog& channel = GCIONetLog::Instance();
  GCIOWarn& warn = GCIOWarn::Instance();
  LogTool tool;
};

}  // namespace netlogtest
