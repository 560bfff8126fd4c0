/*
 * Serves all sockets, standard input and the stop signal from a single poll call. Each pass of Run
 * accepts new peers, reads into a connection's input buffer, lets its service consume that, and
 * sends what the service queued. Receive and Flush only report that a connection must end; Run
 * then calls Close, which tells the service and releases the socket. Services are held as plain
 * pointers, so they must outlive Run.
 */
#include "tools/gcdevserver/EventLoop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// A peer that stops reading may not make the server hold without bound.
constexpr size_t kMaxQueuedOutput = 64u << 20;
constexpr size_t kReadChunk = 65536;

}  // namespace

EventLoop::EventLoop() {
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make a pipe");
}

// Open connections are closed without OnClose, so no service is called from here.
EventLoop::~EventLoop() {
  for (auto& [fd, o] : open_) close(fd);
  for (const Listener& l : listeners_) close(l.fd);
  close(wake_[0]);
  close(wake_[1]);
}

int EventLoop::Listen(const std::string& bind, int port, Service* service) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, bind.c_str(), &addr.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + bind);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    // The error text is taken before close, which may change errno.
    std::string why = std::strerror(errno);
    close(fd);
    throw std::runtime_error("cannot listen on " + bind + ":" + std::to_string(port) + ": " + why);
  }
  // With port 0 the system picks the port, so the real one is read back.
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  listeners_.push_back({fd, service});
  return ntohs(addr.sin_port);
}

void EventLoop::ReadStdin(std::function<void(const std::string&)> on_line) {
  on_line_ = std::move(on_line);
  stdin_open_ = true;
}

// The byte is never read out again, so a Stop before Run makes Run return at its first poll. A
// full pipe wakes the loop just as well, which is why a failed write doesn't matter.
void EventLoop::Stop() {
  char b = 1;
  (void)!write(wake_[1], &b, 1);
}

// The pointers belong to open_ and die when their connection closes, so use them at once and don't
// keep them.
std::vector<Connection*> EventLoop::ConnectionsOf(Service* service) {
  std::vector<Connection*> out;
  for (auto& [fd, o] : open_)
    if (o.service == service) out.push_back(o.conn.get());
  return out;
}

void EventLoop::Run() {
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({wake_[0], POLLIN, 0});
    if (stdin_open_) fds.push_back({0, POLLIN, 0});
    for (const Listener& l : listeners_) fds.push_back({l.fd, POLLIN, 0});
    // POLLOUT is asked for only while output is queued: an idle socket is nearly always writable,
    // and poll would return at once each time.
    for (auto& [fd, o] : open_)
      fds.push_back({fd, static_cast<short>(POLLIN | (o.conn->out.empty() ? 0 : POLLOUT)), 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    if (fds[0].revents) return;
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == 0 && stdin_open_) {
        ReadStdinLines();
        continue;
      }
      bool is_listener = false;
      for (const Listener& l : listeners_) {
        if (l.fd == fd) {
          Accept(l);
          is_listener = true;
        }
      }
      if (is_listener) continue;
      auto it = open_.find(fd);
      if (it == open_.end()) continue;
      bool keep = true;
      // Hang-ups and errors go through Receive too, where recv tells whether the connection is
      // really over.
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) keep = Receive(it->second);
      if (keep) keep = Flush(it->second);
      if (!keep) Close(fd);
    }
    // Services may have queued output on other connections (broadcasts): send what can go.
    std::vector<int> done;
    for (auto& [fd, o] : open_)
      if (!Flush(o)) done.push_back(fd);
    // Closed after the walk, because Close erases from the map being walked.
    for (int fd : done) Close(fd);
  }
}

void EventLoop::Accept(const Listener& l) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int fd = accept4(l.fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  char ip[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
  auto conn = std::make_unique<Connection>();
  conn->id = next_id_++;
  conn->fd = fd;
  conn->peer = std::string(ip) + ":" + std::to_string(ntohs(peer.sin_port));
  Connection* c = conn.get();
  open_[fd] = Open{std::move(conn), l.service};
  l.service->OnOpen(*c);
}

bool EventLoop::Receive(Open& o) {
  char buf[kReadChunk];
  // One read per pass keeps a busy peer from holding up the others; poll reports the remaining
  // bytes again.
  ssize_t r = recv(o.conn->fd, buf, sizeof buf, 0);
  if (r < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (r == 0) return false;
  o.conn->in.append(buf, static_cast<size_t>(r));
  o.service->OnData(*o.conn);
  return true;
}

bool EventLoop::Flush(Open& o) {
  Connection& c = *o.conn;
  // Checked before sending, so a queue above 64 MiB ends the connection even if the peer could
  // take more now.
  if (c.out.size() > kMaxQueuedOutput) return false;
  while (!c.out.empty()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end
    // the process.
    ssize_t w = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      return false;
    }
    c.out.erase(0, static_cast<size_t>(w));
  }
  // A connection marked close_after_write lives until its last queued byte is handed to the
  // system.
  return !(c.close_after_write && c.out.empty());
}

void EventLoop::Close(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return;
  // Taken out of the map before OnClose, so a broadcast made there no longer reaches it. The
  // descriptor is closed last, so its number can't be reused while the service still handles the
  // old connection.
  Open o = std::move(it->second);
  open_.erase(it);
  o.service->OnClose(*o.conn);
  close(fd);
}

void EventLoop::ReadStdinLines() {
  char buf[4096];
  ssize_t r = read(0, buf, sizeof buf);
  if (r < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (r <= 0) {
    stdin_open_ = false;  // the tool keeps running without a keyboard
    // A last line without a line end still counts.
    if (!stdin_buf_.empty()) on_line_(stdin_buf_);
    stdin_buf_.clear();
    return;
  }
  stdin_buf_.append(buf, static_cast<size_t>(r));
  // An unfinished line stays buffered for the next read: "ab\r\ncd" delivers "ab" and keeps "cd".
  for (size_t nl; (nl = stdin_buf_.find('\n')) != std::string::npos;) {
    std::string line = stdin_buf_.substr(0, nl);
    stdin_buf_.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    on_line_(line);
  }
}
