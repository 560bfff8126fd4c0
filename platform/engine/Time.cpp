/*
 * Keeps one clock for the process, read through NowNanos in both modes, so frame steps and
 * stopwatches follow whichever mode is configured. The frame driver brackets each frame:
 * BeginFrame samples the time and derives the step, and EndFrame sleeps or moves the virtual
 * counter. Configure starts the clock again from zero, so readings from before it cannot be
 * compared with later ones.
 */
#include "platform/engine/Time.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace engine {
namespace {

int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Time& Time::Instance() {
  static Time* instance = new Time();  // never destroyed: no exit-order surprises
  return *instance;
}

Time::Time() { Configure(ClockMode::RealTime, 60); }

void Time::Configure(ClockMode mode, double target_fps) {
  mode_ = mode;
  target_fps_ = target_fps > 0 ? target_fps : 60;
  // Rounded to whole nanoseconds: 60 fps gives 16,666,667.
  frame_step_ns_ = std::llround(1e9 / target_fps_);
  real_origin_ns_ = SteadyNanos();
  virtual_ns_ = 0;
  frame_start_ns_ = 0;
  next_frame_due_ns_ = 0;
  frame_count_ = 0;
  unscaled_delta_ = 0;
}

int64_t Time::NowNanos() const {
  if (mode_ == ClockMode::Virtual) return virtual_ns_.load(std::memory_order_relaxed);
  return SteadyNanos() - real_origin_ns_;
}

void Time::BeginFrame() {
  int64_t now = NowNanos();
  // The first frame has no earlier start to measure from, so its step is 0.
  unscaled_delta_ = frame_count_ == 0 ? 0 : (now - frame_start_ns_) / 1e9;
  frame_start_ns_ = now;
  ++frame_count_;
}

void Time::EndFrame() {
  if (mode_ == ClockMode::Virtual) {
    virtual_ns_.fetch_add(frame_step_ns_, std::memory_order_relaxed);
    return;
  }
  // Pace on an absolute schedule so that sleep overshoot does not accumulate; after a long
  // frame start again from now rather than rushing to catch up.
  next_frame_due_ns_ += frame_step_ns_;
  int64_t now = NowNanos();
  // With a 16.7 ms step, a frame due at 100 ms that ends at 130 restarts the schedule at 130; one
  // that ends at 110 keeps it, and the next frame is shortened to catch up.
  if (next_frame_due_ns_ < now - frame_step_ns_) next_frame_due_ns_ = now;
  if (next_frame_due_ns_ > now)
    std::this_thread::sleep_for(std::chrono::nanoseconds(next_frame_due_ns_ - now));
}

void Time::AdvanceVirtual(int64_t nanos) {
  if (mode_ == ClockMode::Virtual && nanos > 0)
    virtual_ns_.fetch_add(nanos, std::memory_order_relaxed);
}

void Stopwatch::Start() {
  // A second Start must not overwrite the start time, or the interval already running would be
  // lost.
  if (running_) return;
  running_ = true;
  started_ns_ = Time::Instance().NowNanos();
}

void Stopwatch::Stop() {
  if (!running_) return;
  accumulated_ns_ += Time::Instance().NowNanos() - started_ns_;
  running_ = false;
}

void Stopwatch::Reset() {
  running_ = false;
  accumulated_ns_ = 0;
}

int64_t Stopwatch::ElapsedNanos() const {
  if (!running_) return accumulated_ns_;
  return accumulated_ns_ + Time::Instance().NowNanos() - started_ns_;
}

}  // namespace engine
