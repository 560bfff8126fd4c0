// Frames of the client on the virtual clock for tests that talk to real servers: each frame
// leaves a little real time for the servers and the background worker to move in.
// Header-only, since only tests that link the client use it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "client/core/GCTime.h"
#include "platform/engine/Http.h"
#include "platform/engine/Time.h"

// One frame: the clock's tick (and so every per-frame subscriber), then a short real wait.
inline void RunClientFrame() {
  engine::Time::Instance().BeginFrame();
  GCTime::Instance().Update();
  engine::Time::Instance().EndFrame();
  if (engine::Http::Instance().Running() > 0)
    engine::Http::Instance().Wait(1);
  else
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Runs frames until pred holds, at most max_frames of them and at most `seconds` of real time.
inline bool RunClientFramesUntil(const std::function<bool()>& pred, int max_frames,
                                 int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (int i = 0; i < max_frames && std::chrono::steady_clock::now() < deadline; ++i) {
    if (pred()) return true;
    RunClientFrame();
  }
  return pred();
}
