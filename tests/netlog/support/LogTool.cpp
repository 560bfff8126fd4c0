/*
 * Runs two loopback servers for the tests on background threads. In the log tool, one thread
 * accepts connections and starts a reader for each, and the reader cuts the incoming bytes into
 * frames. The report server's handler stores the parameters and raw target of each GET it gets.
 * Tests poll both from their own thread and receive copies made under the same mutex the server
 * threads write under.
 */
#include "tests/netlog/support/LogTool.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "client/netlog/NetLogFormat.h"

namespace netlogtest {

LogTool::LogTool() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays zero, so the kernel picks a free one; getsockname reads it back below.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
      ::listen(listen_fd_, 16) < 0)
    throw std::runtime_error("log tool: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

LogTool::~LogTool() {
  stopping_ = true;
  // Joining the acceptor first means conns_ can no longer grow, so the loop below may walk it
  // without the lock. Each reader is joined before its descriptor is closed, so none polls a
  // number the system may have reused.
  acceptor_.join();
  for (auto& c : conns_) {
    ::shutdown(c->fd, SHUT_RDWR);
    c->reader.join();
    ::close(c->fd);
  }
  ::close(listen_fd_);
}

void LogTool::AcceptLoop() {
  while (!stopping_) {
    // The 20 ms limit lets the loop notice stopping_ even when nobody connects.
    pollfd p = {listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The lock covers the whole setup, so no other thread sees an entry without its descriptor.
    // The unique_ptr keeps c valid when the vector grows.
    std::lock_guard<std::mutex> lock(mutex_);
    conns_.push_back(std::make_unique<Conn>());
    Conn* c = conns_.back().get();
    c->fd = fd;
    c->reader = std::thread([this, c] { ReadLoop(c); });
  }
}

void LogTool::ReadLoop(Conn* c) {
  char buf[65536];
  while (!stopping_) {
    pollfd p = {c->fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
    std::lock_guard<std::mutex> lock(mutex_);
    if (n <= 0) {
      c->closed = true;
      return;
    }
    c->pending.append(buf, static_cast<size_t>(n));
    // One recv may bring several frames or part of one. A "ping\n" frame is 9 bytes; if 6 have
    // come, they wait in pending for the other 3.
    while (!c->malformed && c->pending.size() >= 4) {
      int32_t total = netlog_format::DecodeHead(reinterpret_cast<const uint8_t*>(c->pending.data()));
      // The total includes its own 4 bytes, so 4 is an empty frame. After a bad length the next
      // boundary can't be found, so parsing stops for good on this connection.
      if (total < 4 || total > (1 << 20)) {
        c->malformed = true;
        break;
      }
      if (c->pending.size() < static_cast<size_t>(total)) break;
      std::string text = c->pending.substr(4, static_cast<size_t>(total) - 4);
      c->pending.erase(0, static_cast<size_t>(total));
      // The reply goes out before the frame is recorded, under one lock, so a test that sees the
      // ping knows the answer was already attempted.
      if (text == "ping\n" && answer_pings) {
        const auto head = netlog_format::EncodeHead(0);
        ::send(c->fd, head.data(), head.size(), MSG_NOSIGNAL);
      }
      c->frames.push_back(std::move(text));
    }
  }
}

size_t LogTool::Connections() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Closed connections stay in the list, so an index k keeps its meaning for the tool's lifetime.
  return conns_.size();
}

std::vector<std::string> LogTool::Frames(size_t k) {
  std::lock_guard<std::mutex> lock(mutex_);
  return k < conns_.size() ? conns_[k]->frames : std::vector<std::string>();
}

bool LogTool::Malformed(size_t k) {
  std::lock_guard<std::mutex> lock(mutex_);
  return k < conns_.size() && conns_[k]->malformed;
}

bool LogTool::Closed(size_t k) {
  std::lock_guard<std::mutex> lock(mutex_);
  return k < conns_.size() && conns_[k]->closed;
}

void LogTool::SendRaw(size_t k, const std::string& bytes) {
  int fd;
  {
    // Only the lookup is locked; a send that blocks must not hold up the readers.
    std::lock_guard<std::mutex> lock(mutex_);
    if (k >= conns_.size()) throw std::runtime_error("log tool: no such connection");
    fd = conns_[k]->fd;
  }
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void LogTool::SendFrame(size_t k, const std::string& text) {
  const auto head = netlog_format::EncodeHead(static_cast<int32_t>(text.size()));
  SendRaw(k, std::string(head.begin(), head.end()) + text);
}

ReportServer::ReportServer() {
  server_.set_keep_alive_timeout(1);
  server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.emplace_back(req.params.begin(), req.params.end());
    targets_.push_back(req.target);
    res.set_content("ok", "text/plain");
  });
  // Binding before the thread starts makes the port known to HostPort as soon as the constructor
  // returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("report server: no port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ReportServer::~ReportServer() {
  server_.stop();
  thread_.join();
}

std::vector<std::multimap<std::string, std::string>> ReportServer::Reports() {
  std::lock_guard<std::mutex> lock(mutex_);
  return reports_;
}

std::vector<std::string> ReportServer::Targets() {
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_;
}

}  // namespace netlogtest
