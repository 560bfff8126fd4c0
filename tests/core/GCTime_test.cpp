/*
 * Runs GCTime on the engine's virtual clock and checks its up-time, per-second list, focus
 * counting, server time and callback order. A test calls Start, moves virtual time and calls
 * Update, which takes the sample the up-time getters then report. IsRunFrameTime differs: its
 * answer changes between two updates as the clock moves. The last tests let callbacks throw, to
 * fix which failures stay inside Update and what is already stored when one gets out.
 */
#include "client/core/GCTime.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "client/core/GCIO.h"
#include "client/script/GCDelegate.h"
#include "platform/engine/Application.h"
#include "tests/support/TempFolder.h"

namespace {

void Advance(int64_t ms) { engine::Time::Instance().AdvanceVirtual(ms * 1000000); }

// Up-time runs from Start, while FrameAt takes a reading of the engine clock; the two agree as
// long as Start is called at clock zero, as in the tests that use FrameAt.
class GCTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
    time.SetSecondCallback(GCDelegate::EmptyDelegate::Of(&seconds, [this] { ++seconds; }));
  }
  // Moves the clock on to the given up-time and runs one frame tick there.
  void FrameAt(int64_t ms) {
    // Advance takes a step, so the current reading is taken off the target: at 10200,
    // FrameAt(10300) advances 100 ms. Targets must not go backwards within a test.
    Advance(ms - engine::Time::Instance().NowNanos() / 1000000);
    time.Update();
  }
  GCTime time;
  int seconds = 0;  // runs of the per-second list
};

}  // namespace

TEST_F(GCTimeTest, StoppedClockCountsFramesOnly) {
  Advance(5000);
  time.Update();
  time.Update();
  EXPECT_EQ(time.UpdateCnt(), 2);
  EXPECT_EQ(time.ClientUpMillisecond(), 0);
  EXPECT_EQ(seconds, 0);

  time.Start();  // up-time counts from here, not from the clock's zero
  Advance(500);
  time.Start();  // no effect
  Advance(700);
  time.Update();
  // 500 + 700: a restart by the second Start would leave 700 here.
  EXPECT_EQ(time.ClientUpMillisecond(), 1200);
  EXPECT_EQ(time.UpdateJap(), 1200);
  EXPECT_EQ(time.ClientUpSecond(), 1);
  EXPECT_EQ(seconds, 1);
}

TEST_F(GCTimeTest, TimeSamplesAndThePerSecondList) {
  time.Start();
  FrameAt(900);
  FrameAt(900);  // 0 ms apart
  EXPECT_EQ(time.UpdateJap(), 0);
  EXPECT_EQ(seconds, 0);

  FrameAt(4400);  // a 3,500 ms frame, from second 0 to second 4
  EXPECT_EQ(time.UpdateJap(), 3500);
  EXPECT_EQ(time.ClientUpSecond(), 4);
  EXPECT_EQ(seconds, 1);  // once, not once per second passed

  FrameAt(7900);  // second 4 to 7: a jump of 3
  EXPECT_EQ(time.ClientUpSecond(), 7);
  EXPECT_EQ(seconds, 2);
  EXPECT_EQ(time.UpdateCnt(), 4);
}

TEST_F(GCTimeTest, LostFocusCountsTheSecondsFramesSawUnfocused) {
  std::vector<int32_t> focus_calls;
  time.SetApplicationFocusCallback(
      GCDelegate::IntParamDelegate::Of(&focus_calls, [&](int32_t f) { focus_calls.push_back(f); }));
  time.Start();
  FrameAt(10200);
  time.OnApplicationFocus(false);  // at client second 10
  for (int64_t ms = 10300; ms <= 14900; ms += 100) FrameAt(ms);
  EXPECT_EQ(time.LostFocusSecond(), 4);  // one at the first sample of seconds 11 to 14
  // Focus returns at 14950 with no Update in between, so the last sample still says second 14 and
  // the count stays 14 - 10 = 4.
  Advance(50);
  time.OnApplicationFocus(true);
  EXPECT_EQ(time.LostFocusSecond(), 4);
  FrameAt(20000);
  EXPECT_EQ(time.LostFocusSecond(), 4);
  EXPECT_EQ(focus_calls, (std::vector<int32_t>{0, 1}));
}

TEST_F(GCTimeTest, FocusLostInTheFirstSecondIsNotCounted) {
  time.Start();
  FrameAt(300);
  time.OnApplicationFocus(false);
  // These frames enter seconds 1, 2 and 3, yet nothing is counted, because the loss fell in client
  // second 0.
  for (int64_t ms = 400; ms <= 3500; ms += 100) FrameAt(ms);
  EXPECT_EQ(time.LostFocusSecond(), 0);
}

