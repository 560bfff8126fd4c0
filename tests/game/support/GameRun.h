// Runs the sample game as a player's device would meet it: the development servers
// (gcdevserver) on a loopback address of their own, and the real client (gcclient, virtual
// clock) in a temporary folder, with a build configuration written for those servers.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/release/support/ReleaseTestSupport.h"

namespace gametest {

// The development servers. The log tool listens on the client's fixed channel port, so
// each server gets a loopback address of its own (any 127.x.y.z reaches this host).
class DevServers {
 public:
  ~DevServers();
  // Starts gcdevserver with extra options; false when it did not come up.
  bool Start(const std::vector<std::string>& extra = {});
  const std::string& bind() const { return bind_; }
  std::string HttpHostPort() const { return bind_ + ":" + std::to_string(http_); }
  std::string GameHostPort() const { return bind_ + ":" + std::to_string(game_); }
  int log_port() const { return log_; }
  // Reads events until one (from the from-th on) satisfies pred; false on time-out. Every
  // event read is kept.
  bool WaitFor(const std::function<bool(const nlohmann::json&)>& pred, int timeout_ms = 30000,
               size_t from = 0);
  // The log tool got a log frame containing part.
  bool WaitForLog(const std::string& part, int timeout_ms = 30000, size_t from = 0);
  // The number of events read so far (after reading what is pending), for WaitFor's from.
  size_t Mark() {
    ReadPending();
    return events_.size();
  }
  void Type(const std::string& line);  // a line typed into the log tool
  // Events of kind, in order, among those read so far (after reading what is pending).
  std::vector<nlohmann::json> Events(const std::string& kind);
  void Stop();

 private:
  void ReadPending();
  std::unique_ptr<ChildProcess> proc_;
  std::string bind_;
  int http_ = 0, log_ = 0, game_ = 0;
  std::vector<nlohmann::json> events_;
};

// A device: data folder, resources folder (the build's Python home and our configuration).
class Device {
 public:
  explicit Device(const TempDir& dir);
  ~Device() { Wait(); }
  // Writes "client_update_info" with these lines ("key value" lines, or the four update
  // lines first).
  void Configure(const std::vector<std::string>& lines);
  // The same after four update lines of a development build with no machine-info server:
  // the update flow stops at once, and a script can run the game on its own.
  void ConfigureWithoutUpdates(const std::vector<std::string>& lines);
  // Runs the client with --script (empty: none) until it stops by itself, or at most
  // max_frames frames, in a thread of its own; Wait joins it.
  void Run(const std::string& script, long max_frames = 3000000);
  RunResult Wait();
  std::string Log() const { return ReadFile(data + "/gc_output.txt"); }

  std::string root, data, resources;

 private:
  std::thread thread_;
  RunResult result_;
};

// Lines of text that contain part.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part);
// Lines beginning with prefix.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);

// The game's scripts in the source tree.
std::string GameDir();

}  // namespace gametest
