// What the benchmark programs share: nanoseconds between two clock readings, the client's
// own frame step as a component, so a bench frame costs what a client frame costs, and a
// guard that keeps the timing thread on one processor.
#pragma once

#include <sched.h>

#include <chrono>

#include "client/core/GCTime.h"
#include "platform/engine/Component.h"

namespace bench {

inline double Nanos(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::nano>(b - a).count();
}

// The client's own frame step (the clock, its per-frame list, the game connection's pass).
class ClientFrame : public engine::Copyable<ClientFrame> {
 protected:
  void Update() override { GCTime::Instance().Update(); }
};

// Keeps the calling thread on the processor it runs on until the guard goes, then lets it run
// where it was allowed before; threads it starts meanwhile inherit the one processor. The
// benchmarks time their two sides in rounds taken in turns, and on a virtual machine the
// processors run at different speeds from moment to moment: a thread moved between them would
// time its sides on different ones.
class StayOnThisProcessor {
 public:
  StayOnThisProcessor() {
    if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
    int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~StayOnThisProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
  }
  StayOnThisProcessor(const StayOnThisProcessor&) = delete;
  StayOnThisProcessor& operator=(const StayOnThisProcessor&) = delete;

 private:
  cpu_set_t before_;
  bool pinned_ = false;
};

}  // namespace bench
