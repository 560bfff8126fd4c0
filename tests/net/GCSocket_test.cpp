/*
 * Tests the socket under the connection object against loopback peers: connecting, cutting the
 * stream into frames, sending through the chunk queue and closing. Step makes one receive call,
 * and the socket's notifications, queued writes and arriving frames move on through such calls, so
 * a case waits by repeating Step in PumpUntil until a counter, the frame list or the send state
 * shows the result. A frame starts with a 4-byte head holding its total length and its type, two
 * bytes each, low byte first.
 */
#include "client/net/GCSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "client/core/Failure.h"
#include "client/script/GCDelegate.h"
#include "tests/net/support/LoopbackPeer.h"

namespace {

using nettest::Bytes;
using nettest::Frame;
using nettest::PeerConn;
using nettest::PumpUntil;

class GCSocketTest : public ::testing::Test {
 protected:
  // Raises the given counter, for either notification despite the name. The delegate keeps the raw
  // pointer, so the counter has to outlive the connection's use of it.
  GCDelegate::EmptyDelegate OnConnect(int* counter) {
    return GCDelegate::EmptyDelegate::Of(counter, [counter] { ++*counter; });
  }

  bool Connect(const std::string& host, int port) {
    return sock.Connect(host, port, OnConnect(&connects), OnConnect(&disconnects));
  }

  // Connects to the listener and steps until the after-connect notification has run.
  PeerConn ConnectTo(nettest::LoopbackListener& l, const std::string& host = "127.0.0.1") {
    EXPECT_TRUE(Connect(host, l.port()));
    PeerConn peer = l.Accept();
    EXPECT_TRUE(peer.valid());
    // Waits for exactly 1, so a case that connects a second time must set connects back to 0
    // first.
    EXPECT_TRUE(PumpUntil([&] {
      Step();
      return connects == 1;
    }));
    return peer;
  }

  // One receive call; a delivered frame is appended to frames.
  bool Step() {
    uint8_t* bytes = nullptr;
    // A start value other than 0 shows whether a call without a frame really clears the size.
    int32_t size = -1;
    bool got = sock.RecvNextMsg(bytes, size);
    if (got) {
      frames.emplace_back(bytes, bytes + size);
    } else {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(size, 0);
    }
    return got;
  }

  bool StepUntilFrames(size_t n) {
    return PumpUntil([&] {
      Step();
      return frames.size() >= n;
    });
  }

  nettest::TempLog log;
  // The queue cases count on a chunk of 65536 bytes and on ten chunks waiting behind the write
  // chunk.
  GCSocket sock{65536, 4, 10};
  int connects = 0;
  int disconnects = 0;
  std::vector<Bytes> frames;
};

TEST_F(GCSocketTest, ConnectNotifiesOnceByAddressAndByName) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    nettest::LoopbackListener listener;
    // The second round connects over the first connection; the disconnect count staying 0 shows
    // that replacing it is not notified.
    connects = disconnects = 0;
    PeerConn peer = ConnectTo(listener, host);
    EXPECT_TRUE(sock.IsConnect()) << host;
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(connects, 1) << host;
    EXPECT_EQ(disconnects, 0) << host;
  }
}

struct StreamCase {
  const char* name;
  std::vector<Bytes> segments;  // each sent with one send
  std::vector<Bytes> frames;    // what must come out, in order
};

TEST_F(GCSocketTest, FramesComeOutWholeWithTheirHeads) {
  Bytes tiny = Frame(7, "");
  Bytes small = Frame(0x1234, "hello");
  // 65535 is the largest value the two length bytes can hold, head included.
  Bytes biggest = Frame(9, 65535 - 4, 0xAB);
  Bytes a = Frame(1, 300, 'a'), b = Frame(2, 5, 'b'), c = Frame(3, "");
  Bytes abc = nettest::Concat({a, b, c});
  // The joined frames take 304, 9 and 4 bytes, 317 in all. The first cut falls inside the first
  // head; the second, at 306, falls two bytes into the second head; the last piece holds the
  // remaining 7 bytes of that frame and the whole third one.
  Bytes split1(abc.begin(), abc.begin() + 2), split2(abc.begin() + 2, abc.begin() + 306),
      split3(abc.begin() + 306, abc.end());
  const std::vector<StreamCase> cases = {
      {"head-only frame", {tiny}, {tiny}},
      {"small frame", {small}, {small}},
      {"largest frame", {biggest}, {biggest}},
      {"three frames in one segment", {abc}, {a, b, c}},
      {"frames split inside heads and bodies", {split1, split2, split3}, {a, b, c}},
  };
  for (const StreamCase& k : cases) {
    nettest::LoopbackListener listener;
    connects = 0;
    frames.clear();
    PeerConn peer = ConnectTo(listener);
    for (const Bytes& s : k.segments) ASSERT_TRUE(peer.Send(s)) << k.name;
    ASSERT_TRUE(StepUntilFrames(k.frames.size())) << k.name;
    EXPECT_EQ(frames, k.frames) << k.name;
    // Each delivery replaces the last size and type, so only the final frame can be checked.
    const Bytes& last = k.frames.back();
    EXPECT_EQ(sock.LastMsgSize(), static_cast<int32_t>(last.size())) << k.name;
    EXPECT_EQ(sock.LastMsgType(), last[2] | (last[3] << 8)) << k.name;
  }
}

