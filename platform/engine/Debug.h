// The engine's own log. The engine writes here when something goes wrong inside it (a hook
// that threw, a refused re-parent). Lines go to stderr until the client installs its log as
// the sink. Main thread.
//
//   engine::Debug::SetSink([](const std::string& s) { GCIO::Instance().WriteLine(s); });
#pragma once

#include <functional>
#include <string>

namespace engine {

class Debug {
 public:
  using Sink = std::function<void(const std::string&)>;
  // An empty sink restores stderr.
  static void SetSink(Sink sink);
  static void Log(const std::string& line);
  // Log("GE_EXC " + line).
  static void LogError(const std::string& line);
};

}  // namespace engine