TEST_F(GCTimeTest, ServerTimeByOffset) {
  int syncs = 0;
  time.SetSyncServerUnixTimeDriven(GCDelegate::EmptyDelegate::Of(&syncs, [&] { ++syncs; }));
  time.Start();
  FrameAt(100500);
  EXPECT_EQ(time.ServerUnixTime(), 100);  // before any synchronisation: the up-time
  time.SetServerUnixTime(1600000000);
  EXPECT_EQ(syncs, 1);
  FrameAt(160200);
  // The sync came at up-second 100, so the result is 1600000000 + (160 - 100).
  EXPECT_EQ(time.ServerUnixTime(), 1600000060);
}

TEST_F(GCTimeTest, FrameTimeBudget) {
  time.Start();
  FrameAt(1000);
  EXPECT_FALSE(time.IsRunFrameTime());
  Advance(25);
  EXPECT_FALSE(time.IsRunFrameTime());
  Advance(1);  // 26 ms of work in this frame
  EXPECT_TRUE(time.IsRunFrameTime());
  // The budget is measured from the last Update, so a new tick starts it afresh.
  time.Update();
  EXPECT_FALSE(time.IsRunFrameTime());
}

TEST_F(GCTimeTest, UpTimeHoldsAtTheEndOfThe32BitRange) {
  time.Start();
  FrameAt(1000);
  // Widened to 64 bits before the addition, which would overflow in int32_t.
  Advance(int64_t{std::numeric_limits<int32_t>::max()} + 5000);
  time.Update();
  EXPECT_EQ(time.ClientUpMillisecond(), std::numeric_limits<int32_t>::max());
  Advance(100000);
  time.Update();
  EXPECT_EQ(time.ClientUpMillisecond(), std::numeric_limits<int32_t>::max());
  // Both samples sit at the limit, so their difference is 0 although 100 s went by.
  EXPECT_EQ(time.UpdateJap(), 0);
}

TEST_F(GCTimeTest, PerFrameListIsGuardedAndTheNetStepAlwaysRuns) {
  TempFolder tmp;
  engine::Application::Instance().persistent_data_path = tmp.path();
  GCIO::Instance().StartFileLog();

  std::vector<std::string> calls;
  auto add = [&](const char* name, bool fail) {
    // name is captured by value because the callback runs after add has returned; calls is a local
    // of the test and outlives the updates.
    time.SetUpdateCallback(time.UpdateCallback() + GCDelegate::EmptyDelegate::Of(name, [&calls, name, fail] {
                             calls.push_back(name);
                             if (fail) throw std::runtime_error("frame callback failed");
                           }));
  };
  add("a", false);
  add("b", true);
  add("c", false);
  time.SetNetUpdateStep([&] { calls.push_back("net"); });
  time.Start();
  time.Update();
  time.Update();
  // b throws, so c is skipped in both ticks, while the net step still runs and b stays in the
  // list.
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "net", "a", "b", "net"}));
  std::string log = ReadWholeFile(GCIO::Instance().LogFilePath());
  EXPECT_NE(log.find("std::runtime_error: frame callback failed\n  at "), std::string::npos) << log;
}

TEST_F(GCTimeTest, PerSecondAndFocusFailuresReachTheCaller) {
  std::vector<std::string> calls;
  time.SetUpdateCallback(GCDelegate::EmptyDelegate::Of(&calls, [&] { calls.push_back("frame"); }));
  time.SetNetUpdateStep([&] { calls.push_back("net"); });
  time.SetSecondCallback(GCDelegate::EmptyDelegate::Of(&calls, [] { throw std::runtime_error("second"); }));
  time.SetApplicationFocusCallback(
      GCDelegate::IntParamDelegate::Of(&calls, [](int32_t) { throw std::runtime_error("focus"); }));
  time.Start();
  FrameAt(500);
  Advance(600);
  EXPECT_THROW(time.Update(), std::runtime_error);  // escapes before the frame list and net step
  EXPECT_EQ(calls, (std::vector<std::string>{"frame", "net"}));
  // The new second was stored before the callback threw; the same holds for lost_focus_start_time
  // below.
  EXPECT_EQ(time.ClientUpSecond(), 1);
  EXPECT_THROW(time.OnApplicationFocus(false), std::runtime_error);
  EXPECT_EQ(time.lost_focus_start_time, 1);
}
