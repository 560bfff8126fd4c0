#include "client/netlog/GCIONetLog.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "client/config/GCHiddenRule.h"
#include "client/core/Failure.h"
#include "client/core/GCTime.h"
#include "client/net/GCSocket.h"
#include "client/netlog/GCIOText.h"
#include "client/netlog/GCIOWarn.h"
#include "client/netlog/NetLogFormat.h"
#include "client/script/GCDelegate.h"
#include "client/script/GCPython.h"

namespace {

// The channel's transport: the same shape as the game connection's.
constexpr int32_t kBuffSize = 65536;
constexpr int32_t kHeadSize = 4;
constexpr int32_t kMaxSendChunks = 10;

constexpr int32_t kReconnectMs = 1000;
constexpr int32_t kPingAnswerMs = 3000;

}  // namespace

void AttachNetLog() {
  // A plain flag, not a guarded static: attaching reaches both singletons, whose Instance()
  // calls come back here.
  static bool attached = false;
  if (attached) return;
  attached = true;
  GCIO& io = GCIO::Instance();
  io.AddHook(&GCIONetLog::Instance());
  io.AddHook(&GCIOWarn::Instance());
}

GCIONetLog& GCIONetLog::Instance() {
  static GCIONetLog* instance = new GCIONetLog();
  AttachNetLog();
  return *instance;
}

GCIONetLog::GCIONetLog() = default;
GCIONetLog::~GCIONetLog() = default;

void GCIONetLog::OnText(const std::string& text) {
  if (socket) ChannelWrite(text);
}

// --- Channel write ---

void GCIONetLog::ChannelWrite(const std::string& text) {
  // Pieces of at most kMaxPieceUnits UTF-16 code units; a surrogate pair stays in one piece,
  // so that each piece is valid UTF-8 on its own.
  size_t start = 0;
  int32_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const int32_t u = gcio_text::Utf16Units(gcio_text::NextCodePoint(text, i));
    if (units + u > netlog_format::kMaxPieceUnits) {
      ChannelWritePiece(text.data() + start, at - start);
      start = at;
      units = 0;
    }
    units += u;
  }
  ChannelWritePiece(text.data() + start, text.size() - start);
}

void GCIONetLog::ChannelWritePiece(const char* text, size_t bytes) {
  // Head and text in one write: the send queue never splits a write across its chunks, so
  // each chunk begins at a frame, and a chunk dropped while the tool is not reading takes
  // whole frames with it instead of leaving a text without its head.
  std::string frame(netlog_format::kHeadSize + bytes, '\0');
  const auto head = netlog_format::EncodeHead(static_cast<int32_t>(bytes));
  frame.replace(0, head.size(), reinterpret_cast<const char*>(head.data()), head.size());
  frame.replace(netlog_format::kHeadSize, bytes, text, bytes);
  socket->AsyncWrite(reinterpret_cast<const uint8_t*>(frame.data()),
                     static_cast<int32_t>(frame.size()));
}

// --- Start and stop ---

void GCIONetLog::StartNetLog() {
  if (socket) return;
  socket = std::make_unique<GCSocket>(kBuffSize, kHeadSize, kMaxSendChunks);
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() +
                         GCDelegate::EmptyDelegate::Bind(this, &GCIONetLog::UpdateIOCommand));
  time.SetApplicationFocusCallback(
      time.ApplicationFocusCallback() +
      GCDelegate::IntParamDelegate::Bind(this, &GCIONetLog::ApplicationFocus));
}

void GCIONetLog::StopNetLog() {
  if (!socket) return;
  socket->Disconnect();
  socket.reset();
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() -
                         GCDelegate::EmptyDelegate::Bind(this, &GCIONetLog::UpdateIOCommand));
  time.SetApplicationFocusCallback(
      time.ApplicationFocusCallback() -
      GCDelegate::IntParamDelegate::Bind(this, &GCIONetLog::ApplicationFocus));
}

// --- The per-frame step ---

