// Feeds one input to a real client transport over loopback: a listening socket made once,
// the transport connecting to it, the input written by the peer, which then closes. Every
// frame the transport hands out goes to on_frame; the feed ends when the transport is
// disconnected (by the peer's close or by a frame it refuses).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "client/net/GCSocket.h"

namespace fuzz {

struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      std::abort();
    port = ntohs(a.sin_port);
  }
};

inline void FeedTransport(const uint8_t* data, size_t size, int32_t buff_size, int32_t head_size,
                          const std::function<void(const uint8_t*, int32_t)>& on_frame) {
  static Listener listener;
  GCSocket socket(buff_size, head_size, 4);
  if (!socket.Connect("127.0.0.1", listener.port, GCDelegate::EmptyDelegate(),
                      GCDelegate::EmptyDelegate()))
    std::abort();
  int peer;
  do {
    peer = ::accept(listener.fd, nullptr, nullptr);
  } while (peer < 0 && errno == EINTR);  // libFuzzer's timers interrupt system calls
  if (peer < 0) {
    std::perror("fuzz: accept");
    std::abort();
  }
  for (size_t sent = 0; sent < size;) {
    ssize_t n = ::send(peer, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the transport closed after a frame it refused
    sent += static_cast<size_t>(n);
  }
  ::close(peer);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (socket.IsConnect() || socket.IsConnecting()) {
    uint8_t* frame = nullptr;
    int32_t frame_size = 0;
    if (socket.RecvNextMsg(frame, frame_size)) {
      on_frame(frame, frame_size);
      continue;
    }
    if (std::chrono::steady_clock::now() > give_up) std::abort();  // a hang is a finding
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

}  // namespace fuzz
