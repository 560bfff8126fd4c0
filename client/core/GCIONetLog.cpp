// The remote log channel: a TCP link to the log tool on a development host. Every log text
// goes to it in frames of NetLogFormat.h; the tool's frames are liveness answers and text
// commands for the game scripts. The channel reconnects at most once a second, and drops a
// tool that leaves a ping unanswered for 3 s. Main thread; texts written on other threads
// reach the channel (and the warning filter) through the pending queue.
#include <string>
#include <utility>

#include "client/config/GCHiddenRule.h"
#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCIOText.h"
#include "client/core/GCTime.h"
#include "client/core/NetLogFormat.h"
#include "client/net/GCSocket.h"
#include "client/script/GCPython.h"

namespace {

// The channel's transport: the same shape as the game connection's.
constexpr int32_t kBuffSize = 65536;
constexpr int32_t kHeadSize = 4;
constexpr int32_t kMaxSendChunks = 10;

constexpr int32_t kReconnectMs = 1000;
constexpr int32_t kPingAnswerMs = 3000;

}  // namespace

GCIO::GCIO() = default;
GCIO::~GCIO() = default;

// --- Text from WriteLine / write ---

void GCIO::PassOnText(const std::string& text) {
  if (std::this_thread::get_id() != main_thread_.load()) {
    // The channel's socket and the warning filter belong to the main thread.
    std::lock_guard<std::mutex> lock(pending_mutex_);
    if (pending_texts_.size() >= kMaxPendingTexts) pending_texts_.pop_front();
    pending_texts_.push_back(text);
    has_pending_texts_.store(true, std::memory_order_release);
    return;
  }
  DrainPendingTexts();  // keeps the order in which the texts were written
  HandText(text);
}

void GCIO::DrainPendingTexts() {
  if (!has_pending_texts_.load(std::memory_order_acquire)) return;
  std::deque<std::string> texts;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    texts.swap(pending_texts_);
    has_pending_texts_.store(false, std::memory_order_release);
  }
  for (const std::string& text : texts) HandText(text);
}

void GCIO::HandText(const std::string& text) {
  // The log never fails its caller, and a failure here must not be logged through the path
  // that failed: it goes to the file only.
  try {
    if (socket) ChannelWrite(text);
  } catch (...) {
    FileWrite(CurrentFailureText() + "\n");
  }
  try {
    CheckWarn(text);
  } catch (...) {
    FileWrite(CurrentFailureText() + "\n");
  }
}

// --- Channel write ---

void GCIO::ChannelWrite(const std::string& text) {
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

void GCIO::ChannelWritePiece(const char* text, size_t bytes) {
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

// --- Host and start ---

void GCIO::SetHost(const char* new_host) {
  if (new_host) host = new_host;
  sethost_version += 1;
  WriteFileLine("Set IO Tool Host: " + std::string(new_host ? new_host : "") + " " +
                std::to_string(sethost_version));
  StartNetLog();
}

void GCIO::SetHost(const std::string& new_host) { SetHost(new_host.c_str()); }

void GCIO::StartNetLog() {
  if (socket) return;
  socket = std::make_unique<GCSocket>(kBuffSize, kHeadSize, kMaxSendChunks);
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() +
                         GCDelegate::EmptyDelegate::Bind(this, &GCIO::UpdateIOCommand));
  time.SetApplicationFocusCallback(
      time.ApplicationFocusCallback() +
      GCDelegate::IntParamDelegate::Bind(this, &GCIO::ApplicationFocus));
}

void GCIO::StopNetLog() {
  if (!socket) return;
  socket->Disconnect();
  socket.reset();
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() -
                         GCDelegate::EmptyDelegate::Bind(this, &GCIO::UpdateIOCommand));
  time.SetApplicationFocusCallback(
      time.ApplicationFocusCallback() -
      GCDelegate::IntParamDelegate::Bind(this, &GCIO::ApplicationFocus));
}

// --- The per-frame step ---

void GCIO::UpdateIOCommand() {
  DrainPendingTexts();
  if (!socket) return;
  const int32_t now = GCTime::Instance().client_up_msecond;

  if (connect_version != 0 && connect_version != sethost_version) socket->Disconnect();
  if (ping_time >= 1 && now - ping_time > kPingAnswerMs) socket->Disconnect();
  if (!socket->IsConnect() && now - connect_time > kReconnectMs) {
    ping_time = 0;
    connect_time = now;
    connect_version = sethost_version;
    if (!host.empty())
      socket->Connect(host, IOToolPort(),
                      GCDelegate::EmptyDelegate::Bind(this, &GCIO::SendIOToolName),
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

bool GCIO::ReportLeaks() {
  // exchange: a count the reclamation thread adds between the read and the reset is kept for
  // the next frame instead of being lost.
  const std::pair<std::atomic<int32_t>*, const char*> kinds[] = {
      {&python_gil_dispose_error_cnt, "GE_EXC, python gil memory leak."},
      {&python_object_dispose_error_cnt, "GE_EXC, python object memory leak."},
      {&python_exception_dispose_error_cnt, "GE_EXC, python except memory leak."},
  };
  for (const auto& kind : kinds) {
    const int32_t count = kind.first->exchange(0);
    if (count > 0) WriteLine(kind.second + std::to_string(count));
  }
  const int32_t delegates = python_delegate_dispose_error_cnt.exchange(0);
  if (delegates <= 0) return false;
  WriteLine("GE_EXC, python delegate memory leak." + std::to_string(delegates));
  return true;
}

void GCIO::SendIOToolName() {
  if (!socket) return;
  const std::string name = io_tool_name_source_ ? io_tool_name_source_() : std::string();
  const auto head = netlog_format::EncodeHead(static_cast<int32_t>(name.size()));
  // The tool takes the first frame of each connection as the client's name.
  if (!socket->SyncSend(head.data(), static_cast<int32_t>(head.size()))) return;
  socket->SyncSend(reinterpret_cast<const uint8_t*>(name.data()),
                   static_cast<int32_t>(name.size()));
}

int32_t GCIO::IOToolPort() const {
  return io_tool_port_source_ ? io_tool_port_source_() : GCHiddenRule::Instance().GetIOToolPort();
}

// --- Liveness and focus ---

void GCIO::Ping() {
  if (ping_time != 0) return;
  ping_time = GCTime::Instance().client_up_msecond;
  if (socket) ChannelWrite("ping\n");
}

void GCIO::ApplicationFocus(int32_t i) {
  WriteFileLine("Application Focus: " + std::to_string(i) + "  " +
                std::to_string(GCTime::Instance().UpdateJap()));
  if (i != 0) Ping();
}

// --- Commands ---

void GCIO::PassCommandToScripts(const std::string& command) {
  // The scripts' answer is of no interest; their failure is logged by the call.
  GCPython::Instance().CallPythonModuleFunction("Client.GCGM", "gm_command_call_by_c",
                                                command.c_str(), GCPython::NO_INT_ARG);
}
