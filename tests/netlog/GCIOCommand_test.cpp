// Commands from the log tool reach the game scripts' "Client.GCGM" in the real interpreter.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/netlog/GCIONetLog.h"
#include "tests/netlog/support/LogTool.h"
#include "tests/script/support/ScriptFixture.h"

namespace {

class CommandTest : public script_test::ScriptTest {
 protected:
  bool PumpUntil(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (pred()) return true;
      script_test::Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return pred();
  }
  netlogtest::LogTool tool;
};

TEST_F(CommandTest, ToolCommandsAreHandedToTheScriptsInOrder) {
  AttachNetLog();  // the boot attaches the channel; this fixture does not run the boot
  GCIO& io = GCIO::Instance();
  const int port = tool.port();
  io.SetIOToolPortSource([port] { return port; });
  script_test::Frame(70);  // past the first second of up-time
  io.SetHost("127.0.0.1");
  ASSERT_TRUE(PumpUntil([&] { return !tool.Frames(0).empty(); })) << box->LogText();
  const std::string chinese = "\xE5\x8A\xA0\xE9\x87\x91\xE5\xB8\x81";
  tool.SendFrame(0, "add_gold 100");
  tool.SendRaw(0, std::string("\x04\x00\x00\x00", 4));  // empty: not a command
  tool.SendFrame(0, chinese + " 5");
  ASSERT_TRUE(PumpUntil([&] { return box->LogCount("GM command: ") >= 2; })) << box->LogText();
  EXPECT_EQ(box->LogCount("GM command: add_gold 100\n"), 1);
  EXPECT_EQ(box->LogCount("GM command: " + chinese + " 5\n"), 1);
  ASSERT_TRUE(Run("import Client.GCGM\n"
                  "n = len(Client.GCGM.commands)\n"
                  "ok = Client.GCGM.commands == ['add_gold 100', '" + chinese + " 5']\n"));
  EXPECT_EQ(Global("n"), 2);
  EXPECT_EQ(Global("ok"), 1);
  // The scripts' own log line went to the tool as well.
  ASSERT_TRUE(PumpUntil([&] {
    for (const std::string& f : tool.Frames(0))
      if (f == "GM command: add_gold 100\n") return true;
    return false;
  }));
}

}  // namespace
