#include "client/config/VelkorAbroadSDKHost.h"

#include "client/core/GCTime.h"
#include "client/script/GCDelegate.h"
#include "platform/java/DevSdkActivity.h"
#include "platform/java/JavaEnv.h"

namespace VelkorAbroadSDKHost {
namespace {

// The identity of the delivery step in the per-frame list.
int step_tag;

void DeliveryStep() { java::DevSdkActivity::Instance().DeliverPending(); }

}  // namespace

void EnsureStandIn() {
  java::Vm& vm = java::Env::Instance().vm();
  java::DevSdkActivity& stand_in = java::DevSdkActivity::Instance();
  if (!java::DevSdkActivity::IsInstalledOn(vm)) stand_in.Install(vm);
  stand_in.SetFrameClock([] { return int64_t{GCTime::Instance().update_cnt}; });
  // Re-added each time: a script that assigned the per-frame list dropped it.
  auto step = GCDelegate::EmptyDelegate::Of(&step_tag, &DeliveryStep);
  GCTime& time = GCTime::Instance();
  time.update_driven -= step;
  time.update_driven += step;
}

}  // namespace VelkorAbroadSDKHost
