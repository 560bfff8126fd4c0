// An HTTP server on loopback for the tests of this folder: cpp-httplib in a thread of its own,
// bound to a free port of 127.0.0.1. Tests add their routes to `server` before Start.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

#include "tests/support/Gzip.h"
#include "tests/support/TempFolder.h"

namespace gctest {

class TestServer {
 public:
  // Idle keep-alive connections are dropped after a second, so Stop does not wait long.
  // Enough handler threads for every in-flight request a test holds open at once.
  TestServer() {
    server.set_keep_alive_timeout(1);
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  }
  ~TestServer() { Stop(); }

  // Binds a free port and serves from a background thread until Stop.
  void Start();
  void Stop();

  int Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path) const { return "http://" + HostPort() + path; }

  httplib::Server server;

 private:
  std::thread thread_;
  int port_ = 0;
};

// A loopback port on which nothing listens (bound, then closed again).
int UnusedPort();

// The gzip stream (RFC 1952) of data.
using ::Gzip;  // tests/support/Gzip.h

// Reads a whole file; "" when it is missing.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// A fresh empty folder below the system's temporary folder, removed by the destructor.
using TempDir = ::TempFolder;

}  // namespace gctest
