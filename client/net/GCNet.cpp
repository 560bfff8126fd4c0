#include "client/net/GCNet.h"

#include <cstring>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/net/FrameFormat.h"
#include "client/script/GCDelegate.h"

GCNet& GCNet::Instance() {
  static GCNet* instance = [] {
    GCNet* net = new GCNet();
    // The clock runs the game connection's pass after its per-frame list in every frame.
    GCTime::Instance().SetNetUpdateStep([net] { net->Update(); });
    return net;
  }();
  return *instance;
}

GCNet::GCNet() : socket(65536, frame_format::kHeadSize, 10) {}

void GCNet::Start() {
  GCTime::Instance().application_focus_driven +=
      GCDelegate::IntParamDelegate::Bind(this, &GCNet::ApplicationFocus);
}

void GCNet::Stop() {
  GCTime::Instance().application_focus_driven -=
      GCDelegate::IntParamDelegate::Bind(this, &GCNet::ApplicationFocus);
}

void GCNet::BindReadWriteBuffer(uint8_t* rhead, int32_t rsize, uint8_t* whead, int32_t wsize) {
  read_head = rhead;
  read_max_size = rhead ? rsize : -1;
  write_head = whead;
  write_max_size = whead ? wsize : -1;
  if (write_max_size > 0 && static_cast<int32_t>(send_buffer.size()) < write_max_size)
    send_buffer.assign(static_cast<size_t>(write_max_size), 0);
}

void GCNet::Connect(const std::string& host, int32_t port) {
  socket.ResetSendBuff();
  socket.Connect(host, port, after_connect_callback, after_disconnect_callback);
  stop_recv = false;
}

void GCNet::Disconnect() { socket.Disconnect(); }

void GCNet::SendByteArray(int32_t size) {
  // A negative size is refused like an oversized one: there is nothing sensible to copy.
  if (size < 0 || size > write_max_size) {
    GCIO::Instance().WriteLine("GE_EXC, send byte array size(" + std::to_string(size) +
                               ") > write max size(" + std::to_string(write_max_size) + ")");
    return;
  }
  if (size > 0) std::memcpy(send_buffer.data(), write_head, static_cast<size_t>(size));
  socket.AsyncSend(send_buffer.data(), size);
}

void GCNet::Update() {
  if (stop_recv || read_max_size < 0) return;
  for (int32_t i = 0; i < kMaxMsgPerPass; ++i) {
    uint8_t* bytes = nullptr;
    int32_t n = 0;
    if (!socket.RecvNextMsg(bytes, n)) return;
    if (n > read_max_size) {
      GCIO::Instance().WriteLine("GE_EXC, recv byte array size(" + std::to_string(n) +
                                 ") > read max size(" + std::to_string(read_max_size) + ")");
      continue;
    }
    wait_big_msg = false;
    std::memcpy(read_head, bytes, static_cast<size_t>(n));
    // Unguarded: a failing handler ends the pass and reaches the frame step's log. The frame
    // is consumed either way; without a handler that is worth a line in the log.
    if (!on_msg_callback) throw GCError("GCNet has no message callback; a frame was dropped");
    on_msg_callback();
    if (stop_recv) return;
    if (!wait_big_msg && GCTime::Instance().IsRunFrameTime()) return;
  }
}

void GCNet::BindTimeDrive() {
  GCTime::Instance().update_driven += GCDelegate::EmptyDelegate::Bind(this, &GCNet::Update);
}

void GCNet::ApplicationFocus(int32_t focus) {
  if (after_application_focus_callback) after_application_focus_callback(focus);
}
