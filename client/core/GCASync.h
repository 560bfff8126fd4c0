// The background worker: runs the background steps of GCAsyncTask on one thread, oldest
// first, and their completion steps on the main thread in submission order, from its
// per-frame step on GCTime's per-frame list. The thread exists only while there is work: it
// starts with a task and stops after more than 10 client seconds without pending tasks.
//
// One worker at most. Stop waits only 10 ms for the thread to end; a thread busy with a long
// background step is kept as the current worker, winding down, and ends once that step is
// done. A task added meanwhile revives that same thread (it goes on with the queue instead of
// ending); after it has ended, AddTask joins it before starting a new one. So two threads
// never take tasks from the queue at once, and background steps never overlap.
//
// Threads: AddTask, Update and Stop on the main thread; the worker touches only the task
// queue and worker flags under lock_obj, and the task it runs. Tasks are always released on
// the main thread (a task may hold script objects).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "client/core/GCAsyncTask.h"

class GCTime;

class GCASync {
 public:
  static GCASync& Instance();
  GCASync();
  // A worker whose per-frame step runs on the given clock (tests use a fresh one).
  explicit GCASync(GCTime& clock);
  GCASync(const GCASync&) = delete;
  GCASync& operator=(const GCASync&) = delete;
  // Ends the worker, waiting for its current background step.
  ~GCASync();

  void AddTask(std::shared_ptr<GCAsyncTask> task);
  // Tells the worker to end and waits up to 10 ms for it; removes the per-frame step. Tasks
  // still queued stay queued for the next AddTask.
  void Stop();
  // The per-frame step: completion steps of finished tasks, in submission order; the idle stop.
  void Update();

  // Whether the worker loop keeps running.
  bool IsRun() const;
  // Whether a worker thread exists (running, or winding down after a Stop).
  bool HasWorker() const { return worker_ != nullptr; }
  size_t PendingTaskCount() const { return sync_task_list.size(); }

  // Client second at which tasks were last seen waiting for their completion step.
  int32_t last_wait_task_second = 0;

 private:
  struct Worker {
    std::thread thread;
    bool run = true;      // guarded by lock_obj: the loop goes on while true
    bool exited = false;  // guarded by lock_obj: the loop has returned
  };

  void WorkerLoop(Worker* worker);
  void StartWorker();
  void Subscribe();
  void Unsubscribe();

  GCTime& clock_;
  mutable std::mutex lock_obj;
  std::condition_variable task_or_stop_;  // with lock_obj: wakes the worker
  std::condition_variable worker_exited_;  // with lock_obj: wakes Stop
  // Guarded by lock_obj. Not owning: every task in it is also in sync_task_list, which keeps
  // it alive until its completion step, and that waits until the worker has released it.
  std::deque<GCAsyncTask*> async_task_list;
  // Main thread only: tasks waiting for their completion step, in submission order.
  std::deque<std::shared_ptr<GCAsyncTask>> sync_task_list;
  // Main thread only (the Worker's flags are under lock_obj).
  std::unique_ptr<Worker> worker_;
};
