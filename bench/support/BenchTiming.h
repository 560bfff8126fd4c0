// What the benchmark programs share: nanoseconds between two clock readings, and the client's
// own frame step as a component, so a bench frame costs what a client frame costs.
#pragma once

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

}  // namespace bench
