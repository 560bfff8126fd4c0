#include "client/config/VelkorAbroadSDK.h"

#include "client/config/VelkorAbroadSDKAndroid.h"
#include "client/config/VelkorAbroadSDKHost.h"
#include "client/core/Failure.h"
#include "platform/engine/Scene.h"

void VelkorAbroadSDK::VelkorSDKCallback(const std::string& param) {
  GCGuard([&] {
    if (sdk_callback.empty()) return;
    GCDelegate::StringParamDelegate callback = sdk_callback;  // a handler may replace it
    callback(param);
  });
}

bool VelkorAbroadSDK::ReceiveMessage(const std::string& method, const std::string& message) {
  if (method != VelkorAbroadSDKAndroid::kCallbackMethod) return false;
  VelkorSDKCallback(message);
  return true;
}

void VelkorAbroadSDK::Awake() {
  GCGuard([&] {
    engine::DontDestroyOnLoad(game_object());
    VelkorAbroadSDKHost::EnsureStandIn();
    auto self = std::static_pointer_cast<VelkorAbroadSDK>(shared_from_this());
    velkorabroad_sdk_impl = std::make_shared<VelkorAbroadSDKAndroid>(self);
  });
}

void VelkorAbroadSDK::OnDestroy() { sdk_callback = GCDelegate::StringParamDelegate(); }