void GCIONetLog::UpdateIOCommand() {
  GCIO& io = GCIO::Instance();
  io.DrainPendingTexts();
  if (!socket) return;
  const int32_t now = GCTime::Instance().client_up_msecond;

  if (connect_version != 0 && connect_version != io.sethost_version) socket->Disconnect();
  if (ping_time >= 1 && now - ping_time > kPingAnswerMs) socket->Disconnect();
  if (!socket->IsConnect() && now - connect_time > kReconnectMs) {
    ping_time = 0;
    connect_time = now;
    connect_version = io.sethost_version;
    if (!io.host.empty())
      socket->Connect(io.host, IOToolPort(),
                      GCDelegate::EmptyDelegate::Bind(this, &GCIONetLog::SendIOToolName),
                      GCDelegate::EmptyDelegate());
  }

  if (ReportLeaks()) return;  // commands wait for the next frame

  uint8_t* frame = nullptr;
  int32_t size = 0;
  // A command may stop the log (and drop the socket) or set a new host.
  while (socket && socket->RecvNextMsg(frame, size)) {
    ping_time = 0;  // any frame proves the tool alive
    const int32_t length = netlog_format::TransportLength(frame);
    if (length <= netlog_format::kHeadSize) continue;
    PassCommandToScripts(std::string(reinterpret_cast<const char*>(frame) + netlog_format::kHeadSize,
                                     static_cast<size_t>(length - netlog_format::kHeadSize)));
  }
}

bool GCIONetLog::ReportLeaks() {
  // exchange: a count the reclamation thread adds between the read and the reset is kept for
  // the next frame instead of being lost.
  GCIO& io = GCIO::Instance();
  const std::pair<std::atomic<int32_t>*, const char*> kinds[] = {
      {&io.python_gil_dispose_error_cnt, "GE_EXC, python gil memory leak."},
      {&io.python_object_dispose_error_cnt, "GE_EXC, python object memory leak."},
      {&io.python_exception_dispose_error_cnt, "GE_EXC, python except memory leak."},
  };
  for (const auto& kind : kinds) {
    const int32_t count = kind.first->exchange(0);
    if (count > 0) io.WriteLine(kind.second + std::to_string(count));
  }
  const int32_t delegates = io.python_delegate_dispose_error_cnt.exchange(0);
  if (delegates <= 0) return false;
  io.WriteLine("GE_EXC, python delegate memory leak." + std::to_string(delegates));
  return true;
}

void GCIONetLog::SendIOToolName() {
  if (!socket) return;
  const std::string name = GCIO::Instance().IOToolName();
  const auto head = netlog_format::EncodeHead(static_cast<int32_t>(name.size()));
  // The tool takes the first frame of each connection as the client's name.
  if (!socket->SyncSend(head.data(), static_cast<int32_t>(head.size()))) return;
  socket->SyncSend(reinterpret_cast<const uint8_t*>(name.data()),
                   static_cast<int32_t>(name.size()));
}

int32_t GCIONetLog::IOToolPort() const {
  const std::optional<int32_t> port = GCIO::Instance().IOToolPort();
  return port ? *port : GCHiddenRule::Instance().GetIOToolPort();
}

// --- Liveness and focus ---

void GCIONetLog::Ping() {
  if (ping_time != 0) return;
  ping_time = GCTime::Instance().client_up_msecond;
  if (socket) ChannelWrite("ping\n");
}

void GCIONetLog::ApplicationFocus(int32_t i) {
  GCIO::Instance().WriteFileLine("Application Focus: " + std::to_string(i) + "  " +
                                 std::to_string(GCTime::Instance().UpdateJap()));
  if (i != 0) Ping();
}

// --- Commands ---

void GCIONetLog::PassCommandToScripts(const std::string& command) {
  // The scripts' answer is of no interest; their failure is logged by the call.
  GCPython::Instance().CallPythonModuleFunction("Client.GCGM", "gm_command_call_by_c",
                                                command.c_str(), GCPython::NO_INT_ARG);
}
