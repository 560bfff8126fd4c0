#include "client/core/GCASync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "platform/engine/Application.h"
#include "tests/support/TempFolder.h"

namespace {

// A number unique to each thread for its lifetime (thread ids may be reused once one ends).
int ThreadSerial() {
  static std::atomic<int> next{0};
  thread_local int serial = ++next;
  return serial;
}

// A task whose background step runs `work` and whose completion step records its name and
// the error it saw.
class RecordingTask : public GCAsyncTask {
 public:
  RecordingTask(std::string name, std::vector<std::string>* done, std::function<void()> work = {})
      : name_(std::move(name)), done_(done), work_(std::move(work)) {}

  void AsyncDoSomething() override {
    background_thread = ThreadSerial();
    if (work_) work_();
  }
  void SyncDoSomething() override {
    completion_thread = ThreadSerial();
    seen_error = GetAsyncError();
    done_->push_back(name_);
  }

  int background_thread = 0;  // written in the background step, read after completion
  int completion_thread = 0;
  std::optional<std::string> seen_error;

 private:
  std::string name_;
  std::vector<std::string>* done_;
  std::function<void()> work_;
};

// Holds background steps until opened; counts how many run at once.
struct Gate {
  std::atomic<bool> open{false};
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  std::function<void()> Hold() {
    return [this] {
      int now = ++inside;
      for (int seen = most_inside; now > seen && !most_inside.compare_exchange_weak(seen, now);) {
      }
      while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --inside;
    };
  }
};

class GCASyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
    engine::Application::Instance().persistent_data_path = tmp.path();
    GCIO::Instance().StartFileLog();
    clock.Start();
  }
  void TearDown() override { GCIO::Instance().Stop(); }

  // One frame, ms later on the virtual clock.
  void Frame(int64_t ms = 0) {
    engine::Time::Instance().AdvanceVirtual(ms * 1000000);
    clock.Update();
  }
  // Frames without moving the clock until done holds (real time for the worker to run).
  bool FramesUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Frame();
    }
    return true;
  }
  std::string Log() { return ReadWholeFile(GCIO::Instance().LogFilePath()); }

  TempFolder tmp;
  GCTime clock;
  GCASync async{clock};  // declared after the clock: unsubscribes before it goes
  std::vector<std::string> done;
};

}  // namespace

