#include "client/core/GCTime.h"

#include <limits>

#include "client/core/Failure.h"

GCTime& GCTime::Instance() {
  static GCTime* instance = new GCTime();
  return *instance;
}

void GCTime::Start() { stopwatch.Start(); }  // a running stopwatch ignores a second Start

void GCTime::Update() {
  update_cnt += 1;
  CalculateTime();
  if (!update_driven.empty()) {
    Delegate<> list = update_driven;  // a callback may replace the field
    GCGuard([&] { list(); });
  }
  if (net_update_step_) net_update_step_();
}

void GCTime::OnApplicationFocus(bool focus) {
  lost_focus_start_time = focus ? 0 : client_up_second;
  CalculateTime();
  if (!application_focus_driven.empty()) application_focus_driven(focus ? 1 : 0);
}

bool GCTime::IsRunFrameTime() const {
  return stopwatch.ElapsedMilliseconds() - int64_t{client_up_msecond} > 25;
}

int32_t GCTime::ServerUnixTime() const {
  return client_up_second + base_server_unixtime - base_client_second;
}

void GCTime::SetServerUnixTime(int32_t v) {
  base_server_unixtime = v;
  base_client_second = client_up_second;
  if (!sync_server_unix_time_driven.empty()) sync_server_unix_time_driven();
}

void GCTime::CalculateTime() {
  // Past the 32-bit range (about 24.8 days) the clock stays at its last value.
  int64_t elapsed = stopwatch.ElapsedMilliseconds();
  int32_t ms = elapsed > std::numeric_limits<int32_t>::max()
                   ? std::numeric_limits<int32_t>::max()
                   : static_cast<int32_t>(elapsed);
  if (ms < client_up_msecond) ms = client_up_msecond;  // never back
  update_jap = ms - client_up_msecond;
  client_up_msecond = ms;

  int32_t s = ms / 1000;
  if (s != client_up_second) {
    client_up_second = s;
    // Once per sample however many seconds passed. Unguarded: a failure escapes the sample.
    if (!second_driven.empty()) second_driven();
  }

  if (lost_focus_start_time >= 1 && client_up_second > lost_focus_start_time) {
    lost_focus_time_length += client_up_second - lost_focus_start_time;
    lost_focus_start_time = client_up_second;
  }
}
