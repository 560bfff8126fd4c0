#include "client/net/GCSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/net/FrameFormat.h"
#include "client/script/GCDelegate.h"

// One connect attempt and the connection it becomes. Shared by the main thread and the helper
// thread; the socket is closed when the last of them lets go, so neither ever uses a closed or
// reused descriptor.
struct GCSocket::Link {
  Link(std::string h, int32_t p) : host(std::move(h)), port(p) {}
  ~Link() {
    if (fd >= 0) ::close(fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  // Wakes the helper from its wait (a send job or a close).
  void Wake() {
    uint64_t one = 1;
    ssize_t r = ::write(wake_fd, &one, sizeof one);
    (void)r;  // a full counter still wakes the reader
  }
  void DrainWake() {
    uint64_t count;
    ssize_t r = ::read(wake_fd, &count, sizeof count);
    (void)r;
  }
  // Marks the connection broken and stops the traffic; the main thread closes it.
  void Break() {
    connected.store(false, std::memory_order_release);
    ::shutdown(fd, SHUT_RDWR);
  }
  // Waits until fd has the events (or an error) or the link is closed; false when closed.
  bool WaitFor(short events) {
    for (;;) {
      if (closed.load(std::memory_order_acquire)) return false;
      pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
      int r = ::poll(fds, 2, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return false;
      if (fds[1].revents) DrainWake();
      if (closed.load(std::memory_order_acquire)) return false;
      if (fds[0].revents) return true;
    }
  }

  const std::string host;
  const int32_t port;
  int fd = -1;       // set before the helper starts, constant afterwards
  int wake_fd = -1;  // likewise

  std::atomic<bool> connecting{true};
  std::atomic<bool> connected{false};
  std::atomic<bool> closed{false};  // the main thread gave the link up
  std::atomic<bool> sending{false};
  std::atomic<bool> send_requested{false};
  std::atomic<int32_t> has_send_size{0};

  // Handed to the helper by send_requested, back to the main thread by sending = false.
  std::shared_ptr<Buff> send_chunk;
  int32_t send_size = 0;
  // Written by the helper before connecting = false; read by the main thread after it.
  std::string failure_text;
};

namespace {

std::string FailureText(const std::string& message) {
  try {
    throw GCError(message);
  } catch (...) {
    return CurrentFailureText();
  }
}

bool FailConnect(GCSocket::Link& l, const std::string& why) {
  if (!l.closed.load(std::memory_order_acquire))
    l.failure_text = FailureText("GCSocket connect " + l.host + ":" + std::to_string(l.port) +
                                 " failed: " + why);
  l.Break();
  l.connecting.store(false, std::memory_order_release);
  return false;
}

bool ConnectLink(GCSocket::Link& l) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(l.host.c_str(), std::to_string(l.port).c_str(), &hints, &found);
  if (rc != 0) return FailConnect(l, std::string("cannot resolve host: ") + gai_strerror(rc));
  sockaddr_in addr{};
  std::memcpy(&addr, found->ai_addr, sizeof addr);
  ::freeaddrinfo(found);
  if (l.closed.load(std::memory_order_acquire)) return FailConnect(l, "closed");

  if (::connect(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
    if (errno != EINPROGRESS) return FailConnect(l, std::strerror(errno));
    if (!l.WaitFor(POLLOUT)) return FailConnect(l, "closed");
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(l.fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
    if (err != 0) return FailConnect(l, std::strerror(err));
  }
  int one = 1;
  ::setsockopt(l.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // connected before connecting ends: the main thread reads them in the other order.
  l.connected.store(true, std::memory_order_release);
  l.connecting.store(false, std::memory_order_release);
  return true;
}

// The helper thread: connect, then perform each send job until the link is closed or broken.
void RunLink(std::shared_ptr<GCSocket::Link> link) {
  GCSocket::Link& l = *link;
  if (!ConnectLink(l)) return;
  for (;;) {
    if (l.closed.load(std::memory_order_acquire) ||
        !l.connected.load(std::memory_order_acquire))
      return;
    if (!l.send_requested.exchange(false, std::memory_order_acq_rel)) {
      pollfd wake = {l.wake_fd, POLLIN, 0};
      if (::poll(&wake, 1, -1) > 0) l.DrainWake();
      continue;
    }
    std::shared_ptr<Buff> chunk = l.send_chunk;
    const int32_t need = l.send_size;
    int32_t has = 0;
    while (has < need) {
      ssize_t n = ::send(l.fd, chunk->GetBytes() + has, static_cast<size_t>(need - has),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (!l.WaitFor(POLLOUT)) return;
        continue;
      }
      if (n <= 0) {  // a failure, or a send that moved nothing
        l.Break();
        return;
      }
      has += static_cast<int32_t>(n);
      l.has_send_size.store(has, std::memory_order_relaxed);
    }
    chunk.reset();
    l.sending.store(false, std::memory_order_release);
  }
}

}  // namespace

GCSocket::GCSocket(int32_t buff_size, int32_t head_size, int32_t max_send_chunk_count)
    : buff_size(buff_size),
      head_size(head_size),
      max_send_chunk_count(max_send_chunk_count),
      send_buff(new DoubleBuff(buff_size, max_send_chunk_count)),
      recv_buff(buff_size) {}

GCSocket::~GCSocket() { DisConnect_ma(); }

bool GCSocket::IsConnect() const {
  return socket && socket->connected.load(std::memory_order_acquire);
}

bool GCSocket::IsConnecting() const {
  return socket && socket->connecting.load(std::memory_order_acquire);
}

bool GCSocket::IsSending() const {
  return socket && socket->sending.load(std::memory_order_acquire);
}

int32_t GCSocket::HasSendSize() const {
  return socket ? socket->has_send_size.load(std::memory_order_relaxed) : 0;
}

bool GCSocket::Connect(const std::string& host, int32_t port,
                       const GCDelegate::EmptyDelegate& after_connect,
                       const GCDelegate::EmptyDelegate& after_disconnect) {
  if (IsConnecting()) return false;
  after_connect_callback = after_connect;
  after_disconnect_callback = after_disconnect;
  // A connection still open would otherwise stay open, unreachable, until the peer gives up.
  DisConnect_ma();
  SetRecvState(RECV_WAIT_RESET);
  if (port < 0 || port > 0xFFFF) return false;

  auto link = std::make_shared<Link>(host, port);
  link->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  link->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (link->fd < 0 || link->wake_fd < 0) return false;
  try {
    std::thread(RunLink, link).detach();
  } catch (const std::system_error&) {
    return false;
  }
  socket = std::move(link);
  return true;
}

void GCSocket::DisConnect_ma() {
  if (!socket) return;
  Link& l = *socket;
  l.closed.store(true, std::memory_order_release);
  l.connected.store(false, std::memory_order_release);
  ::shutdown(l.fd, SHUT_RDWR);
  l.Wake();
  // The helper may still be reading the chunk in flight; it must not be refilled under it.
  if (l.sending.load(std::memory_order_acquire)) send_buff->AbandonReadBuff();
  socket.reset();
}

bool GCSocket::AsyncSend(const uint8_t* bytes, int32_t size) {
  bool kept_all = send_buff->Write(bytes, size);
  TryBeginSend();
  return kept_all;
}

bool GCSocket::AsyncWrite(const uint8_t* bytes, int32_t size) {
  return send_buff->Write(bytes, size);
}

bool GCSocket::SyncSend(const uint8_t* bytes, int32_t size) {
  if (!IsConnect() || IsSending()) return false;
  const int fd = socket->fd;
  int32_t has = 0;
  while (has < size) {
    ssize_t n = ::send(fd, bytes + has, static_cast<size_t>(size - has),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      pollfd out = {fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
      continue;
    }
    if (n <= 0) {
      DisConnect_ma();
      return false;
    }
    has += static_cast<int32_t>(n);
  }
  return true;
}

void GCSocket::ResetSendBuff() {
  send_buff.reset(new DoubleBuff(buff_size, max_send_chunk_count));
}

void GCSocket::TryBeginSend() {
  if (!IsConnect() || IsSending() || !send_buff->CanRead()) return;
  Link& l = *socket;
  l.has_send_size.store(0, std::memory_order_relaxed);
  send_buff->GetNextReadBuff(need_send_bytes, need_send_size);
  l.send_chunk = need_send_bytes;
  l.send_size = need_send_size;
  l.sending.store(true, std::memory_order_release);
  l.send_requested.store(true, std::memory_order_release);
  l.Wake();
}

void GCSocket::Update_m() {
  if (IsConnecting()) return;
  if (socket && !socket->connected.load(std::memory_order_acquire)) {
    // The helper found the connection failed or broken; close it here, on the main thread.
    if (!socket->failure_text.empty()) GCIO::Instance().WriteLine(socket->failure_text);
    DisConnect_ma();
  }
  if (IsConnect() && after_connect_callback) {
    GCDelegate::EmptyDelegate notify = after_connect_callback;
    after_connect_callback = GCDelegate::EmptyDelegate();
    notify();
  }
  // A notification may have begun a new connect; its own outcome is not known yet.
  if (IsConnecting()) return;
  if (!IsConnect() && after_disconnect_callback) {
    GCDelegate::EmptyDelegate notify = after_disconnect_callback;
    after_disconnect_callback = GCDelegate::EmptyDelegate();
    notify();
  }
  TryBeginSend();
}

bool GCSocket::TryRecv() {
  const int32_t pos = recv_buff.GetPos();
  if (pos == recv_wait_size) return true;
  // A non-blocking receive is the zero-wait poll and the receive in one call.
  ssize_t n = ::recv(socket->fd, recv_buff.GetBytes() + pos,
                     static_cast<size_t>(recv_wait_size - pos), MSG_DONTWAIT);
  if (n > 0) {
    recv_buff.SetPos(pos + static_cast<int32_t>(n));
  } else if (n == 0) {
    // The peer closed the connection: nothing more can arrive, and a send would only fail
    // later; treat it as the disconnect it is.
    DisConnect_ma();
    return false;
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    DisConnect_ma();
    return false;
  }
  return recv_buff.GetPos() == recv_wait_size;
}

bool GCSocket::RecvNextMsg(uint8_t*& rbuff, int32_t& rsize) {
  Update_m();
  rbuff = nullptr;
  rsize = 0;
  if (!IsConnect()) return false;
  if (recv_state == RECV_WAIT_RESET) {
    recv_buff.SetPos(0);
    recv_wait_size = head_size;
    SetRecvState(RECV_WAIT_HEAD);
  }
  if (recv_state == RECV_WAIT_HEAD && TryRecv()) {
    last_msg_size = frame_format::FrameLength(recv_buff.GetBytes());
    last_msg_type = frame_format::FrameType(recv_buff.GetBytes());
    if (last_msg_size < head_size || last_msg_size > buff_size) {
      // The stream can no longer be framed: everything after this head is garbage.
      GCIO::Instance().WriteLine("GE_EXC, [GCSocket] bad frame length " +
                                 std::to_string(last_msg_size));
      DisConnect_ma();
      return false;
    }
    recv_wait_size = last_msg_size;
    SetRecvState(RECV_WAIT_BODY);
  }
  if (recv_state == RECV_WAIT_BODY && socket && TryRecv()) {
    rbuff = recv_buff.GetBytes();
    rsize = recv_buff.GetPos();
    SetRecvState(RECV_WAIT_RESET);
    return true;
  }
  return false;
}
