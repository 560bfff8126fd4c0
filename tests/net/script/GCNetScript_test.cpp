// The game connection from the scripts' side: bytearray buffers, the message callback, big
// messages across the time budget, pausing delivery, and failures that stay in the log.
#include <gtest/gtest.h>

#include "client/core/GCTime.h"
#include "client/net/GCNet.h"
#include "client/script/GCDelegate.h"
#include "platform/engine/Time.h"
#include "tests/net/support/LoopbackPeer.h"
#include "tests/script/support/ScriptFixture.h"

namespace {

using nettest::Bytes;
using nettest::Frame;
using nettest::PeerConn;

// The scripts' shared state for each test: two bound 1,024-byte buffers and a default handler that
// appends each frame's body to got. The length in the first two bytes counts the four-byte head,
// so rbuf[4:n] is exactly the body. Tests that need other behaviour replace the handler.
class GCNetScriptTest : public script_test::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(Run(R"PY(
import gcclient
N = gcclient.GCNet.Instance
rbuf = bytearray(1024)
wbuf = bytearray(1024)
N.BindReadWriteBuffer(rbuf, wbuf)
got = []
def on_msg():
    n = rbuf[0] | (rbuf[1] << 8)
    got.append(str(rbuf[4:n]))
N.OnMsgCallback = on_msg
connects = []
N.AfterConnectCallback = lambda: connects.append(1)
)PY"));
  }

  // GCNet is a singleton that outlives the fixture, so the script callables are taken off it
  // before the base teardown runs.
  void TearDown() override {
    Run("N.OnMsgCallback = None\nN.AfterConnectCallback = None\n");
    ScriptTest::TearDown();
  }

  // Connects from the script and runs frames until its after-connect callback ran.
  PeerConn Connect() {
    // N.Connect has to start the connect by itself: no frame runs until Accept has returned.
    Run("N.Connect('127.0.0.1', " + std::to_string(listener.port()) + ")\n");
    PeerConn peer = listener.Accept();
    EXPECT_TRUE(peer.valid());
    EXPECT_TRUE(nettest::PumpUntil([&] {
      script_test::Frame();
      return Global("len_connects") == 1;
    }));
    return peer;
  }

  // len_connects is a snapshot that later appends do not change, so it is computed anew before
  // each read. Other names go straight to the base fixture.
  long Global(const std::string& expr) {
    if (expr == "len_connects") Run("len_connects = len(connects)\n");
    return ScriptTest::Global(expr);
  }

  // Runs one frame; the number of frames the script received in it.
  long Pass() {
    // got is never cleared during a test, so the growth of its length is what this frame
    // delivered. A handler must append once per message for the count to hold.
    Run("before = len(got)\n");
    script_test::Frame();
    Run("in_pass = len(got) - before\n");
    return ScriptTest::Global("in_pass");
  }