TEST_F(GCSocketTest, TwoFramesInOneSegmentNeedTwoCalls) {
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  Bytes a = Frame(1, "first"), b = Frame(2, "second!");
  ASSERT_TRUE(peer.Send(nettest::Concat({a, b})));
  ASSERT_TRUE(StepUntilFrames(1));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], a);
  // The second frame's bytes arrived with the first, so the very next call delivers it.
  EXPECT_TRUE(Step());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1], b);
  EXPECT_FALSE(Step());
}

TEST_F(GCSocketTest, FrameSentByteByByteArrivesWithItsLastByte) {
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  Bytes f = Frame(5, "abcdef");
  ASSERT_EQ(f.size(), 10u);
  for (size_t i = 0; i < f.size(); ++i) {
    ASSERT_TRUE(peer.Send(Bytes{f[i]}));
    bool delivered = false;
    // Step until this byte has been taken in (the fill position moves, or the frame is out).
    ASSERT_TRUE(PumpUntil([&] {
      delivered = Step();
      return delivered || sock.RecvMsgSize() == static_cast<int32_t>(i + 1);
    })) << i;
    // Indexes 0 to 8 must leave the frame pending; only 9, the tenth byte, completes it.
    EXPECT_EQ(delivered, i + 1 == f.size()) << i;
    if (!delivered) {
      EXPECT_FALSE(Step()) << i;  // nothing more until the next byte
    }
  }
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], f);
}

TEST_F(GCSocketTest, RefusedConnectLogsOnceAndNotifiesDisconnect) {
  nettest::RefusingPort refusing;
  // True means only that the attempt has begun; the refusal shows up in the Step calls.
  ASSERT_TRUE(Connect("127.0.0.1", refusing.port()));
  ASSERT_TRUE(PumpUntil([&] {
    Step();
    return disconnects > 0;
  }));
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_FALSE(sock.IsConnect());
  EXPECT_FALSE(sock.IsConnecting());
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(log.Count("GCSocket connect 127.0.0.1:" + std::to_string(refusing.port()) +
                      " failed: Connection refused"),
            1)
      << log.Text();
}

// Resolving belongs to the attempt: Connect still returns true, and the failure comes as a
// disconnect notification with no connect before it.
TEST_F(GCSocketTest, UnresolvableHostIsAFailedConnect) {
  // A malformed name fails in the resolver at once, without asking any name server.
  ASSERT_TRUE(Connect("bad host name!", 80));
  ASSERT_TRUE(PumpUntil([&] {
    Step();
    return disconnects > 0;
  }));
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(log.Count("GCSocket connect bad host name!:80 failed: cannot resolve host"), 1)
      << log.Text();
}

TEST_F(GCSocketTest, ConnectWhileConnectingIsRefusedAndKeepsTheFirstNotifications) {
  nettest::HangingListener hanging;
  nettest::LoopbackListener other;
  // Separate counters for the refused call: had it replaced the stored callbacks,
  // second_disconnects would rise instead of disconnects.
  int second_connects = 0, second_disconnects = 0;
  ASSERT_TRUE(Connect("127.0.0.1", hanging.port()));
  EXPECT_TRUE(sock.IsConnecting());
  EXPECT_FALSE(sock.Connect("127.0.0.1", other.port(), OnConnect(&second_connects),
                            OnConnect(&second_disconnects)));
  for (int i = 0; i < 20; ++i) Step();  // connecting: no notification yet
  EXPECT_EQ(disconnects, 0);
  EXPECT_TRUE(sock.IsConnecting());

  sock.Disconnect();  // gives the hanging attempt up at once
  EXPECT_FALSE(sock.IsConnecting());
  Step();
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(second_disconnects, 0);
  EXPECT_EQ(log.Count("failed"), 0) << "an attempt given up is not a failure: " << log.Text();

  // The socket is free for a new connect, and the abandoned attempt cannot disturb it.
  connects = 0;
  PeerConn peer = ConnectTo(other);
  ASSERT_TRUE(peer.Send(Frame(3, "after")));
  ASSERT_TRUE(StepUntilFrames(1));
  EXPECT_EQ(frames[0], Frame(3, "after"));
}

