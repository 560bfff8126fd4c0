// Faults the development update server can put into its answers, so that a client can be
// tried against the ways an update server or the path to it fails. One mode per server:
//
//   old-release:N     default_release_number.bin answers N (the server points back)
//   table-of:N        every update table path answers release N's table (a mixed release)
//   expired-head      every update head answers signed again, expired an hour ago (needs
//                     --secret-key)
//   broken            update heads and tables answer with one byte of the gzip stream changed
//   stall             update heads send half their bytes, then nothing
//   endless           update heads and tables answer a body that never ends
//   gzip-bomb         update heads and tables answer a small gzip stream of 512 MiB of zeros
//   refuse-all        every request for the release tree but its network check file
//                     answers 503
//
// With once, only the first matching request of each path gets the fault; later ones are
// answered as usual, as after a proxy's single bad copy. Requests are answered on the HTTP
// library's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

class UpdateFaults {
 public:
  // Raises std::invalid_argument for an unknown mode or a mode without what it needs.
  UpdateFaults(const std::string& mode, bool once, const std::string& root,
               const std::string& secret_key_path);
  // Whether the fault answered req (true) or the server should answer it as usual.
  bool Answer(const httplib::Request& req, httplib::Response& res);
  // Ends stalled and endless answers.
  void Stop() { stopping_ = true; }
  bool Active() const { return !mode_.empty(); }

 private:
  bool Applies(const std::string& path);
  std::string ReadServed(const std::string& path) const;

  std::string mode_;
  int32_t release_ = 0;
  bool once_ = false;
  std::string root_;
  std::vector<uint8_t> secret_key_;
  std::mutex mutex_;
  std::map<std::string, int> seen_;  // requests per path
  std::string bomb_;                 // made on first use
  std::atomic<bool> stopping_{false};
};
