/*
 * Turns each event into one JSON line and writes it to standard output and the optional file.
 */
#include "tools/gcdevserver/Recorder.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

Recorder::Recorder(const std::string& path) {
  if (path.empty()) return;
  file_ = std::fopen(path.c_str(), "a");
  if (!file_) throw std::runtime_error("cannot open the record file " + path + ": " + std::strerror(errno));
}

Recorder::~Recorder() {
  if (file_) std::fclose(file_);
}

void Recorder::Record(const nlohmann::json& event) {
  // Invalid UTF-8 from a peer is replaced, never a reason to drop the event.
  const std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // The line is built before the lock is taken; one lock over both writes keeps lines whole and in
  // the same order in both outputs.
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  if (file_) {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }
}