TEST_F(GCSocketTest, PeerCloseIsADisconnectNotifiedOnce) {
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  ASSERT_TRUE(peer.Send(Frame(1, "bye")));
  peer.Close();
  ASSERT_TRUE(PumpUntil([&] {
    Step();
    return disconnects > 0;
  }));
  EXPECT_EQ(frames, std::vector<Bytes>{Frame(1, "bye")});  // what came before the close
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(disconnects, 1);
  EXPECT_FALSE(sock.IsConnect());
}

TEST_F(GCSocketTest, DisconnectClosesNowAndNotifiesOnce) {
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  sock.Disconnect();
  EXPECT_FALSE(sock.IsConnect());
  Bytes rest;
  EXPECT_TRUE(peer.ReadToEnd(&rest));  // the peer sees the end of the stream
  EXPECT_TRUE(rest.empty());
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(disconnects, 1);
}

TEST_F(GCSocketTest, ConnectWhileConnectedClosesTheOldConnectionAndDropsAPartialFrame) {
  nettest::LoopbackListener listener;
  PeerConn first = ConnectTo(listener);
  Bytes f = Frame(1, "0123456789");
  // 7 of the 14 bytes: the head and part of the body. If they were kept, the new connection's
  // first bytes would be taken for the rest of this frame.
  ASSERT_TRUE(first.Send(Bytes(f.begin(), f.begin() + 7)));
  ASSERT_TRUE(PumpUntil([&] {
    Step();
    return sock.RecvMsgSize() == 7;
  }));
  connects = 0;
  PeerConn second = ConnectTo(listener);
  Bytes rest;
  EXPECT_TRUE(first.ReadToEnd(&rest));  // the old connection was closed, not leaked
  ASSERT_TRUE(second.Send(Frame(2, "fresh")));
  ASSERT_TRUE(StepUntilFrames(1));
  EXPECT_EQ(frames[0], Frame(2, "fresh"));
}

TEST_F(GCSocketTest, FrameShorterThanItsHeadDisconnects) {
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  // Length 2, type 1 and two loose bytes. A length under 4 cannot cover its own head and leaves no
  // way to find the next frame, so the connection is given up.
  ASSERT_TRUE(peer.Send(Bytes{2, 0, 1, 0, 9, 9}));
  ASSERT_TRUE(PumpUntil([&] {
    Step();
    return disconnects > 0;
  }));
  EXPECT_TRUE(frames.empty());
  EXPECT_FALSE(sock.IsConnect());
  EXPECT_EQ(log.Count("GE_EXC, [GCSocket] bad frame length 2"), 1) << log.Text();
}

