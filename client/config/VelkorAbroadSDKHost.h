// The host's publisher SDK: puts the development stand-in (platform/java/DevSdkActivity.h) on
// the process-wide Java runtime's current activity, and runs its delivery step from GCTime's
// per-frame list, counting frames by GCTime's frame count, so each answer reaches the bridge
// in the frame tick after the call. Main thread.
#pragma once

namespace VelkorAbroadSDKHost {

// Idempotent. Leaves an activity that already has SDK methods as it is, but still runs the
// stand-in's delivery step (which then has nothing to deliver).
void EnsureStandIn();

}  // namespace VelkorAbroadSDKHost
