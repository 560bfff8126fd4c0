// The engine's loader thread and the background operations that run on it.
//
//   auto op = engine::AssetBundle::LoadFromFileAsync(path);   // an AsyncOperation
//   ... each frame: if (op->IsDone()) use(op->bundle());
//
// An operation has a background step (reading, decoding: plain data only, no engine objects)
// run on the one loader thread, and a hand-over step run on the main thread that builds the
// result. It reports done no earlier than `frames` frames after it started. Under the virtual
// clock it reports done exactly then: if the loader thread is not finished yet, the main
// thread waits for it, so the number of frames a load takes is the same on every run. In real
// time it reports done at the first poll after the thread finished and the frames passed, and
// never waits. Progress runs from 0 to 1 (1 only once done).
//
// IsDone, Progress and the results are for the main thread; the loader thread touches only
// the operation's own job state.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
 public:
  virtual ~AsyncOperation() = default;
  bool IsDone();
  float Progress();

 protected:
  // Puts the background step on the loader thread; frames is at least 1.
  void Begin(int frames);
  // Loader thread. May set work_progress.
  virtual void Work() = 0;
  // Main thread, once, after Work.
  virtual void HandOver() = 0;
  // For operations whose result arrives later than their hand-over (a scene change that
  // takes effect at the end of the frame): false keeps IsDone false until it turns true.
  virtual bool Settled() { return true; }

  std::atomic<float> work_progress{0};

 private:
  friend class Loader;
  void RunWork();
  void WaitWork();

  int start_frame_ = 0;
  int frames_ = 1;
  bool begun_ = false;
  bool handed_over_ = false;
  std::mutex mu_;
  std::condition_variable cv_;
  bool work_done_ = false;  // guarded by mu_
};

class Loader {
 public:
  static Loader& Instance();
  void Submit(std::shared_ptr<AsyncOperation> op);
  // Loader-thread runs so far (tests and benchmarks read it).
  int64_t JobsRun() const { return jobs_run_.load(); }

 private:
  Loader() = default;
  void Run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<AsyncOperation>> queue_;  // guarded by mu_
  bool started_ = false;                               // guarded by mu_
  std::atomic<int64_t> jobs_run_{0};
};

}  // namespace engine
