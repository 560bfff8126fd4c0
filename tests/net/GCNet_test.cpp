/*
 * Runs the client's connection object against a loopback peer, one virtual-clock frame at a time,
 * and checks how many messages a frame delivers, what ends a delivery pass and when the
 * notifications come. A typical case binds the buffers, connects with ConnectTo, sends numbered
 * frames with SendAll and counts what RunFrame brings in through OnMsg. The shared GCNet instance
 * and the clock outlive each case, so TearDown unbinds the buffers and clears the callbacks; the
 * send case uses instances of its own.
 */
#include "client/net/GCNet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "client/core/Failure.h"
#include "client/core/GCTime.h"
#include "client/script/GCDelegate.h"
#include "platform/engine/Time.h"
#include "tests/net/support/LoopbackPeer.h"

namespace {

using nettest::Bytes;
using nettest::Frame;
using nettest::PeerConn;
using nettest::PumpUntil;

// Virtual time runs in nanoseconds; this is one millisecond.
constexpr int64_t kMs = 1000000;

// The game connection as the scripts use it: bound buffers, a message callback that copies
// what it finds in the read buffer, frames driven by the clock's frame tick.
class GCNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Once per process: the clock only moves forward, also across cases run in one process.
    static const bool clock_ready = [] {
      engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
      GCTime::Instance().Start();
      return true;
    }();
    (void)clock_ready;
    net.SetOnMsgCallback(GCDelegate::EmptyDelegate::Of(this, [this] { OnMsg(); }));
    net.SetAfterConnectCallback(
        GCDelegate::EmptyDelegate::Of(&connects, [this] { ++connects; }));
    net.SetAfterDisonnectCallback(
        GCDelegate::EmptyDelegate::Of(&disconnects, [this] { ++disconnects; }));
  }

  // CTest gives every case a process of its own; this keeps a whole-binary run sound too.
  void TearDown() override {
    net.Disconnect();
    // The instance lives on after this fixture, so it must not keep pointers into the two vectors,
    // nor callbacks that capture this.
    net.BindReadWriteBuffer(nullptr, 0, nullptr, 0);
    net.SetStopRecvMsg(false);
    net.SetOnMsgCallback({});
    net.SetAfterConnectCallback({});
    net.SetAfterDisonnectCallback({});
    net.SetAfterApplicationFocusCallback({});
    GCTime::Instance().SetUpdateCallback({});
  }

  void Bind(size_t read_size = 1024, size_t write_size = 1024) {
    read_buffer.assign(read_size, 0);
    write_buffer.assign(write_size, 0);
    net.BindReadWriteBuffer(read_buffer.data(), static_cast<int32_t>(read_buffer.size()),
                            write_buffer.data(), static_cast<int32_t>(write_buffer.size()));
  }

  // What a script handler does: read the frame's length from its head, take the frame.
  void OnMsg() {
    // The length is two bytes, low byte first, and counts the 4-byte head: a body of 8 gives 12,
    // stored as 12, 0.
    size_t n = read_buffer[0] | (read_buffer[1] << 8);
    received.emplace_back(read_buffer.begin(), read_buffer.begin() + n);
    ++in_this_pass;
    if (on_msg) on_msg(received.size());
  }

  // One engine frame: the clock's tick runs the per-frame list, then the delivery pass.
  size_t RunFrame() {
    // Reset per engine frame, not per pass: with two passes in a frame their deliveries add up.
    in_this_pass = 0;
    engine::Time::Instance().BeginFrame();
    GCTime::Instance().Update();
    engine::Time::Instance().EndFrame();
    return in_this_pass;
  }

  // Needs bound buffers, since without them no connect notification comes. Connect only starts the
  // attempt and the notification comes from a frame, so frames run until the counter rises above
  // its earlier value, which also works for a second connect in one case.
  PeerConn ConnectTo(nettest::LoopbackListener& l) {
    int before = connects;
    net.Connect("127.0.0.1", l.port());
    PeerConn peer = l.Accept();
    EXPECT_TRUE(peer.valid());
    EXPECT_TRUE(PumpUntil([&] {
      RunFrame();
      return connects > before;
    }));
    return peer;
  }

  // Sends the frames and gives loopback a moment to hand them all to the client's socket.
  static void SendAll(PeerConn& peer, const std::vector<Bytes>& frames) {
    ASSERT_TRUE(peer.Send(nettest::Concat(frames)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  static std::vector<Bytes> Numbered(int count, size_t body = 8) {
    std::vector<Bytes> out;
    // The index serves as type and as fill byte, so a lost or swapped frame shows up in the
    // comparison.
    for (int i = 0; i < count; ++i)
      out.push_back(Frame(static_cast<uint16_t>(i), body, static_cast<uint8_t>(i)));
    return out;
  }

  nettest::TempLog log;
  GCNet& net = GCNet::Instance();
  std::vector<uint8_t> read_buffer, write_buffer;
  std::vector<Bytes> received;
  // Runs inside the message callback, after the frame is stored, with the total received so far.
  std::function<void(size_t)> on_msg;
  size_t in_this_pass = 0;
  int connects = 0;
  int disconnects = 0;
};

TEST_F(GCNetTest, APassDeliversAtMost99Frames) {
  Bind();
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  auto frames = Numbered(150);
  SendAll(peer, frames);
  // The pass stops at its limit and leaves 150 - 99 = 51 frames for the next one.
  EXPECT_EQ(RunFrame(), 99u);
  EXPECT_EQ(RunFrame(), 51u);
  EXPECT_EQ(RunFrame(), 0u);
  EXPECT_EQ(received, frames);
}

TEST_F(GCNetTest, TimeDrivenConnectionRunsTwoPassesPerFrame) {
  Bind();
  net.BindTimeDrive();
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  SendAll(peer, Numbered(150));
  EXPECT_EQ(RunFrame(), 150u);
}

// A row for the frame-time case, where each callback costs 30 ms and so overspends the 25 ms
// budget by itself.
struct BudgetCase {
  const char* name;
  int wait_big_frames;   // the callback calls SetWaitBigMsg for the first this many frames
  size_t first_pass;     // frames the first pass delivers
};

TEST_F(GCNetTest, SpentFrameTimeEndsThePassUnlessABigMessageIsInProgress) {
  // In the first row the first callback ends the pass. In the second, frames 1 and 2 ask for more,
  // so the pass goes on to frame 3, which does not ask. In the third every frame asks, and the
  // pass ends only when the six frames run out.
  const std::vector<BudgetCase> cases = {
      {"no big message", 0, 1},
      {"big message of three frames", 2, 3},
      {"big message running past the end of the data", 10, 6},
  };
  for (const BudgetCase& k : cases) {
    nettest::LoopbackListener listener;
    received.clear();
    Bind();
    PeerConn peer = ConnectTo(listener);
    on_msg = [&](size_t count) {
      engine::Time::Instance().AdvanceVirtual(30 * kMs);  // stands for 30 ms of work
      if (static_cast<int>(in_this_pass) <= k.wait_big_frames) net.SetWaitBigMsg();
    };
    SendAll(peer, Numbered(6));
    EXPECT_EQ(RunFrame(), k.first_pass) << k.name;
    size_t total = k.first_pass;
    while (total < 6) {
      size_t n = RunFrame();
      ASSERT_GT(n, 0u) << k.name;
      total += n;
    }
    EXPECT_EQ(received, Numbered(6)) << k.name;
    on_msg = nullptr;
  }
}

TEST_F(GCNetTest, FastCallbacksShareTheBudget) {
  Bind();
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  on_msg = [](size_t) { engine::Time::Instance().AdvanceVirtual(10 * kMs); };
  SendAll(peer, Numbered(10));
  EXPECT_EQ(RunFrame(), 3u);  // 10, 20, 30 ms: the third crosses 25 ms
}

TEST_F(GCNetTest, FrameLargerThanTheReadBufferIsSkippedAndTheNextDelivered) {
  Bind(1024);
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  // With the 4-byte head the frames take 2000 and 1024 bytes, one over the limit and one just at
  // it.
  Bytes big = Frame(1, 2000 - 4, 'x');
  Bytes fits = Frame(2, 1020, 'y');  // exactly the buffer's size
  SendAll(peer, {big, fits});
  EXPECT_EQ(RunFrame(), 1u);
  EXPECT_EQ(received, std::vector<Bytes>{fits});
  EXPECT_EQ(log.Count("GE_EXC, recv byte array size(2000) > read max size(1024)\n"), 1)
      << log.Text();
  EXPECT_EQ(net.DebugMsgSize(), 1024);
  EXPECT_EQ(net.DebugMsgType(), 2);
}

TEST_F(GCNetTest, StopRecvFromTheCallbackHoldsLaterFramesInTheSocket) {
  Bind();
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  on_msg = [&](size_t count) {
    // Stops the pass already running, so frames 3 to 5 wait although they have arrived.
    if (count == 2) net.SetStopRecvMsg(true);
  };
  auto frames = Numbered(5);
  SendAll(peer, frames);
  EXPECT_EQ(RunFrame(), 2u);
  EXPECT_EQ(RunFrame(), 0u);
  EXPECT_EQ(RunFrame(), 0u);
  net.SetStopRecvMsg(false);
  EXPECT_EQ(RunFrame(), 3u);
  EXPECT_EQ(received, frames);
}

TEST_F(GCNetTest, ConnectClearsStopRecv) {
  Bind();
  nettest::LoopbackListener listener;
  PeerConn first = ConnectTo(listener);
  net.SetStopRecvMsg(true);
  PeerConn second = ConnectTo(listener);  // frames run: delivery resumed with the connect
  SendAll(second, Numbered(3));
  EXPECT_EQ(RunFrame(), 3u);
}

TEST_F(GCNetTest, UnboundConnectionDoesNothingNotEvenNotifications) {
  nettest::LoopbackListener listener;
  net.Connect("127.0.0.1", listener.port());
  PeerConn peer = listener.Accept();
  ASSERT_TRUE(peer.valid());
  SendAll(peer, Numbered(2));
  for (int i = 0; i < 20; ++i) RunFrame();
  EXPECT_EQ(connects, 0);
  EXPECT_TRUE(received.empty());
  // The waiting notification and both frames then come in the first frame after binding.
  Bind();
  EXPECT_EQ(RunFrame(), 2u);
  EXPECT_EQ(connects, 1);
}

TEST_F(GCNetTest, MissingMessageCallbackFailsThePassAndConsumesTheFrame) {
  Bind();
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  net.SetOnMsgCallback(GCDelegate::EmptyDelegate());
  SendAll(peer, Numbered(2));
  // The frame has left the socket by the time the missing callback raises, so only the second one
  // can still be delivered.
  EXPECT_THROW(net.Update(), GCError);
  net.SetOnMsgCallback(GCDelegate::EmptyDelegate::Of(this, [this] { OnMsg(); }));
  EXPECT_EQ(RunFrame(), 1u);
  EXPECT_EQ(received, std::vector<Bytes>{Numbered(2)[1]});
}

// log_line also decides what the peer must get: the bytes when it is null, nothing otherwise.
struct SendCase {
  const char* name;
  bool bind;
  int32_t size;
  const char* log_line;  // nullptr: sent without a log line
};

TEST_F(GCNetTest, SendByteArraySendsTheWriteBufferOrLogsTheRefusal) {
  // Size 0 passes with a buffer, as 0 is not over 64, but not without one, where the limit is -1.
  // A negative size is refused though it is under the limit.
  const std::vector<SendCase> cases = {
      {"whole frame", true, 12, nullptr},
      {"nothing", true, 0, nullptr},
      {"whole buffer", true, 64, nullptr},
      {"more than the buffer", true, 65, "GE_EXC, send byte array size(65) > write max size(64)"},
      {"no buffer bound", false, 0, "GE_EXC, send byte array size(0) > write max size(-1)"},
      {"negative", true, -1, "GE_EXC, send byte array size(-1) > write max size(64)"},
  };
  for (const SendCase& k : cases) {
    GCNet fresh;  // a connection of its own, with or without buffers
    nettest::LoopbackListener listener;
    std::vector<uint8_t> rbuf(64), wbuf(64);
    for (size_t i = 0; i < wbuf.size(); ++i) wbuf[i] = static_cast<uint8_t>(i + 1);
    if (k.bind) fresh.BindReadWriteBuffer(rbuf.data(), 64, wbuf.data(), 64);
    fresh.Connect("127.0.0.1", listener.port());
    PeerConn peer = listener.Accept();
    ASSERT_TRUE(PumpUntil([&] {
      uint8_t* b;
      int32_t n;
      fresh.socket.RecvNextMsg(b, n);
      return fresh.socket.IsConnect();
    })) << k.name;
    // The log grows over the rows, so a silent row is judged by an unchanged count.
    int before = log.Count("GE_EXC, send byte array");
    fresh.SendByteArray(k.size);
    wbuf.assign(64, 0xFF);  // the bytes were taken at the call: later changes do not count
    // A sentinel behind it marks the end of what the call put on the wire.
    const Bytes sentinel(4, 0xEE);
    fresh.socket.AsyncSend(sentinel.data(), 4);
    Bytes got, expect;
    // For a refused size this stays empty, so the peer must see the sentinel first.
    for (int32_t i = 0; i < k.size && !k.log_line; ++i)
      expect.push_back(static_cast<uint8_t>(i + 1));
    std::thread reader([&] { peer.ReadExactly(expect.size() + 4, &got); });
    // Queued bytes move on through receive calls, so these are repeated until the queue is empty
    // and nothing is in flight.
    ASSERT_TRUE(PumpUntil([&] {
      uint8_t* b;
      int32_t n;
      fresh.socket.RecvNextMsg(b, n);
      return !fresh.socket.SendBuff().CanRead() && !fresh.socket.IsSending();
    })) << k.name;
    reader.join();
    expect.insert(expect.end(), sentinel.begin(), sentinel.end());
    EXPECT_EQ(got, expect) << k.name;
    if (k.log_line)
      EXPECT_EQ(log.Count(std::string(k.log_line) + "\n"), 1) << k.name << log.Text();
    else
      EXPECT_EQ(log.Count("GE_EXC, send byte array"), before) << k.name;
  }
}

TEST_F(GCNetTest, ServerCloseNotifiesDisconnectOnceUntilTheNextConnect) {
  Bind();
  nettest::LoopbackListener listener;
  // The second round shows that a new connect arms the notification again.
  for (int round = 1; round <= 2; ++round) {
    PeerConn peer = ConnectTo(listener);
    peer.Close();
    ASSERT_TRUE(PumpUntil([&] {
      RunFrame();
      return disconnects == round;
    }));
    for (int i = 0; i < 20; ++i) RunFrame();
    EXPECT_EQ(disconnects, round);
    EXPECT_EQ(connects, round);
  }
}

TEST_F(GCNetTest, FocusChangesReachTheFocusCallbackWhileStarted) {
  std::vector<int32_t> seen;
  net.SetAfterApplicationFocusCallback(
      GCDelegate::IntParamDelegate::Of(&seen, [&](int32_t i) { seen.push_back(i); }));
  GCTime::Instance().OnApplicationFocus(false);  // not started: not subscribed
  net.Start();
  GCTime::Instance().OnApplicationFocus(false);
  GCTime::Instance().OnApplicationFocus(true);
  net.Stop();
  GCTime::Instance().OnApplicationFocus(false);
  // Only the calls between Start and Stop count, with false passed as 0 and true as 1.
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1}));
}

}  // namespace