  static void SendFrames(PeerConn& peer, const std::vector<Bytes>& frames) {
    ASSERT_TRUE(peer.Send(nettest::Concat(frames)));
    // Gives the bytes time to reach the client's socket, so that the single frame run by Pass can
    // find all of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  nettest::LoopbackListener listener;
};

TEST_F(GCNetScriptTest, FramesArriveInTheReadBufferAndSendsLeaveTheWriteBuffer) {
  PeerConn peer = Connect();
  SendFrames(peer, {Frame(1, "alpha"), Frame(2, "beta")});
  EXPECT_EQ(Pass(), 2);
  // The debug values describe the last frame: four head bytes and four of "beta" make 8, with type
  // 2.
  EXPECT_TRUE(Run("assert got == ['alpha', 'beta'], got\n"
                  "assert N.DebugMsgSize == 8 and N.DebugMsgType == 2\n"));
  // The script writes the head itself: 09 00 is the length, 4 + 5 bytes, and 07 00 the type.
  EXPECT_TRUE(Run("wbuf[0:9] = b'\\x09\\x00\\x07\\x00hello'\n"
                  "N.SendByteArray(9)\n"
                  "wbuf[4:9] = b'XXXXX'\n"));  // the bytes were taken at the call
  Bytes out;
  ASSERT_TRUE(peer.ReadExactly(9, &out));
  EXPECT_EQ(out, Frame(7, "hello"));
}

TEST_F(GCNetScriptTest, WrongBufferKindsAreLoggedAndKeepTheBinding) {
  PeerConn peer = Connect();
  // Each call has one good and one bad argument, and neither may bind halfway. The frame sent
  // below has 4 + 11 = 15 bytes, which the 8-byte buffer of the second call could not hold.
  EXPECT_TRUE(Run("N.BindReadWriteBuffer('not a bytearray', bytearray(8))\n"
                  "N.BindReadWriteBuffer(bytearray(8), [1, 2])\n"));
  EXPECT_EQ(box->LogCount("GE_EXC, rbuffer is not bytearray\n"), 1) << box->LogText();
  EXPECT_EQ(box->LogCount("GE_EXC, wbuffer is not bytearray\n"), 1) << box->LogText();
  SendFrames(peer, {Frame(3, "still bound")});
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(Run("assert got == ['still bound'], got\n"));
}

TEST_F(GCNetScriptTest, BoundBuffersCannotBeResizedOrFreedUnderTheClient) {
  PeerConn peer = Connect();
  EXPECT_TRUE(Run(R"PY(
try:
    rbuf.extend(b'more')
    raise AssertionError('a bound buffer was resized')
except BufferError:
    pass
old = rbuf
# The script keeps no reference to these: the binding alone holds them. (Large enough to
# come from the system allocator, where a sanitizer build would see a use after free.)
N.BindReadWriteBuffer(bytearray(4096), bytearray(4096))
old.extend(b'more')  # given back: free to change again
assert len(old) == 1028
N.OnMsgCallback = lambda: got.append(N.DebugMsgSize)
)PY"));
  // 3,000 + 4 = 3,004 bytes fit only the new buffers. The handler records the size because the
  // script has no name left for the buffer itself.
  SendFrames(peer, {Frame(4, std::string(3000, 'z'))});
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(Run("assert got == [3004], got\n"));
}

TEST_F(GCNetScriptTest, SetWaitBigMsgKeepsAMessageOfSeveralFramesInOnePass) {
  PeerConn peer = Connect();
  // A head type of 1 says that more frames of the same message follow.
  EXPECT_TRUE(Run(R"PY(
def on_msg():
    n = rbuf[0] | (rbuf[1] << 8)
    got.append(str(rbuf[4:n]))
    if rbuf[2] == 1:
        N.SetWaitBigMsg()
N.OnMsgCallback = on_msg
)PY"));
  // Every frame's handling costs 30 ms, more than a frame's budget.
  GCNet& net = GCNet::Instance();
  // Added beside the script's handler, this moves the virtual clock by 30 ms (given in
  // nanoseconds) per message.
  net.on_msg_callback += GCDelegate::EmptyDelegate::Of(
      this, [] { engine::Time::Instance().AdvanceVirtual(30 * 1000000LL); });
  SendFrames(peer, {Frame(1, "a1"), Frame(1, "a2"), Frame(0, "a3"), Frame(1, "b1"),
                    Frame(0, "b2"), Frame(0, "c")});
  // a1 and a2 each ask to go on despite the spent budget and a3 does not, so the pass ends after
  // three. In the same way b1 carries b2 along, and c is left for a third pass.
  EXPECT_EQ(Pass(), 3);
  EXPECT_EQ(Pass(), 2);
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(Run("assert got == ['a1', 'a2', 'a3', 'b1', 'b2', 'c'], got\n"));
}

TEST_F(GCNetScriptTest, StopRecvMsgFromTheHandlerPausesDelivery) {
  PeerConn peer = Connect();
  EXPECT_TRUE(Run(R"PY(
def on_msg():
    n = rbuf[0] | (rbuf[1] << 8)
    got.append(str(rbuf[4:n]))
    if got[-1] == 'pause':
        N.StopRecvMsg = True
N.OnMsgCallback = on_msg
)PY"));
  SendFrames(peer, {Frame(1, "one"), Frame(1, "pause"), Frame(1, "three")});
  // The flag takes effect within the running pass: "three" has already arrived but stays
  // undelivered until the flag is cleared.
  EXPECT_EQ(Pass(), 2);
  EXPECT_EQ(Pass(), 0);
  EXPECT_TRUE(Run("assert N.stop_recv\nN.StopRecvMsg = False\n"));
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(Run("assert got == ['one', 'pause', 'three'], got\n"));
}

TEST_F(GCNetScriptTest, AnExceptionInTheHandlerIsLoggedAndThePassGoesOn) {
  PeerConn peer = Connect();
  EXPECT_TRUE(Run(R"PY(
def on_msg():
    n = rbuf[0] | (rbuf[1] << 8)
    got.append(str(rbuf[4:n]))
    if got[-1] == 'bad':
        raise ValueError('handler broke on ' + got[-1])
N.OnMsgCallback = on_msg
)PY"));
  SendFrames(peer, {Frame(1, "bad"), Frame(1, "good")});
  // The body is appended before the raise, so the failing message counts too.
  EXPECT_EQ(Pass(), 2);
  EXPECT_EQ(box->LogCount("ValueError: handler broke on bad"), 1) << box->LogText();
}

TEST_F(GCNetScriptTest, RefusedSendsAreLoggedNotRaised) {
  PeerConn peer = Connect();
  // One byte more than the write buffer holds. Run returning true shows that no exception reached
  // the script.
  EXPECT_TRUE(Run("N.SendByteArray(1025)\n"));
  EXPECT_EQ(box->LogCount("GE_EXC, send byte array size(1025) > write max size(1024)\n"), 1)
      << box->LogText();
}

}  // namespace
