// The remote log channel against a log tool on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/net/GCSocket.h"
#include "platform/engine/Time.h"
#include "tests/netlog/support/NetLogFixture.h"

namespace {

using netlogtest::NetLogTest;

std::vector<std::string> Without(std::vector<std::string> frames, const std::string& text) {
  frames.erase(std::remove(frames.begin(), frames.end(), text), frames.end());
  return frames;
}

TEST_F(NetLogTest, NameComesFirstThenLinesWrittenBeforeAndAfterTheConnect) {
  io.SetHost("127.0.0.1");
  // The trailing 1 is the count of SetHost calls, the same number as sethost_version.
  EXPECT_EQ(LogLines("Set IO Tool Host: "), std::vector<std::string>{"Set IO Tool Host: 127.0.0.1 1"});
  io.WriteLine("before connect");
  // write adds no line end, and each call becomes a frame of its own, whether or not the text ends
  // a line.
  io.write("no line end");
  ASSERT_TRUE(Pump([&] { return tool.Frames(0).size() >= 3; }));
  // A null text is written as the word "null" with a line end.
  io.WriteLine(nullptr);
  ASSERT_TRUE(Pump([&] { return tool.Frames(0).size() >= 4; }));
  EXPECT_EQ(tool.Frames(0), (std::vector<std::string>{netlogtest::NetLogTest::kToolName,
                                                      "before connect\n", "no line end", "null\n"}));
  EXPECT_FALSE(tool.Malformed(0));
  // The file has the lines too, but not the client's name.
  EXPECT_NE(LogText().find("before connect\nno line endnull\n"), std::string::npos);
}

// The line end counts towards the limit. 25,000 letters make 25,001 units and go as 10,000, 10,000
// and 5,001; 9,999 letters and the line end just fill one piece; 10,000 letters push the line end
// into a piece of its own.
TEST_F(NetLogTest, LongTextsGoInPiecesOfTenThousandCodeUnits) {
  ConnectTool();
  struct Case {
    std::string line;                 // written with WriteLine
    std::vector<std::string> pieces;  // as the tool receives them
  };
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 code units
  const std::string han = "\xE4\xB8\xAD";        // U+4E2D: one code unit, three bytes
  std::string han_line;
  // 10,001 characters of one unit and three bytes each: the cut after 10,000 units falls at byte
  // 30,000, which shows that units are counted and not bytes.
  for (int i = 0; i < 10001; ++i) han_line += han;
  const std::vector<Case> cases = {
      {std::string(25000, 'a'),
       {std::string(10000, 'a'), std::string(10000, 'a'), std::string(5000, 'a') + "\n"}},
      {std::string(9999, 'b'), {std::string(9999, 'b') + "\n"}},
      {std::string(10000, 'c'), {std::string(10000, 'c'), "\n"}},
      // A surrogate pair is never cut in two: that piece holds 9,999 code units.
      {std::string(9999, 'd') + smile + "e", {std::string(9999, 'd'), smile + "e\n"}},
      {han_line, {han_line.substr(0, 30000), han + "\n"}},
  };
  // Frames already received, the client's name among them, are skipped; each case compares only
  // what came after.
  size_t seen = tool.Frames(0).size();
  for (const Case& c : cases) {
    io.WriteLine(c.line);
    ASSERT_TRUE(Pump([&] { return tool.Frames(0).size() >= seen + c.pieces.size(); }));
    std::vector<std::string> frames = tool.Frames(0);
    std::vector<std::string> got(frames.begin() + seen, frames.end());
    EXPECT_EQ(got.size(), c.pieces.size()) << c.line.size();
    for (size_t k = 0; k < got.size() && k < c.pieces.size(); ++k)
      EXPECT_EQ(got[k], c.pieces[k]) << "line of " << c.line.size() << " bytes, piece " << k;
    seen = frames.size();
  }
  EXPECT_FALSE(tool.Malformed(0));
}

TEST_F(NetLogTest, AnsweredPingKeepsTheLinkAndASilentToolIsDroppedAfterThreeSeconds) {
  ConnectTool();
  channel.Ping();
  // ping_time holds the time of the unanswered ping, and 0 means that none is outstanding.
  EXPECT_EQ(channel.ping_time, Now());
  ASSERT_TRUE(Pump([&] { return channel.ping_time == 0; }));  // the tool's answer cleared it
  EXPECT_EQ(tool.Frames(0).back(), "ping\n");
  // Far beyond the three-second limit, but the limit applies only while a ping is unanswered.
  Advance(5000);
  EXPECT_TRUE(channel.socket->IsConnect());
  EXPECT_EQ(tool.Connections(), 1u);

  tool.answer_pings = false;
  channel.Ping();
  const int32_t sent = channel.ping_time;
  channel.Ping();  // one outstanding at a time
  // A second ping must not renew the time stamp, or repeated pings would put off the time-out for
  // ever.
  EXPECT_EQ(channel.ping_time, sent);
  Advance(3000);
  EXPECT_TRUE(channel.socket->IsConnect()) << "3,000 ms is not yet too late";
  // The limit is passed only by more than 3,000 ms, so this one millisecond decides.
  Advance(1);
  // Dropped, and (the last attempt being long ago) connecting again in the same step.
  EXPECT_EQ(channel.ping_time, 0);
  EXPECT_EQ(channel.connect_time, Now());
  ASSERT_TRUE(Pump([&] { return tool.Connections() == 2 && !tool.Frames(1).empty(); }));
  EXPECT_EQ(tool.Frames(1)[0], netlogtest::NetLogTest::kToolName);
  EXPECT_TRUE(Pump([&] { return tool.Closed(0); }));
  // The pings are filtered out because only the rest matters: nothing but the name was sent on the
  // first link.
  EXPECT_EQ(Without(tool.Frames(0), "ping\n").size(), 1u);  // only the name
}

TEST_F(NetLogTest, FocusLinesAndAPingWhenFocusReturns) {
  ConnectTool();
  tool.answer_pings = false;
  // The focus relay's own time sample gives the milliseconds since the last frame.
  engine::Time::Instance().AdvanceVirtual(40 * 1000000);
  GCTime::Instance().OnApplicationFocus(false);
  // Losing the focus writes a line but sends no ping; only its return does.
  EXPECT_EQ(channel.ping_time, 0);
  Advance(100);
  // Moves the clock without running a frame, so the whole 250 ms lies between the last frame and
  // the focus change and shows up in the log line.
  engine::Time::Instance().AdvanceVirtual(250 * 1000000);
  GCTime::Instance().OnApplicationFocus(true);
  EXPECT_EQ(LogLines("Application Focus: "),
            (std::vector<std::string>{"Application Focus: 0  40", "Application Focus: 1  250"}));
  // The returning focus checks the link at once, since the tool may have gone away in the
  // meantime.
  EXPECT_EQ(channel.ping_time, Now());
  ASSERT_TRUE(Pump([&] { return tool.Frames(0).size() >= 2; }));
  EXPECT_EQ(tool.Frames(0)[1], "ping\n");
}

TEST_F(NetLogTest, NewHostDropsTheLinkAndConnectsInTheSameStepOnceASecondHasPassed) {
  ConnectTool("127.0.0.1");
  const int32_t first_attempt = channel.connect_time;
  // Within a second of the last attempt: dropped, but not yet connected again.
  io.SetHost("localhost");
  EXPECT_EQ(io.sethost_version, 2);
  // The step sees that sethost_version (2) differs from connect_version (1) and drops the link.
  // connect_version moves on only with the next attempt, which the one-second spacing still holds
  // back.
  Frame();
  EXPECT_FALSE(channel.socket->IsConnect());
  EXPECT_EQ(channel.connect_time, first_attempt);
  EXPECT_EQ(channel.connect_version, 1);
  // Moves to exactly 1,000 ms after the first attempt, whatever has already passed: after 16 ms,
  // for example, by another 984.
  Advance(1000 - (Now() - first_attempt));
  EXPECT_EQ(channel.connect_time, first_attempt) << "exactly 1,000 ms is not more than a second";
  Advance(1);
  EXPECT_EQ(channel.connect_time, Now());
  EXPECT_EQ(channel.connect_version, 2);
  EXPECT_EQ(io.host, "localhost");
  ASSERT_TRUE(Pump([&] { return tool.Connections() == 2 && !tool.Frames(1).empty(); }));
  EXPECT_EQ(tool.Frames(1)[0], netlogtest::NetLogTest::kToolName);

  // Once connected with the new host, further steps keep the link.
  Advance(5000);
  EXPECT_TRUE(channel.socket->IsConnect());
  EXPECT_EQ(tool.Connections(), 2u);
}

TEST_F(NetLogTest, NoneAsFirstHostCreatesAChannelThatNeverConnects) {
  io.SetHost(static_cast<const char*>(nullptr));
  // The two spaces enclose the empty host, and the call is counted like any other.
  EXPECT_EQ(LogLines("Set IO Tool Host:"), std::vector<std::string>{"Set IO Tool Host:  1"});
  EXPECT_TRUE(channel.HasNetLog());
  EXPECT_EQ(io.host, "");
  // Seven seconds of steps, many times the retry spacing, so an attempt with an empty host would
  // have had every chance to show.
  for (int i = 0; i < 10; ++i) Advance(700);
  EXPECT_EQ(tool.Connections(), 0u);
  // A later host is taken; none again keeps it.
  io.SetHost("127.0.0.1");
  // A null host leaves the stored one alone but still raises the version, which is why it stands
  // at 3 below.
  io.SetHost(static_cast<const char*>(nullptr));
  EXPECT_EQ(io.host, "127.0.0.1");
  EXPECT_EQ(io.sethost_version, 3);
  Advance(1001);
  EXPECT_TRUE(Pump([&] { return tool.Connections() == 1; }));
}

TEST_F(NetLogTest, RefusedConnectsAreRetriedOncePerSecond) {
  int refusing_port;
  {
    // The tool is destroyed at the end of this block, which leaves a port number where nobody
    // listens.
    netlogtest::LogTool gone;  // a port that was listening a moment ago
    refusing_port = gone.port();
  }
  io.SetIOToolPortSource([refusing_port] { return refusing_port; });
  io.SetHost("127.0.0.1");
  std::vector<int32_t> attempts;
  for (int i = 0; i < 35; ++i) {
    Advance(100);
    // A changed connect_time marks a new attempt, so each one is recorded once however many steps
    // pass in between.
    if (attempts.empty() || attempts.back() != channel.connect_time) attempts.push_back(channel.connect_time);
    // Let the attempt fail in real time before the clock moves on.
    Pump([&] { return !channel.socket->IsConnecting(); });
  }
  ASSERT_GE(attempts.size(), 3u);
  // The clock moves by 100 ms, and at 1,000 ms the wait is not yet over, so the next attempt comes
  // at 1,100. The 3,500 ms of the loop thus hold at least three.
  for (size_t k = 1; k < attempts.size(); ++k) EXPECT_EQ(attempts[k] - attempts[k - 1], 1100);
  Frame();
  // The transport logs each refused attempt once.
  const std::string failure = "connect 127.0.0.1:" + std::to_string(refusing_port) + " failed";
  int failures = 0;
  const std::string log = LogText();
  for (size_t at = log.find(failure); at != std::string::npos; at = log.find(failure, at + 1))
    ++failures;
  EXPECT_EQ(failures, static_cast<int>(attempts.size()));
}

TEST_F(NetLogTest, LeakLinesInOrderAndTheDelegateCountEndsTheStep) {
  ConnectTool();
  tool.answer_pings = false;
  // The open ping serves as a probe: any frame from the tool, even an empty one, clears ping_time,
  // so its value tells whether a step has read the socket.
  channel.Ping();
  ASSERT_TRUE(Pump([&] { return tool.Frames(0).size() >= 2; }));
  tool.SendRaw(0, std::string("\x04\x00\x00\x00", 4));  // an empty frame: no command
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // in the client's socket now

  io.python_gil_dispose_error_cnt = 2;
  io.python_object_dispose_error_cnt = 1;
  io.python_delegate_dispose_error_cnt = 3;
  // The step reports the leak counts and, as the delegate count is not zero, ends before it reads
  // the socket.
  Frame();
  EXPECT_EQ(LogLines("GE_EXC, python"),
            (std::vector<std::string>{"GE_EXC, python gil memory leak.2",
                                      "GE_EXC, python object memory leak.1",
                                      "GE_EXC, python delegate memory leak.3"}));
  // Reporting takes the counts back to zero, so that later steps do not report the same leaks
  // again.
  EXPECT_EQ(io.python_gil_dispose_error_cnt, 0);
  EXPECT_EQ(io.python_object_dispose_error_cnt, 0);
  EXPECT_EQ(io.python_delegate_dispose_error_cnt, 0);
  EXPECT_NE(channel.ping_time, 0) << "the frame waiting in the socket must wait for the next step";
  Frame();
  EXPECT_EQ(channel.ping_time, 0);

  io.python_exception_dispose_error_cnt = 5;
  Frame();
  EXPECT_EQ(LogLines("GE_EXC, python except memory leak."),
            std::vector<std::string>{"GE_EXC, python except memory leak.5"});
  // Six frames: the name, the ping, the three leak lines of the first step and the exception line.
  ASSERT_TRUE(Pump([&] { return tool.Frames(0).size() >= 6; }));
  EXPECT_EQ(tool.Frames(0)[2], "GE_EXC, python gil memory leak.2\n");
  EXPECT_EQ(tool.Frames(0)[5], "GE_EXC, python except memory leak.5\n");
}

TEST_F(NetLogTest, LeakCountsRaisedOnAnotherThreadAreAllReported) {
  // Creates the channel without a connection; its steps still report the counts to the file log.
  io.SetHost(static_cast<const char*>(nullptr));
  constexpr int kRaises = 20000;
  std::atomic<bool> done{false};
  // Raises the counts while the main thread's steps take them. Reading a count and clearing it
  // must be one atomic operation, or a raise falling between the two would be lost.
  std::thread reclaimer([&] {
    for (int i = 0; i < kRaises; ++i) {
      io.python_object_dispose_error_cnt.fetch_add(1);
      io.python_delegate_dispose_error_cnt.fetch_add(1);
    }
    done = true;
  });
  while (!done) Frame();
  reclaimer.join();
  // Picks up what was raised after the loop's last step had taken the counts.
  Frame();
  long objects = 0, delegates = 0;
  // The total is spread over as many lines as steps found a count, so the lines are added up.
  for (const std::string& l : LogLines("GE_EXC, python object memory leak."))
    objects += std::stol(l.substr(std::string("GE_EXC, python object memory leak.").size()));
  for (const std::string& l : LogLines("GE_EXC, python delegate memory leak."))
    delegates += std::stol(l.substr(std::string("GE_EXC, python delegate memory leak.").size()));
  EXPECT_EQ(objects, kRaises);
  EXPECT_EQ(delegates, kRaises);
}

TEST_F(NetLogTest, AFullSendQueueDropsWholeFramesOnly) {
  io.SetHost("127.0.0.1");
  // About 1.2 MB before the first step: far more than the queue's ten chunks of 64 KiB.
  const int kLines = 1200;
  for (int i = 0; i < kLines; ++i) {
    // Starting at 100,000 keeps every number at six digits, so all frames have one size and a cut
    // frame would stand out.
    std::string n = std::to_string(100000 + i);
    io.WriteLine("line " + n + " " + std::string(990, 'x'));
  }
  const std::string last = "line " + std::to_string(100000 + kLines - 1) + " " + std::string(990, 'x') + "\n";
  // The newest line must arrive, so the wait ends on it and not on a number of frames, which
  // depends on how much was dropped.
  ASSERT_TRUE(Pump([&] {
    auto f = tool.Frames(0);
    return !f.empty() && f.back() == last;
  })) << tool.Frames(0).size() << " frames, last " << tool.Frames(0).back().substr(0, 12)
      << (tool.Malformed(0) ? " malformed" : "");
  std::vector<std::string> frames = tool.Frames(0);
  EXPECT_FALSE(tool.Malformed(0));
  EXPECT_EQ(frames[0], netlogtest::NetLogTest::kToolName);
  // With the name included there are still fewer frames than lines written, so the queue did
  // overflow.
  EXPECT_LT(frames.size(), static_cast<size_t>(kLines));
  int previous = 0;
  for (size_t k = 1; k < frames.size(); ++k) {
    // "line " has 5 bytes, the number 6, the space 1, the filler 990 and the line end 1: 1,003
    // together.
    ASSERT_EQ(frames[k].size(), 1003u) << k;
    int n = std::stoi(frames[k].substr(5, 6));
    EXPECT_GT(n, previous);  // in order, gaps only where chunks were dropped
    previous = n;
  }
}

TEST_F(NetLogTest, TextsWrittenOnOtherThreadsReachTheChannelInOrder) {
  ConnectTool();
  std::thread writer([&] {
    for (int i = 0; i < 100; ++i) io.WriteLine("worker " + std::to_string(i));
  });
  writer.join();
  // Only the name has arrived: texts from other threads wait in a queue until the main thread
  // takes them.
  EXPECT_EQ(tool.Frames(0).size(), 1u) << "nothing leaves the main thread's socket from there";
  // A write on the main thread sends the waiting texts first, which keeps the worker's lines ahead
  // of this one.
  io.WriteLine("main");
  ASSERT_TRUE(Pump([&] { return tool.Frames(0).size() >= 102; }));
  std::vector<std::string> frames = tool.Frames(0);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(frames[1 + i], "worker " + std::to_string(i) + "\n");
  EXPECT_EQ(frames[101], "main\n");

  // Without a main-thread write the channel step takes them; beyond the queue's bound the
  // oldest are dropped (the file still has every one).
  std::thread burst([&] {
    for (int i = 0; i < 300; ++i) io.WriteLine("burst " + std::to_string(i));
  });
  burst.join();
  ASSERT_TRUE(Pump([&] { return tool.Frames(0).size() >= 102 + GCIO::kMaxPendingTexts; }));
  frames = tool.Frames(0);
  // With a bound of K texts, the first K frames after the earlier 102 begin at number 300 - K,
  // since the oldest gave way.
  EXPECT_EQ(frames[102], "burst " + std::to_string(300 - GCIO::kMaxPendingTexts) + "\n");
  EXPECT_EQ(frames.back(), "burst 299\n");
  EXPECT_EQ(LogLines("burst ").size(), 300u);
}

TEST_F(NetLogTest, StopClosesTheChannelAndLeavesTheFrameClock) {
  // Other parts may already be registered with the frame clock, so the checks below compare with
  // this count.
  const size_t before = GCTime::Instance().UpdateCallback().size();
  ConnectTool();
  EXPECT_EQ(GCTime::Instance().UpdateCallback().size(), before + 1);
  EXPECT_EQ(GCTime::Instance().ApplicationFocusCallback().size(), 1u);
  // A second registration would run the channel's step twice per frame.
  channel.StartNetLog();  // once only
  EXPECT_EQ(GCTime::Instance().UpdateCallback().size(), before + 1);
  // Stop must take back both callbacks; otherwise the frame clock would go on calling into a
  // closed channel.
  io.Stop();
  EXPECT_FALSE(channel.HasNetLog());
  EXPECT_EQ(GCTime::Instance().UpdateCallback().size(), before);
  EXPECT_TRUE(GCTime::Instance().ApplicationFocusCallback().empty());
  EXPECT_TRUE(Pump([&] { return tool.Closed(0); }));
  io.WriteLine("after stop");
  channel.Ping();
  // Longer than the retry spacing, so a channel that was still alive would have connected again by
  // now.
  Advance(2000);
  EXPECT_EQ(tool.Frames(0).size(), 1u);
  EXPECT_EQ(tool.Connections(), 1u);
}

}  // namespace