TEST_F(GCSocketTest, QueuedSendsReachThePeerInOrder) {
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  Bytes expected;
  std::vector<Bytes> frames_out;
  for (int i = 0; i < 3000; ++i) {  // about 15 chunks
    // Body sizes go 0, 37, 74 and wrap at 600, for instance 629 to 29, so frames end at varying
    // places in the chunks.
    frames_out.push_back(Frame(static_cast<uint16_t>(i), static_cast<size_t>((i * 37) % 600),
                               static_cast<uint8_t>(i)));
    expected.insert(expected.end(), frames_out.back().begin(), frames_out.back().end());
  }
  Bytes got;
  std::thread reader([&] { peer.ReadExactly(expected.size(), &got, 10000); });
  for (const Bytes& f : frames_out) {
    // A caller that lets the queue drain never loses bytes.
    ASSERT_TRUE(PumpUntil([&] {
      // A frame opens at most one new chunk, so from 8 the count reaches 9 at most, clear of the
      // 11 past which the oldest chunk is dropped.
      if (sock.SendBuff().GetWriteChunkCount() <= 8) return true;
      Step();
      return false;
    }, 10000));
    ASSERT_TRUE(sock.AsyncSend(f.data(), static_cast<int32_t>(f.size())));
  }
  // An empty queue is not enough: the last chunk may still be on its way.
  ASSERT_TRUE(PumpUntil([&] {
    Step();
    return !sock.SendBuff().CanRead() && !sock.IsSending();
  }, 10000));
  reader.join();
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST_F(GCSocketTest, AsyncWriteWaitsForTheNextReceiveCall) {
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  Bytes f = Frame(4, "queued");
  ASSERT_TRUE(sock.AsyncWrite(f.data(), static_cast<int32_t>(f.size())));
  Bytes got;
  // AsyncWrite only queues, so nothing arrives within 100 ms and no send is in flight until Step
  // starts it.
  EXPECT_FALSE(peer.ReadExactly(1, &got, 100));
  EXPECT_FALSE(sock.IsSending());
  Step();
  EXPECT_TRUE(peer.ReadExactly(f.size(), &got));
  EXPECT_EQ(got, f);
}

TEST_F(GCSocketTest, SyncSendGoesOutAtOnceOnlyWhenConnectedAndIdle) {
  Bytes f = Frame(6, "sync");
  EXPECT_FALSE(sock.SyncSend(f.data(), static_cast<int32_t>(f.size())));  // not connected
  nettest::LoopbackListener listener;
  PeerConn peer = ConnectTo(listener);
  // No Step is needed before the peer can read: this call sends by itself.
  EXPECT_TRUE(sock.SyncSend(f.data(), static_cast<int32_t>(f.size())));
  Bytes got;
  EXPECT_TRUE(peer.ReadExactly(f.size(), &got));
  EXPECT_EQ(got, f);
}

TEST_F(GCSocketTest, PeerThatStopsReadingCostsTheOldestChunk) {
  nettest::LoopbackListener listener(16, 4096);
  PeerConn peer = ConnectTo(listener);
  const int32_t kChunk = 65536;
  std::vector<uint8_t> block(kChunk, 0);
  int written = 0;
  // Writes the running number into the first bytes of a block that is otherwise zero, so that the
  // peer's data tells which chunk is missing. With start_sending false the block is only queued.
  auto write_next = [&](bool start_sending) {
    std::memcpy(block.data(), &written, sizeof written);
    ++written;
    return start_sending ? sock.AsyncSend(block.data(), kChunk)
                         : sock.AsyncWrite(block.data(), kChunk);
  };
  // A chunk in flight that makes no progress: the kernel buffers are full.
  auto stuck = [&] {
    if (!sock.IsSending()) return false;
    int32_t before = sock.HasSendSize();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return sock.IsSending() && sock.HasSendSize() == before;
  };
  while (!stuck()) {
    ASSERT_LT(written, 2000) << "the peer never stopped taking bytes";
    ASSERT_TRUE(write_next(true)) << "dropped before the send got stuck";
  }
  // Queue behind the stuck chunk until the queue is full and a write pushes the oldest out.
  bool kept = true;
  while (kept) {
    ASSERT_LT(written, 2000);
    kept = write_next(false);
  }
  // False means that an older chunk was dropped, while the block itself was taken. written has
  // already moved past that block, hence the minus 1.
  const int dropped_at = written - 1;
  EXPECT_EQ(sock.SendBuff().GetWriteChunkCount(), 11);
  EXPECT_TRUE(sock.IsSending());

  // While the chunk is in flight a blocking send is refused and sends nothing.
  Bytes marker(64, 0xEE);
  EXPECT_FALSE(sock.SyncSend(marker.data(), static_cast<int32_t>(marker.size())));

  // The peer reads again: everything but the one dropped chunk arrives, in order.
  Bytes got;
  const size_t expect_bytes = static_cast<size_t>(written - 1) * kChunk;
  std::thread reader([&] { peer.ReadExactly(expect_bytes, &got, 20000); });
  ASSERT_TRUE(PumpUntil([&] {
    Step();
    return !sock.SendBuff().CanRead() && !sock.IsSending();
  }, 20000));
  reader.join();
  ASSERT_EQ(got.size(), expect_bytes);
  std::vector<int> ids;
  for (size_t at = 0; at < got.size(); at += kChunk) {
    int id;
    std::memcpy(&id, got.data() + at, sizeof id);
    ids.push_back(id);
    for (size_t k = sizeof id; k < static_cast<size_t>(kChunk); ++k)
      ASSERT_EQ(got[at + k], 0) << "the blocked send's bytes got mixed in";
  }
  int missing = -1;
  // Walks all numbers beside the received ones. With 0, 1, 3 received of 4, number 2 meets 3 and
  // is noted as missing, at stays put, and 3 then matches.
  for (int i = 0, at = 0; i < written; ++i) {
    if (at < static_cast<int>(ids.size()) && ids[at] == i) {
      ++at;
    } else {
      EXPECT_EQ(missing, -1) << "more than one chunk missing";
      missing = i;
    }
  }
  // The dropped chunk was the oldest one waiting: ten queued chunks and the write chunk lay
  // between it and the write that pushed it out.
  EXPECT_EQ(missing, dropped_at - 11);
}

}  // namespace
