// The engine's clock: frame count, scaled frame step, real time since start-up and the
// monotonic stopwatch every part of the client reads.
//
// Two modes. Real time paces frames at a target rate. The virtual clock advances by exactly
// one frame step per frame without sleeping, so a run is the same every time; in that mode
// every reading (the stopwatch too) follows the virtual clock. Main thread, except NowNanos,
// which any thread may read.
#pragma once

#include <atomic>
#include <cstdint>

namespace engine {

enum class ClockMode { RealTime, Virtual };

class Time {
 public:
  static Time& Instance();
  Time();

  // Resets the clock to zero in the given mode; target_fps sets the frame step.
  void Configure(ClockMode mode, double target_fps);
  ClockMode Mode() const { return mode_; }
  double TargetFps() const { return target_fps_; }
  int64_t FrameStepNanos() const { return frame_step_ns_; }

  // Called by the frame driver at the start of each frame: counts it and takes its step.
  void BeginFrame();
  // Called by the frame driver at the end of each frame. Real time: sleeps until the next
  // frame is due. Virtual: advances the clock by one frame step.
  void EndFrame();
  // Virtual clock only: moves time on by the given amount inside a frame (tests use it to
  // stand for work, a pause or a long frame). Ignored in real time.
  void AdvanceVirtual(int64_t nanos);

  int FrameCount() const { return frame_count_; }
  float DeltaTime() const { return static_cast<float>(unscaled_delta_ * time_scale_); }
  float UnscaledDeltaTime() const { return static_cast<float>(unscaled_delta_); }
  float TimeScale() const { return static_cast<float>(time_scale_); }
  void SetTimeScale(float scale) { time_scale_ = scale < 0 ? 0 : scale; }
  // Unscaled seconds since the clock was configured.
  double RealtimeSinceStartup() const { return NowNanos() / 1e9; }

  // Nanoseconds since the clock was configured; monotonic.
  int64_t NowNanos() const;

 private:
  ClockMode mode_ = ClockMode::RealTime;
  double target_fps_ = 60;
  int64_t frame_step_ns_ = 16666667;
  int64_t real_origin_ns_ = 0;
  std::atomic<int64_t> virtual_ns_{0};
  int64_t frame_start_ns_ = 0;
  int64_t next_frame_due_ns_ = 0;
  int frame_count_ = 0;
  double unscaled_delta_ = 0;
  double time_scale_ = 1;
};

// A monotonic stopwatch on the engine clock (stopped when made).
class Stopwatch {
 public:
  void Start();
  void Stop();
  void Reset();
  bool IsRunning() const { return running_; }
  int64_t ElapsedMilliseconds() const { return ElapsedNanos() / 1000000; }
  int64_t ElapsedNanos() const;

 private:
  bool running_ = false;
  int64_t started_ns_ = 0;
  int64_t accumulated_ns_ = 0;
};

}  // namespace engine
