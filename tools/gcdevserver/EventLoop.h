// One thread's poll loop for the development TCP servers: listening sockets, their
// connections (non-blocking, with input and output buffers), lines typed on standard input,
// and a wake-up pipe through which any thread can stop it. Services see their connections
// only on the loop's thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Connection {
  int id = 0;
  int fd = -1;
  std::string peer;
  std::string in;   // received, not yet consumed by the service
  std::string out;  // queued for sending
  bool close_after_write = false;
  void Send(const std::string& bytes) { out += bytes; }
};

class Service {
 public:
  virtual ~Service() = default;
  virtual void OnOpen(Connection&) {}
  // New bytes were appended to c.in; consume what makes whole messages.
  virtual void OnData(Connection& c) = 0;
  virtual void OnClose(Connection&) {}
};

class EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Listens on bind:port (0 = a free port) for service; returns the port. Throws on failure.
  int Listen(const std::string& bind, int port, Service* service);
  // Lines of standard input, without their line end, go to on_line until it ends.
  void ReadStdin(std::function<void(const std::string&)> on_line);
  // Runs until Stop.
  void Run();
  // Safe from any thread and from a signal handler's thread.
  void Stop();
  // The open connections of service, for broadcasts from the loop's thread.
  std::vector<Connection*> ConnectionsOf(Service* service);

 private:
  struct Listener {
    int fd;
    Service* service;
  };
  struct Open {
    std::unique_ptr<Connection> conn;
    Service* service;
  };
  void Accept(const Listener& l);
  // false when the connection must close
  bool Receive(Open& o);
  bool Flush(Open& o);
  void Close(int fd);
  void ReadStdinLines();

  int wake_[2] = {-1, -1};
  int next_id_ = 1;
  std::vector<Listener> listeners_;
  std::map<int, Open> open_;  // by fd
  bool stdin_open_ = false;
  std::string stdin_buf_;
  std::function<void(const std::string&)> on_line_;
};
