// Real TCP peers on 127.0.0.1 for the transport tests: a listener whose accepted connections
// the test drives by hand (send in pieces, stall, close, never read), a port that refuses
// connects, a listener whose accept queue is full so that connects hang, and a log file in a
// temporary folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// A whole frame: head (length, type) and body.
Bytes Frame(uint16_t type, const std::string& body);
Bytes Frame(uint16_t type, size_t body_size, uint8_t fill);
Bytes Concat(const std::vector<Bytes>& parts);

class PeerConn {
 public:
  PeerConn() = default;
  explicit PeerConn(int fd) : fd_(fd) {}
  PeerConn(PeerConn&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  PeerConn& operator=(PeerConn&& o) noexcept;
  ~PeerConn();

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool Send(const Bytes& bytes);
  // Reads exactly n bytes; false on time-out or end of stream.
  bool ReadExactly(size_t n, Bytes* out, int timeout_ms = 5000);
  // Reads until the client closes; false on time-out.
  bool ReadToEnd(Bytes* out, int timeout_ms = 5000);
  void Close();

 private:
  int fd_ = -1;
};

class LoopbackListener {
 public:
  // receive_buffer > 0 sets the accepted connections' receive buffer (small, for peers that
  // stop reading).
  explicit LoopbackListener(int backlog = 16, int receive_buffer = 0);
  ~LoopbackListener();
  int port() const { return port_; }
  int fd() const { return fd_; }
  // The next connection, or an invalid one when none arrives in time.
  PeerConn Accept(int timeout_ms = 5000);

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A bound port with nothing listening: connects to it are refused.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A listener that never accepts and whose accept queue is already full: further connects
// get no answer and stay in progress.
class HangingListener {
 public:
  HangingListener();
  ~HangingListener();
  int port() const { return listener_.port(); }

 private:
  LoopbackListener listener_{0};
  std::vector<int> fillers_;
};

// Points the persistent folder at a fresh temporary folder and opens the client log there.
class TempLog {
 public:
  TempLog();
  ~TempLog();
  std::string Text() const;
  int Count(const std::string& needle) const;
  const std::string& folder() const { return folder_.path(); }

 private:
  TempFolder folder_;
};

// Calls step until it returns true or the time runs out (checked between calls).
bool PumpUntil(const std::function<bool()>& step, int timeout_ms = 5000);

}  // namespace nettest
