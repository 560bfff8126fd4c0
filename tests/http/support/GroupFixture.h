// A client frame loop around a request group, for the group's tests: a loopback server, a
// temporary persistent folder with the client log in it, the virtual clock, and frames that
// run the frame clock (and so the group, the background worker and the network check).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/net/GCHttpGroup.h"
#include "client/script/GCByteArray.h"
#include "client/script/GCDelegate.h"
#include "tests/http/support/TestServer.h"

namespace gctest {

// What an AfterResponse callback saw.
struct Delivery {
  int calls = 0;
  bool got_bytes = false;
  std::string body;  // the whole storage of the array it got
  std::string last_error;  // the group's LastRequestError during the call
  int32_t now_id = 0;
};

class GroupFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One client frame: engine frame start, the frame clock's tick, the engine frame end; then
  // a short idle wait on the network so that loopback transfers can move.
  void Frame();
  // Frames until pred holds or max_frames (or 20 s of real time) pass; whether it held.
  bool RunUntil(const std::function<bool()>& pred, int max_frames = 100000);
  // Moves the clock on by the given milliseconds, then runs one frame.
  void Advance(int64_t ms);

  // A callback that records into deliveries[key].
  GCDelegate::ByteArrayParamDelegate Record(const std::string& key);

  // Lines of the client log that begin with prefix.
  std::vector<std::string> LogLines(const std::string& prefix) const;
  int HitCount(const std::string& path);

  std::unique_ptr<TempDir> dir;
  TestServer server;
  GCHttpGroup& group = GCHttpGroup::Instance();
  std::map<std::string, Delivery> deliveries;
  std::mutex hits_mutex;
  std::map<std::string, int> hits;  // requests the server saw, by path
  std::atomic<bool> stopping{false};
};

}  // namespace gctest
