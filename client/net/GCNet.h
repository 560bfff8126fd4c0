// The game connection: one socket to the game server, the scripts' read and write buffers,
// and the per-frame delivery pass that copies each received frame into the read buffer and
// calls the message callback. The client adds nothing to the frames; the scripts build and
// parse them (FrameFormat.h).
//
// Main thread only. The bound buffers are the caller's memory: the client keeps only their
// addresses and sizes, so the owner keeps them alive, and their size unchanged, while bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/net/GCSocket.h"
#include "client/script/GCDelegate.h"

class GCNet {
 public:
  static GCNet& Instance();
  GCNet();
  GCNet(const GCNet&) = delete;
  GCNet& operator=(const GCNet&) = delete;

  // Subscribes the focus relay to the clock's focus list; Stop takes it out again.
  void Start();
  void Stop();

  // Binds the read and write buffers by address and size (the script binding checks the
  // objects and hands over their bytes). Replaces any previous binding.
  void BindReadWriteBuffer(uint8_t* rhead, int32_t rsize, uint8_t* whead, int32_t wsize);
  // Empties the send queue and connects; delivery resumes.
  void Connect(const std::string& host, int32_t port);
  void Disconnect();
  // Sends the first size bytes of the write buffer.
  void SendByteArray(int32_t size);
  // From a message callback: deliver the next frame in this pass whatever the time budget.
  void SetWaitBigMsg() { wait_big_msg = true; }
  // One delivery pass: at most 99 frames, fewer when the frame's time budget is spent.
  void Update();
  // Also runs the pass from the clock's per-frame list.
  void BindTimeDrive();
  void ApplicationFocus(int32_t focus);

  void SetStopRecvMsg(bool stop) { stop_recv = stop; }
  const GCDelegate::EmptyDelegate& OnMsgCallback() const { return on_msg_callback; }
  void SetOnMsgCallback(const GCDelegate::EmptyDelegate& d) { on_msg_callback = d; }
  const GCDelegate::EmptyDelegate& AfterConnectCallback() const { return after_connect_callback; }
  void SetAfterConnectCallback(const GCDelegate::EmptyDelegate& d) { after_connect_callback = d; }
  const GCDelegate::EmptyDelegate& AfterDisonnectCallback() const {
    return after_disconnect_callback;
  }
  void SetAfterDisonnectCallback(const GCDelegate::EmptyDelegate& d) {
    after_disconnect_callback = d;
  }
  const GCDelegate::IntParamDelegate& AfterApplicationFocusCallback() const {
    return after_application_focus_callback;
  }
  void SetAfterApplicationFocusCallback(const GCDelegate::IntParamDelegate& d) {
    after_application_focus_callback = d;
  }

  int32_t DebugMsgSize() const { return socket.LastMsgSize(); }
  int32_t DebugMsgType() const { return socket.LastMsgType(); }
  int32_t DebugWaitMsgSize() const { return socket.WaitMsgSize(); }
  int32_t DebugRecvMsgSize() const { return socket.RecvMsgSize(); }

  bool stop_recv = false;
  bool wait_big_msg = false;
  GCSocket socket;
  uint8_t* read_head = nullptr;
  int32_t read_max_size = -1;
  uint8_t* write_head = nullptr;
  int32_t write_max_size = -1;
  std::vector<uint8_t> send_buffer;
  GCDelegate::EmptyDelegate on_msg_callback;
  GCDelegate::EmptyDelegate after_connect_callback;
  GCDelegate::EmptyDelegate after_disconnect_callback;
  GCDelegate::IntParamDelegate after_application_focus_callback;

  static constexpr int32_t kMaxMsgPerPass = 99;
};
