/*
 * Runs the background steps of operations one after another on a single thread, while the main
 * thread collects the results by polling. Begin queues an operation, Run takes it off and calls
 * RunWork, and the first IsDone that finds both work and frames complete calls HandOver.
 */
#include "platform/assets/Loader.h"

#include <algorithm>

#include "platform/engine/Debug.h"
#include "platform/engine/Time.h"

namespace engine {

void AsyncOperation::Begin(int frames) {
  start_frame_ = Time::Instance().FrameCount();
  frames_ = std::max(1, frames);
  begun_ = true;
  Loader::Instance().Submit(shared_from_this());
}

// Exceptions stop here, because one escaping the thread would end the process. The done flag is
// set even then, otherwise WaitWork would block forever.
void AsyncOperation::RunWork() {
  try {
    Work();
  } catch (const std::exception& e) {
    Debug::LogError(std::string("[Loader] background load failed: ") + e.what());
  } catch (...) {
    Debug::LogError("[Loader] background load failed");
  }
  std::lock_guard<std::mutex> lock(mu_);
  work_done_ = true;
  cv_.notify_all();
}

void AsyncOperation::WaitWork() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return work_done_; });
}

bool AsyncOperation::IsDone() {
  if (!begun_) return false;
  if (!handed_over_) {
    if (Time::Instance().FrameCount() - start_frame_ < frames_) return false;
    if (Time::Instance().Mode() == ClockMode::Virtual) {
      WaitWork();
    } else {
      std::lock_guard<std::mutex> lock(mu_);
      if (!work_done_) return false;
    }
    // Set before the call, so a poll from inside HandOver cannot start it again.
    handed_over_ = true;
    HandOver();
  }
  return Settled();
}

float AsyncOperation::Progress() {
  if (handed_over_ && Settled()) return 1.0f;
  if (!begun_) return 0.0f;
  float p;
  if (Time::Instance().Mode() == ClockMode::Virtual) {
    p = static_cast<float>(Time::Instance().FrameCount() - start_frame_) / static_cast<float>(frames_);
  } else {
    p = work_progress.load();
  }
  // Held below 1 so that a finished background step does not read as a finished operation.
  return std::min(std::max(p, 0.0f), 0.99f);
}

Loader& Loader::Instance() {
  static Loader* loader = new Loader();  // its thread outlives every static
  return *loader;
}

void Loader::Submit(std::shared_ptr<AsyncOperation> op) {
  std::lock_guard<std::mutex> lock(mu_);
  queue_.push_back(std::move(op));
  if (!started_) {
    started_ = true;
    std::thread([this] { Run(); }).detach();
  }
  cv_.notify_one();
}

void Loader::Run() {
  for (;;) {
    std::shared_ptr<AsyncOperation> op;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return !queue_.empty(); });
      op = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the queue lock, so Submit never waits for a running job.
    op->RunWork();
    jobs_run_.fetch_add(1);
  }
}

}  // namespace engine
