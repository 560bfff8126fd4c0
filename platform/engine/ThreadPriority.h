// Work a thread does well ahead of need (decoding the login music) gives way to the main
// thread, which is what the player waits for. On a busy machine the scheduler may put such a
// thread on the main thread's processor, and at equal priority the main thread then loses it
// for whole scheduler ticks (4 ms each) in the middle of the start.
#pragma once

namespace engine {

// Lowers the calling thread's priority for good, by 10 nice levels (background work's usual
// distance from the foreground; at most to 19). Failure is harmless: the thread then keeps
// the priority it had.
void LowerCurrentThreadPriority();

}  // namespace engine
