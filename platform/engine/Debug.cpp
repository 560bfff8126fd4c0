/*
 * Passes each engine log line to the installed sink, or to stderr while there is none.
 */
#include "platform/engine/Debug.h"

#include <cstdio>

namespace engine {
namespace {

// Allocated once and never freed, so logging during static teardown still finds a sink.
Debug::Sink& CurrentSink() {
  static Debug::Sink* sink = new Debug::Sink();
  return *sink;
}

}  // namespace

void Debug::SetSink(Sink sink) { CurrentSink() = std::move(sink); }

void Debug::Log(const std::string& line) {
  Sink& sink = CurrentSink();
  if (sink) {
    sink(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

void Debug::LogError(const std::string& line) { Log("GE_EXC " + line); }

}  // namespace engine
