// The development update server, over HTTP: the static files of a release tree made by
// `gcpack release`, the developers' machine-info file, the join-step statistics interface,
// the warning report endpoint and a public-address answer. Requests are served on the HTTP
// library's own threads; what the two reporting endpoints receive goes to the Recorder.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "tools/gcdevserver/Recorder.h"
#include "tools/gcdevserver/UpdateFaults.h"

namespace httplib {
class Server;
}

struct UpdateServerOptions {
  std::string bind = "127.0.0.1";
  int port = 11080;
  std::string root;          // release tree; "" = no static files
  std::string machine_info;  // file served at the machine-info paths; "" = none
  std::string join_step_path = "/join_step";
  std::string warn_path = "/warn_report";
  std::string public_ip_path = "/public_ip";
  std::string public_ip;  // answer of the public-address path; "" = the caller's address
  std::string fault;       // UpdateFaults mode; "" = none
  bool fault_once = false;
  std::string secret_key;  // for the faults that sign again
};

class UpdateServer {
 public:
  UpdateServer(const UpdateServerOptions& options, Recorder& recorder);
  ~UpdateServer();
  // Binds (throws when it cannot) and starts serving; returns the bound port.
  int Start();
  void Stop();

 private:
  void Routes();

  UpdateServerOptions options_;
  Recorder& recorder_;
  UpdateFaults faults_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

// The decoded value of name in a raw query string, %XX escapes only ('+' stays '+').
// For the last parameter, last_takes_rest makes the value run to the end of the query, so
// a value holding unescaped '&' or '=' arrives whole.
bool QueryValue(const std::string& query, const std::string& name, std::string& value,
                bool last_takes_rest = false);
