/*
 * Moves each added task through two queues: the worker thread takes it from one and runs its
 * background step, while Update finishes it from the other once the worker has let go of it.
 * AddTask starts or revives the thread and hooks Update into the clock; Stop takes Update out
 * again and ends the thread if it can.
 */
#include "client/core/GCASync.h"

#include <chrono>
#include <utility>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"

namespace {

constexpr int32_t kIdleStopSeconds = 10;
constexpr auto kStopWait = std::chrono::milliseconds(10);

}  // namespace

GCASync& GCASync::Instance() {
  static GCASync* instance = new GCASync();
  return *instance;
}

GCASync::GCASync() : GCASync(GCTime::Instance()) {}

GCASync::GCASync(GCTime& clock) : clock_(clock) {}

GCASync::~GCASync() {
  // The join has no time limit, so the queues and the lock outlive the thread that uses them.
  if (worker_) {
    {
      std::lock_guard<std::mutex> lock(lock_obj);
      worker_->run = false;
    }
    task_or_stop_.notify_all();
    worker_->thread.join();
    worker_.reset();
  }
  Unsubscribe();
}

void GCASync::AddTask(std::shared_ptr<GCAsyncTask> task) {
  if (!task) return;
  GCAsyncTask* raw = task.get();
  // Ownership is stored before the raw pointer is published: the worker may take the task as soon
  // as lock_obj is free.
  sync_task_list.push_back(std::move(task));
  bool reused = false;
  {
    std::lock_guard<std::mutex> lock(lock_obj);
    async_task_list.push_back(raw);
    if (worker_ && !worker_->exited) {
      worker_->run = true;  // revives a worker that was winding down
      reused = true;
    }
  }
  if (reused)
    task_or_stop_.notify_all();
  else
    StartWorker();
  Subscribe();
}

bool GCASync::IsRun() const {
  std::lock_guard<std::mutex> lock(lock_obj);
  return worker_ && worker_->run;
}

void GCASync::StartWorker() {
  if (worker_) {  // has ended: joining returns at once
    worker_->thread.join();
    worker_.reset();
  }
  worker_ = std::make_unique<Worker>();
  Worker* worker = worker_.get();
  worker->thread = std::thread([this, worker] { WorkerLoop(worker); });
}

void GCASync::Stop() {
  if (worker_) {
    bool exited;
    {
      std::unique_lock<std::mutex> lock(lock_obj);
      worker_->run = false;
      task_or_stop_.notify_all();
      // Waiting releases lock_obj, which the worker needs in order to see run and set exited.
      exited = worker_exited_.wait_for(lock, kStopWait, [this] { return worker_->exited; });
    }
    if (exited) {
      worker_->thread.join();
      worker_.reset();
    }
    // Otherwise the thread stays the current worker until its background step ends.
  }
  Unsubscribe();
}

void GCASync::Update() {
  while (!sync_task_list.empty()) {
    last_wait_task_second = clock_.ClientUpSecond();
    std::shared_ptr<GCAsyncTask> task = sync_task_list.front();
    // Later tasks wait behind it, complete or not.
    if (!task->IsAsyncComplete() || !task->worker_released.load(std::memory_order_acquire)) break;
    // Removed before its completion step runs, so a failing step is not repeated next frame; the
    // local pointer keeps the task alive meanwhile.
    sync_task_list.pop_front();
    if (std::optional<std::string> error = task->GetAsyncError())
      GCIO::Instance().WriteLine(*error);
    GCGuard([&] { task->SyncDoSomething(); });
  }
  // With tasks last seen at second 100, second 110 does not stop the worker yet, but 111 does.
  if (last_wait_task_second + kIdleStopSeconds < clock_.ClientUpSecond()) Stop();
}

void GCASync::WorkerLoop(Worker* worker) {
  std::unique_lock<std::mutex> lock(lock_obj);
  for (;;) {
    if (!worker->run) {
      worker->exited = true;
      worker_exited_.notify_all();
      return;
    }
    if (async_task_list.empty()) {
      // Any wake-up, even a spurious one, goes back to the top, where run is tested before the
      // queue: a stop leaves queued tasks in place.
      task_or_stop_.wait(lock);
      continue;
    }
    GCAsyncTask* task = async_task_list.front();
    async_task_list.pop_front();
    // Unlocked during the step, so AddTask and Stop need not wait for it.
    lock.unlock();

    std::optional<std::string> error;
    try {
      task->AsyncDoSomething();
    } catch (...) {
      error = CurrentFailureText();
    }
    task->AsyncComplete(std::move(error));  // no effect if the task marked itself complete
    // Last touch of the task: from here the main thread may finish and free it.
    task->worker_released.store(true, std::memory_order_release);

    lock.lock();
  }
}

void GCASync::Subscribe() {
  auto step = Delegate<>::Bind(this, &GCASync::Update);
  // AddTask subscribes every time; without this search Update would run several times per frame.
  const auto& list = clock_.UpdateCallback();
  for (const auto& entry : list.entries())
    if (entry.identity == step.entries().front().identity) return;
  clock_.SetUpdateCallback(list + step);
}

void GCASync::Unsubscribe() {
  clock_.SetUpdateCallback(clock_.UpdateCallback() -
                           Delegate<>::Bind(this, &GCASync::Update));
}
