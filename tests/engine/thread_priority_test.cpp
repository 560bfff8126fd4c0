/*
 * Checks that lowering the priority raises the nice value of the calling thread alone, by reading
 * it by thread id inside a helper thread and on the main thread before and after.
 */
#include "platform/engine/ThreadPriority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

int NiceOf(id_t tid) {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, tid);
}

TEST(ThreadPriority, LowersTheCallingThreadOnlyAndForGood) {
  const id_t main_tid = static_cast<id_t>(::syscall(SYS_gettid));
  const int main_before = NiceOf(main_tid);
  int inside = 0, later = 0, want = 0;
  std::thread([&] {
    const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
    const int before = NiceOf(tid);
    // Nice values end at 19: from 0 the expected step is 10, from 15 only 4.
    want = std::min(before + 10, 19) - before;  // a run under nice keeps the scale's end
    engine::LowerCurrentThreadPriority();
    inside = NiceOf(tid) - before;
    std::this_thread::yield();
    later = NiceOf(tid) - before;
  }).join();
  EXPECT_EQ(inside, want);
  EXPECT_EQ(later, want);
  EXPECT_EQ(NiceOf(main_tid), main_before);  // the rest of the process keeps its priority
}

}  // namespace
