// The client's clock and heartbeat: frame count, up-time from a monotonic stopwatch, server
// time by offset, lost-focus seconds, and the four callback lists from which all periodic
// work of the client is driven. Main thread only.
//
// Failures: only the per-frame list is guarded (a failing callback ends the list for that
// frame and is logged). A per-second callback's failure escapes the time sample, so it reaches
// whoever called Update or OnApplicationFocus; focus and synchronisation callbacks' failures
// reach their caller too.
#pragma once

#include <cstdint>
#include <functional>

#include "client/core/Delegate.h"
#include "platform/engine/Time.h"

class GCTime {
 public:
  static GCTime& Instance();
  GCTime() = default;

  // Starts the stopwatch; up-time counts from the first call.
  void Start();
  // The frame tick, once per frame: count, time sample, per-frame list, then the game
  // connection's receive step.
  void Update();
  void OnApplicationFocus(bool focus);
  // True when more than 25 ms have passed since this frame's time sample.
  bool IsRunFrameTime() const;

  int32_t UpdateCnt() const { return update_cnt; }
  int32_t UpdateJap() const { return update_jap; }
  int32_t ClientUpMillisecond() const { return client_up_msecond; }
  int32_t ClientUpSecond() const { return client_up_second; }
  int32_t LostFocusSecond() const { return lost_focus_time_length; }
  int32_t ServerUnixTime() const;
  void SetServerUnixTime(int32_t v);

  const Delegate<>& UpdateCallback() const { return update_driven; }
  void SetUpdateCallback(const Delegate<>& d) { update_driven = d; }
  const Delegate<>& SecondCallback() const { return second_driven; }
  void SetSecondCallback(const Delegate<>& d) { second_driven = d; }
  const Delegate<int32_t>& ApplicationFocusCallback() const {
    return application_focus_driven;
  }
  void SetApplicationFocusCallback(const Delegate<int32_t>& d) {
    application_focus_driven = d;
  }
  const Delegate<>& SyncServerUnixTimeDriven() const {
    return sync_server_unix_time_driven;
  }
  void SetSyncServerUnixTimeDriven(const Delegate<>& d) {
    sync_server_unix_time_driven = d;
  }

  // The game connection's receive step, run by Update after the per-frame list in every
  // frame (also when a per-frame callback failed). The game connection sets it when it comes
  // up; until then there is nothing to receive.
  void SetNetUpdateStep(std::function<void()> step) { net_update_step_ = std::move(step); }

  int32_t update_cnt = 0;
  int32_t update_jap = 0;
  int32_t client_up_msecond = 0;
  int32_t client_up_second = 0;
  engine::Stopwatch stopwatch;
  int32_t base_client_second = 0;
  int32_t base_server_unixtime = 0;
  int32_t lost_focus_start_time = 0;
  int32_t lost_focus_time_length = 0;
  Delegate<> update_driven;
  Delegate<> second_driven;
  Delegate<int32_t> application_focus_driven;
  Delegate<> sync_server_unix_time_driven;

 private:
  void CalculateTime();

  std::function<void()> net_update_step_;
};
