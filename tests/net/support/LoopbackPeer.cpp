/*
 * Plays the remote side of the client's TCP connections over loopback. Listeners and the refusing
 * port get their socket from BoundSocket, where the kernel picks a free port. Accept then hands
 * the test a PeerConn that owns its descriptor, for sending frames built with Frame and Concat and
 * for reading replies against a deadline. A failed bind or listen throws, while trouble on a
 * connection comes back as false. The log helper sends the client's file log to a temporary
 * folder, and PumpUntil repeats a step until it succeeds or time runs out.
 */
#include "tests/net/support/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "client/core/GCIO.h"
#include "platform/engine/Application.h"

namespace nettest {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int BoundSocket(int* port, int receive_buffer) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  // Set before listen, because accepted sockets inherit the size from the listening one.
  if (receive_buffer > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  // Port 0 asks the kernel for a free port; getsockname then reads back which one it chose.
  sockaddr_in a = Loopback(0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) throw std::runtime_error("bind");
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// True means that the next recv or accept has something to report, which may be an end of stream
// or an error rather than data.
bool WaitReadable(int fd, int timeout_ms) {
  pollfd p = {fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) > 0;
}

}  // namespace

Bytes Frame(uint16_t type, const std::string& body) {
  // Written byte by byte here, not with the client's frame writer: a fault shared by the
  // writer and the reader would cancel out. Length (head included), then type, little-endian.
  const size_t length = 4 + body.size();
  // The length field has 16 bits and counts the head, so the largest body is 65,531 bytes.
  if (length > 0xFFFF) throw std::length_error("a frame holds at most 65,535 bytes");
  Bytes out(length);
  // Frame(7, "hello") has length 9 and starts with 09 00 07 00.
  out[0] = static_cast<uint8_t>(length & 0xFF);
  out[1] = static_cast<uint8_t>((length >> 8) & 0xFF);
  out[2] = static_cast<uint8_t>(type & 0xFF);
  out[3] = static_cast<uint8_t>(type >> 8);
  std::copy(body.begin(), body.end(), out.begin() + 4);
  return out;
}

Bytes Frame(uint16_t type, size_t body_size, uint8_t fill) {
  return Frame(type, std::string(body_size, static_cast<char>(fill)));
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

PeerConn& PeerConn::operator=(PeerConn&& o) noexcept {
  if (this != &o) {
    // The connection held so far is closed first, or its descriptor would leak. The self-check
    // keeps an object from closing the descriptor it is about to keep.
    Close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

PeerConn::~PeerConn() { Close(); }

void PeerConn::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second Close do nothing; the destructor could otherwise close a descriptor number that
  // has since been reused.
  fd_ = -1;
}

bool PeerConn::Send(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process. A partial send continues from done.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool PeerConn::ReadExactly(size_t n, Bytes* out, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  out->clear();
  uint8_t buf[65536];
  while (out->size() < n) {
    // Recomputed on each round, so a peer that trickles bytes cannot stretch the total time limit.
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0 || !WaitReadable(fd_, left)) return false;
    // Never asks for more than is missing, so bytes of a following frame stay in the socket for
    // the next read.
    size_t want = std::min(sizeof buf, n - out->size());
    ssize_t got = ::recv(fd_, buf, want, 0);
    if (got <= 0) return false;
    out->insert(out->end(), buf, buf + got);
  }
  return true;
}

bool PeerConn::ReadToEnd(Bytes* out, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t buf[65536];
  for (;;) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0 || !WaitReadable(fd_, left)) return false;
    ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
    if (got == 0) return true;
    // A reset also counts as the client having closed. Unlike ReadExactly, this appends to out
    // without clearing it.
    if (got < 0) return errno == ECONNRESET;
    out->insert(out->end(), buf, buf + got);
  }
}

LoopbackListener::LoopbackListener(int backlog, int receive_buffer) {
  fd_ = BoundSocket(&port_, receive_buffer);
  if (::listen(fd_, backlog) < 0) throw std::runtime_error("listen");
}

LoopbackListener::~LoopbackListener() { ::close(fd_); }

PeerConn LoopbackListener::Accept(int timeout_ms) {
  if (!WaitReadable(fd_, timeout_ms)) return PeerConn();
  return PeerConn(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

// The socket is bound but never listens, so the kernel refuses connects, and holding it keeps the
// port from being given to another socket.
RefusingPort::RefusingPort() { fd_ = BoundSocket(&port_, 0); }
RefusingPort::~RefusingPort() { ::close(fd_); }

HangingListener::HangingListener() {
  // With a backlog of 0 the queue holds one connection; connect until one stays unanswered.
  for (int i = 0; i < 8; ++i) {
    // Non-blocking, so that connect returns at once and the poll below decides whether it was
    // answered.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(listener_.port());
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Stored before the poll, so that the destructor closes the hanging attempt as well.
    fillers_.push_back(fd);
    pollfd p = {fd, POLLOUT, 0};
    if (::poll(&p, 1, 200) == 0) return;  // this one hangs: the queue is full
  }
  throw std::runtime_error("accept queue never filled");
}

HangingListener::~HangingListener() {
  for (int fd : fillers_) ::close(fd);
}

TempLog::TempLog() {
  // The path must be set before the log starts, since the log file is opened under it.
  engine::Application::Instance().persistent_data_path = folder_.path();
  GCIO::Instance().StartFileLog();
}

// folder_ is destroyed only after this body, so the log is stopped while its folder still exists.
TempLog::~TempLog() { GCIO::Instance().Stop(); }

std::string TempLog::Text() const {
  std::ifstream in(GCIO::Instance().LogFilePath(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int TempLog::Count(const std::string& needle) const {
  std::string text = Text();
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

bool PumpUntil(const std::function<bool()>& step, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The step runs at least once, and a success is accepted even when it comes after the deadline.
  while (!step()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace nettest
