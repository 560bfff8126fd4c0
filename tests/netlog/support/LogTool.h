// Stand-ins for the servers the remote log channel and the warning reports talk to, on
// 127.0.0.1: a log tool that speaks the channel's frames (client/netlog/NetLogFormat.h) on every
// connection it accepts, and an HTTP report endpoint (cpp-httplib).
#pragma once

#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netlogtest {

class LogTool {
 public:
  LogTool();
  ~LogTool();
  LogTool(const LogTool&) = delete;
  LogTool& operator=(const LogTool&) = delete;

  int port() const { return port_; }
  size_t Connections();
  // Texts of the frames received so far on connection k, in order.
  std::vector<std::string> Frames(size_t k);
  // Whether connection k sent bytes that do not form frames.
  bool Malformed(size_t k);
  // Whether the client closed connection k.
  bool Closed(size_t k);
  void SendRaw(size_t k, const std::string& bytes);
  // One frame: the little-endian int32 total length, then the text.
  void SendFrame(size_t k, const std::string& text);

  // Answer every "ping\n" with an empty frame (4 bytes).
  std::atomic<bool> answer_pings{true};

 private:
  struct Conn {
    int fd = -1;
    std::thread reader;
    std::string pending;
    std::vector<std::string> frames;
    bool malformed = false;
    bool closed = false;
  };
  void AcceptLoop();
  void ReadLoop(Conn* conn);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;  // guards conns_ and every Conn's frames, pending, malformed, closed
  std::vector<std::unique_ptr<Conn>> conns_;
};

// What the report endpoint received: one map of decoded query parameters per request.
class ReportServer {
 public:
  ReportServer();
  ~ReportServer();
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::multimap<std::string, std::string>> Reports();
  std::vector<std::string> Targets();  // raw request targets, as sent

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::multimap<std::string, std::string>> reports_;
  std::vector<std::string> targets_;
};

}  // namespace netlogtest
