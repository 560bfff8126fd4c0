// A two-operation facade over the client log for code that logs through an object of its
// own. Same threads as GCIO::WriteLine.
#pragma once

#include <string>

class GCLog {
 public:
  static GCLog& Instance();
  GCLog() = default;

  void Log(const std::string& info);
  void Log(const char* info);  // none becomes "null"
  // "GE_EXC " + info; none adds nothing after the prefix.
  void LogError(const std::string& info);
  void LogError(const char* info);
};
