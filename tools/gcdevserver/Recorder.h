// Where the development servers report what they receive: one JSON object per line on
// standard output and, when a record file is given, appended to it. Any thread may call.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

class Recorder {
 public:
  // Opens path for appending ("" = standard output only); throws when it cannot.
  explicit Recorder(const std::string& path);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Writes event (which must carry "kind") as one line and flushes both outputs.
  void Record(const nlohmann::json& event);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;  // guarded by mutex_
};
