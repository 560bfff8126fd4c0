#include "platform/engine/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace engine {

void LowerCurrentThreadPriority() {
  // On Linux a nice value belongs to one thread, named by its thread id.
  const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, tid, 10);
}

}  // namespace engine
