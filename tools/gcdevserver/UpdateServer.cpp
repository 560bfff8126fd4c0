/*
 * Runs an HTTP server on its own threads that serves the release tree and records the reports
 * clients send. Start keeps an order: the folder is mounted and Routes registers the handlers,
 * then the port is bound, and only then does the listening thread begin. With a fault mode active,
 * a request passes through faults_ before files and routes are tried. Handlers hold this, so the
 * object has to stay in place until Stop has joined the thread.
 */
#include "tools/gcdevserver/UpdateServer.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Routes are matched as regular expressions, so a configured path such as /a.b must become /a\.b;
// otherwise the dot would match any character.
std::string EscapeRegex(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // %41 has the digits 4 and 1 and gives 4 * 16 + 1 = 65, 'A'. A cut-off or non-hex escape such
    // as %4 or %zz stays as it is.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string QueryOf(const httplib::Request& req) {
  // The raw target is used because values must be split at '&' before they are decoded: a %26
  // belongs to its value and does not end it.
  size_t q = req.target.find('?');
  return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

std::string ReadWhole(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  // ok tells a file that cannot be opened from one that is empty.
  ok = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

bool QueryValue(const std::string& query, const std::string& name, std::string& value,
                bool last_takes_rest) {
  const std::string key = name + "=";
  for (size_t at = 0; at <= query.size();) {
    // at stands only at the start or just after an '&', so looking for step does not find
    // join_step. The first match wins. In role_id=7&warn=a&b=1, warn is found at 10 and its value
    // starts at 15: a&b=1 with last_takes_rest, else a.
    if (query.compare(at, key.size(), key) == 0) {
      size_t start = at + key.size();
      size_t end = last_takes_rest ? std::string::npos : query.find('&', start);
      value = PercentDecode(query.substr(start, end == std::string::npos ? std::string::npos
                                                                         : end - start));
      return true;
    }
    size_t amp = query.find('&', at);
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return false;
}

UpdateServer::UpdateServer(const UpdateServerOptions& options, Recorder& recorder)
    : options_(options),
      recorder_(recorder),
      faults_(options.fault, options.fault_once, options.root, options.secret_key),
      server_(std::make_unique<httplib::Server>()) {
  // Without it a kept-alive client's second request waits ~40 ms for a delayed ack.
  server_->set_tcp_nodelay(true);
}

// A std::thread destroyed while joinable ends the program, and the handlers use this object's
// members until the join.
UpdateServer::~UpdateServer() { Stop(); }

int UpdateServer::Start() {
  if (!options_.root.empty() && !server_->set_mount_point("/", options_.root))
    throw std::runtime_error("release tree " + options_.root + " is not a folder");
  Routes();
  // The library's default also sets SO_REUSEPORT, which lets a second server take a port
  // that is in use without an error; a busy port must be reported instead.
  server_->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Binding happens on the caller's thread, so a failure is thrown from Start rather than lost in
  // the server thread.
  int port = options_.port;
  if (port == 0) {
    port = server_->bind_to_any_port(options_.bind);
    if (port < 0) throw std::runtime_error("cannot bind the update server on " + options_.bind);
  } else if (!server_->bind_to_port(options_.bind, port)) {
    throw std::runtime_error("cannot bind the update server on " + options_.bind + ":" +
                             std::to_string(port));
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The library's stop() does nothing until its loop has marked itself running, so a stop
  // that came sooner would leave the loop serving forever: return only once it runs.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!server_->is_running()) {
    server_->stop();
    thread_.detach();
    throw std::runtime_error("the update server did not start");
  }
  return port;
}

void UpdateServer::Stop() {
  // Stalled answers wait for this flag on the server's threads, so it has to be set before the
  // join below, which waits for them.
  faults_.Stop();
  // The thread is not joinable before Start or after an earlier Stop, so calling again does
  // nothing more.
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

void UpdateServer::Routes() {
  server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    recorder_.Record({{"kind", "http"}, {"method", req.method}, {"path", req.path},
                      {"status", res.status}});
  });

  if (faults_.Active()) {
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (!faults_.Answer(req, res)) return httplib::Server::HandlerResponse::Unhandled;
      recorder_.Record({{"kind", "fault"}, {"mode", options_.fault}, {"path", req.path}});
      return httplib::Server::HandlerResponse::Handled;
    });
  }

  server_->Get(EscapeRegex(options_.join_step_path),
               [this](const httplib::Request& req, httplib::Response& res) {
                 const std::string query = QueryOf(req);
                 std::string device, step;
                 bool ok = QueryValue(query, "device_id", device) &&
                           QueryValue(query, "join_step", step);
                 // A malformed request is recorded too, with its raw query, before it gets 400.
                 nlohmann::json event = {{"kind", ok ? "join_step" : "join_step_malformed"},
                                         {"query", query}, {"remote", req.remote_addr}};
                 if (ok) {
                   event["device_id"] = device;
                   // A number when it is one, as the client sends it; else the text as sent.
                   if (!step.empty() && step.size() < 10 &&
                       step.find_first_not_of("0123456789") == std::string::npos)
                     event["join_step"] = std::stoi(step);
                   else
                     event["join_step"] = step;
                 }
                 recorder_.Record(event);
                 res.status = ok ? 200 : 400;
                 res.set_content(ok ? "ok" : "device_id and join_step are required", "text/plain");
               });

  auto warn = [this](const httplib::Request& req, httplib::Response& res) {
    // A POST may carry the query as its body.
    std::string query = QueryOf(req);
    if (query.empty() && req.method == "POST") query = req.body;
    nlohmann::json event = {{"kind", "warn"}, {"remote", req.remote_addr}};
    for (const char* name : {"compile_time", "release_number", "role_id", "season_id"}) {
      std::string v;
      // A parameter that is absent is left out of the event instead of being recorded as empty.
      if (QueryValue(query, name, v)) event[name] = v;
    }
    // The text comes last and may hold '&' and '=' of its own.
    std::string text;
    bool ok = QueryValue(query, "warn", text, true);
    event["warn"] = text;
    if (!ok) event["kind"] = "warn_malformed";
    recorder_.Record(event);
    res.status = ok ? 200 : 400;
    res.set_content(ok ? "ok" : "warn is required", "text/plain");
  };
  server_->Get(EscapeRegex(options_.warn_path), warn);
  server_->Post(EscapeRegex(options_.warn_path), warn);

  server_->Get(EscapeRegex(options_.public_ip_path),
               [this](const httplib::Request& req, httplib::Response& res) {
                 res.set_content(options_.public_ip.empty() ? req.remote_addr : options_.public_ip,
                                 "text/plain");
               });

  if (!options_.machine_info.empty()) {
    // The file may appear after the server has started; until it can be opened the answer is 404.
    auto info = [this](const httplib::Request&, httplib::Response& res) {
      bool ok = false;
      std::string content = ReadWhole(options_.machine_info, ok);  // read each time: editable
      if (!ok) {
        res.status = 404;
        return;
      }
      res.set_content(content, "application/octet-stream");
    };
    server_->Get("/qv11_machine_info\\.bin", info);
    server_->Get("/Web/qv11_machine_info\\.bin", info);
  }
}