TEST_F(GCASyncTest, StepsRunOnTheirThreadsAndCompleteInSubmissionOrder) {
  Gate gate;
  auto a = std::make_shared<RecordingTask>("A", &done, gate.Hold());
  auto b = std::make_shared<RecordingTask>("B", &done);
  auto c = std::make_shared<RecordingTask>("C", &done);
  async.AddTask(a);
  EXPECT_TRUE(async.IsRun());
  EXPECT_EQ(clock.UpdateCallback().size(), 1u);  // the per-frame step, once
  async.AddTask(b);
  async.AddTask(c);
  EXPECT_EQ(clock.UpdateCallback().size(), 1u);
  for (int i = 0; i < 20; ++i) Frame(16);
  EXPECT_TRUE(done.empty());
  EXPECT_FALSE(b->IsAsyncComplete());  // one worker: B waits behind A
  gate.open = true;
  ASSERT_TRUE(FramesUntil([&] { return done.size() == 3; }));
  EXPECT_EQ(done, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(a->background_thread, c->background_thread);
  EXPECT_NE(a->background_thread, ThreadSerial());
  EXPECT_EQ(a->completion_thread, ThreadSerial());
  EXPECT_FALSE(a->seen_error.has_value());
  EXPECT_EQ(async.PendingTaskCount(), 0u);
}

TEST_F(GCASyncTest, LaterTaskDoneFirstStillCompletesAfterTheEarlierOne) {
  Gate gate;
  auto a = std::make_shared<RecordingTask>("A", &done, gate.Hold());
  // B's result is in before A's: its complete flag is set while A still works.
  auto b = std::make_shared<RecordingTask>("B", &done);
  b->AsyncComplete(std::nullopt);
  async.AddTask(a);
  async.AddTask(b);
  for (int i = 0; i < 10; ++i) Frame(16);
  EXPECT_TRUE(done.empty());
  gate.open = true;
  ASSERT_TRUE(FramesUntil([&] { return done.size() == 2; }));
  EXPECT_EQ(done, (std::vector<std::string>{"A", "B"}));
}

TEST_F(GCASyncTest, FailingStepsAreLoggedAndTheNextTaskFollows) {
  struct Throws : RecordingTask {
    using RecordingTask::RecordingTask;
    void SyncDoSomething() override {
      RecordingTask::SyncDoSomething();
      throw GCError("completion step broke");
    }
  };
  auto bad = std::make_shared<RecordingTask>("bad", &done, [] { throw GCError("disk full"); });
  auto bad_completion = std::make_shared<Throws>("bad completion", &done);
  auto good = std::make_shared<RecordingTask>("good", &done);
  async.AddTask(bad);
  async.AddTask(bad_completion);
  async.AddTask(good);
  ASSERT_TRUE(FramesUntil([&] { return done.size() == 3; }));
  EXPECT_EQ(done, (std::vector<std::string>{"bad", "bad completion", "good"}));
  ASSERT_TRUE(bad->seen_error.has_value());
  EXPECT_EQ(bad->seen_error->rfind("GCError: disk full\n  at ", 0), 0u) << *bad->seen_error;
  EXPECT_FALSE(good->seen_error.has_value());
  std::string log = Log();
  size_t error_at = log.find(*bad->seen_error);
  EXPECT_NE(error_at, std::string::npos) << log;
  EXPECT_NE(log.find("GCError: completion step broke\n  at ", error_at), std::string::npos) << log;
  EXPECT_TRUE(async.IsRun());
}

TEST_F(GCASyncTest, IdleWorkerStopsAfterTenSecondsAndRestartsForANewTask) {
  Gate slow;
  auto first = std::make_shared<RecordingTask>("slow", &done, slow.Hold());
  async.AddTask(first);
  // A 20 s background step: tasks are pending all along, so the worker stays.
  for (int i = 0; i < 200; ++i) Frame(100);
  EXPECT_TRUE(async.IsRun());
  slow.open = true;
  ASSERT_TRUE(FramesUntil([&] { return done.size() == 1; }));
  int32_t finished_at = clock.ClientUpSecond();
  EXPECT_EQ(async.last_wait_task_second, finished_at);

  while (clock.ClientUpSecond() < finished_at + 10) Frame(100);
  EXPECT_TRUE(async.HasWorker());  // 10 s idle is not yet enough
  while (clock.ClientUpSecond() < finished_at + 11) Frame(100);
  EXPECT_FALSE(async.HasWorker());  // stopped and joined within the 10 ms wait
  EXPECT_FALSE(async.IsRun());
  EXPECT_TRUE(clock.UpdateCallback().empty());

  auto again = std::make_shared<RecordingTask>("again", &done);
  async.AddTask(again);
  EXPECT_TRUE(async.IsRun());
  EXPECT_EQ(clock.UpdateCallback().size(), 1u);
  ASSERT_TRUE(FramesUntil([&] { return done.size() == 2; }));
  EXPECT_NE(again->background_thread, first->background_thread);  // a new worker thread
  EXPECT_TRUE(async.HasWorker());  // not stopped at once by the old idle time
}

TEST_F(GCASyncTest, TaskAddedWhileAStoppedWorkerWindsDownReusesThatWorker) {
  Gate gate;
  auto a = std::make_shared<RecordingTask>("A", &done, gate.Hold());
  async.AddTask(a);
  while (gate.inside == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  async.Stop();  // A is still running: the thread cannot end within 10 ms
  EXPECT_FALSE(async.IsRun());
  EXPECT_TRUE(async.HasWorker());
  EXPECT_TRUE(clock.UpdateCallback().empty());

  auto b = std::make_shared<RecordingTask>("B", &done, gate.Hold());
  async.AddTask(b);  // revives the same thread instead of starting a second one
  EXPECT_TRUE(async.IsRun());
  gate.open = true;
  ASSERT_TRUE(FramesUntil([&] { return done.size() == 2; }));
  EXPECT_EQ(done, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(gate.most_inside, 1);  // background steps never overlapped
  EXPECT_EQ(a->background_thread, b->background_thread);
}

TEST_F(GCASyncTest, StopKeepsQueuedTasksForTheNextWorker) {
  Gate gate;
  auto a = std::make_shared<RecordingTask>("A", &done, gate.Hold());
  auto b = std::make_shared<RecordingTask>("B", &done);
  async.AddTask(a);
  async.AddTask(b);
  while (gate.inside == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  async.Stop();
  gate.open = true;
  // The winding-down worker finishes A and ends; B stays queued; nothing completes unsubscribed.
  while (!a->IsAsyncComplete()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 20; ++i) Frame(16);
  EXPECT_TRUE(done.empty());
  EXPECT_FALSE(b->IsAsyncComplete());

  auto c = std::make_shared<RecordingTask>("C", &done);
  async.AddTask(c);
  ASSERT_TRUE(FramesUntil([&] { return done.size() == 3; }));
  EXPECT_EQ(done, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(b->background_thread, c->background_thread);
  EXPECT_NE(a->background_thread, b->background_thread);
}

TEST_F(GCASyncTest, TaskMarkedCompleteByItsOwnStepWaitsUntilTheStepEnds) {
  Gate gate;
  std::shared_ptr<RecordingTask> task;
  bool step_finished = false;  // written by the step, read by the completion step
  task = std::make_shared<RecordingTask>("early", &done, [&] {
    task->AsyncComplete(std::nullopt);  // reports early, then goes on working
    gate.Hold()();
    step_finished = true;
  });
  async.AddTask(task);
  while (gate.inside == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(task->IsAsyncComplete());
  for (int i = 0; i < 10; ++i) Frame(16);
  EXPECT_TRUE(done.empty());
  gate.open = true;
  ASSERT_TRUE(FramesUntil([&] { return done.size() == 1; }));
  EXPECT_TRUE(step_finished);
}
