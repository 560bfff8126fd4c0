/*
 * Cuts each connection's byte stream into length-prefixed frames, records them as events and sends
 * command frames back. names_ decides how a frame is read: while a connection has no entry there,
 * its next frame is taken as the name. A typed command that finds no named client waits in
 * pending_ for the next one.
 */
#include "tools/gcdevserver/LogTool.h"

namespace {

// s must hold at least 4 bytes. The cast through uint8_t keeps bytes from 0x80 up from
// sign-extending over the higher ones; 05 01 00 00 gives 5 + 256 = 261.
int32_t ReadI32(const std::string& s) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(s[i])) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace

std::string LogTool::Frame(const std::string& text) {
  // The longest text is 65,531 bytes. An empty return means too long, since even empty text gives
  // the 4 bytes 04 00 00 00.
  if (text.size() + 4 > static_cast<size_t>(kMaxOutgoingFrame)) return {};
  uint32_t n = static_cast<uint32_t>(text.size() + 4);
  std::string f(4, '\0');
  for (int i = 0; i < 4; ++i) f[i] = static_cast<char>((n >> (8 * i)) & 0xff);
  return f + text;
}

void LogTool::OnOpen(Connection& c) {
  recorder_.Record({{"kind", "log_connect"}, {"conn", c.id}, {"peer", c.peer}});
}

void LogTool::OnClose(Connection& c) {
  recorder_.Record({{"kind", "log_disconnect"}, {"conn", c.id}});
  names_.erase(c.id);
}

void LogTool::OnData(Connection& c) {
  while (c.in.size() >= 4) {
    const int32_t n = ReadI32(c.in);
    // Below 4, n - 4 would wrap round as size_t. After a bad length the start of the next frame is
    // unknown, so the connection ends.
    if (n < 4 || n > kMaxIncomingFrame) {
      recorder_.Record({{"kind", "log_bad_frame"}, {"conn", c.id}, {"length", n}});
      c.in.clear();
      c.close_after_write = true;
      return;
    }
    if (c.in.size() < static_cast<size_t>(n)) return;
    std::string text = c.in.substr(4, static_cast<size_t>(n) - 4);
    c.in.erase(0, static_cast<size_t>(n));
    auto named = names_.find(c.id);
    if (named == names_.end()) {
      names_[c.id] = text;
      recorder_.Record({{"kind", "log_client"}, {"conn", c.id}, {"name", text}});
      for (const std::string& cmd : start_commands_) SendCommand(c, cmd);
      std::vector<std::string> pending;
      // Swapping empties pending_, so this client alone gets the queued commands.
      pending.swap(pending_);
      for (const std::string& cmd : pending) SendCommand(c, cmd);
    } else if (text == "ping\n") {
      c.Send(Frame(""));
      recorder_.Record({{"kind", "log_ping"}, {"conn", c.id}, {"name", named->second}});
    } else {
      recorder_.Record({{"kind", "log"}, {"conn", c.id}, {"name", named->second}, {"text", text}});
    }
  }
}

void LogTool::SendCommand(Connection& c, const std::string& text) {
  std::string frame = Frame(text);
  if (frame.empty()) {
    recorder_.Record({{"kind", "command_too_long"}, {"bytes", text.size()}});
    return;
  }
  c.Send(frame);
  recorder_.Record({{"kind", "command_sent"}, {"conn", c.id}, {"text", text}});
}

void LogTool::Command(const std::string& text) {
  // Empty text would make the frame that answers a ping.
  if (text.empty()) return;
  bool sent = false;
  for (Connection* c : loop_.ConnectionsOf(this)) {
    if (!names_.count(c->id)) continue;
    SendCommand(*c, text);
    sent = true;
  }
  if (!sent) {
    pending_.push_back(text);
    recorder_.Record({{"kind", "command_pending"}, {"text", text}});
  }
}
