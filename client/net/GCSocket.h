// The client's TCP transport: an asynchronous IPv4 connect, a send queue sent one chunk at a
// time in the background, and framed receiving polled from the main thread (the frame layout
// is in FrameFormat.h). The outcome of each connect becomes a one-shot notification that runs
// on the main thread at the start of a later RecvNextMsg.
//
// Threads. Every public operation is main-thread only. Each connect gets a helper thread of
// its own that resolves the host, connects, and then performs the sends the main thread hands
// it. What the helper shares with the main thread lives in the connection record (Link) and is
// atomic, or is handed over by an atomic flag: a send job with send_requested, its chunk back
// with sending = false, the connect outcome with connecting = false. The helper never closes
// the socket or logs; it marks the connection broken and the main thread closes it, logs the
// failure and drops the record. A closed record's late results land in that record alone, so a
// stale connect or send can never touch the current connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/net/Buff.h"
#include "client/net/DoubleBuff.h"
#include "client/script/GCDelegate.h"

class GCSocket {
 public:
  enum RecvState : int32_t { RECV_WAIT_RESET = 0, RECV_WAIT_HEAD = 1, RECV_WAIT_BODY = 2 };

  // One connect attempt and the connection it becomes; defined and used in GCSocket.cpp only.
  struct Link;

  GCSocket(int32_t buff_size, int32_t head_size, int32_t max_send_chunk_count);
  ~GCSocket();
  GCSocket(const GCSocket&) = delete;
  GCSocket& operator=(const GCSocket&) = delete;

  // Begins a connect to host (a name or a dotted address) and port. False while a connect is
  // in progress (the first attempt keeps its notifications) or when it cannot begin. A current
  // connection is closed first.
  bool Connect(const std::string& host, int32_t port,
               const GCDelegate::EmptyDelegate& after_connect,
               const GCDelegate::EmptyDelegate& after_disconnect);
  bool IsConnect() const;
  bool IsConnecting() const;
  bool IsSending() const;
  // Closes the connection now.
  void Disconnect() { DisConnect_ma(); }

  // Queues size bytes and starts sending when idle; false when queued bytes had to be dropped.
  // A single write larger than a chunk raises GCError "write bytes too long.".
  bool AsyncSend(const uint8_t* bytes, int32_t size);
  // Queues only; sending starts at the next RecvNextMsg.
  bool AsyncWrite(const uint8_t* bytes, int32_t size);
  // Sends at once, blocking, bypassing the queue. False when not connected, while a chunk is
  // being sent, or when the send fails (which disconnects).
  bool SyncSend(const uint8_t* bytes, int32_t size);
  // Replaces the send queue by an empty one; unsent bytes are dropped.
  void ResetSendBuff();

  // Runs the notifications and starts sending, then tries to complete one frame with at most
  // one receive for its head and one for the rest. On true, rbuff/rsize are the whole frame,
  // valid until the next call.
  bool RecvNextMsg(uint8_t*& rbuff, int32_t& rsize);

  int32_t LastMsgSize() const { return last_msg_size; }
  int32_t LastMsgType() const { return last_msg_type; }
  int32_t WaitMsgSize() const { return recv_wait_size; }
  int32_t RecvMsgSize() const { return recv_buff.GetPos(); }
  int32_t RecvState() const { return recv_state; }
  const DoubleBuff& SendBuff() const { return *send_buff; }
  int32_t HasSendSize() const;

 private:
  void DisConnect_ma();
  void Update_m();
  void TryBeginSend();
  bool TryRecv();
  void SetRecvState(int32_t state) { recv_state = state; }

  int32_t buff_size;
  int32_t head_size;
  int32_t max_send_chunk_count;
  std::shared_ptr<Link> socket;  // none when idle
  GCDelegate::EmptyDelegate after_connect_callback;
  GCDelegate::EmptyDelegate after_disconnect_callback;
  std::unique_ptr<DoubleBuff> send_buff;
  std::shared_ptr<Buff> need_send_bytes;
  int32_t need_send_size = 0;
  int32_t recv_state = RECV_WAIT_RESET;
  int32_t recv_wait_size = 0;
  Buff recv_buff;
  int32_t last_msg_size = 0;
  int32_t last_msg_type = 0;
};
