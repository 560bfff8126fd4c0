// A unit of background work: a background step run on the worker thread of GCASync, then a
// completion step run on the main thread, in submission order.
//
// Hand-over: the worker writes the error first and then sets the complete flag (release); the
// main thread reads the error only after it has seen the flag (acquire), so the error text
// never races. While the background step runs, the main thread leaves the task's own work
// data alone; the completion step may read everything the background step wrote.
#pragma once

#include <atomic>
#include <optional>
#include <string>

class GCAsyncTask {
 public:
  GCAsyncTask() = default;
  GCAsyncTask(const GCAsyncTask&) = delete;
  GCAsyncTask& operator=(const GCAsyncTask&) = delete;
  virtual ~GCAsyncTask() = default;

  // The background step (worker thread). A failure it raises becomes the task's error.
  virtual void AsyncDoSomething() {}
  // The completion step (main thread), after the error, if any, has been logged.
  virtual void SyncDoSomething() {}

  // Worker thread: records the end of the background step; none means success. Only the
  // first call counts.
  void AsyncComplete(std::optional<std::string> error);
  bool IsAsyncComplete() const { return is_async_complete.load(std::memory_order_acquire); }
  // The background step's failure text; none on success and while it has not finished.
  std::optional<std::string> GetAsyncError() const;

 private:
  friend class GCASync;

  std::optional<std::string> async_error;  // written before is_async_complete, read after
  std::atomic<bool> is_async_complete{false};
  // Set by the worker once it no longer touches the task; the completion step waits for it
  // too, so a task that marked itself complete early is not finished (or freed) under the
  // worker's feet.
  std::atomic<bool> worker_released{false};
};
