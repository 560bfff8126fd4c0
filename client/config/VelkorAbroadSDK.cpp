/*
 * Creates the bridge on demand and passes SDK messages to the registered handler. Instance and
 * Awake work through the shared pointer in Current: Instance adds the component, and Awake, run
 * during that call, stores it there. A message enters at ReceiveMessage, which filters by method
 * name, and goes on to VelkorSDKCallback.
 */
#include "client/config/VelkorAbroadSDK.h"

#include "client/config/VelkorAbroadSDKAndroid.h"
#include "client/config/VelkorAbroadSDKHost.h"
#include "client/core/Failure.h"
#include "client/script/GCPython.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace {

// The bridge Instance hands out; kept so the reference stays valid after its object is gone.
std::shared_ptr<VelkorAbroadSDK>& Current() {
  // Allocated once and never deleted, so no destructor runs on it at process exit.
  static auto* current = new std::shared_ptr<VelkorAbroadSDK>();
  return *current;
}

}  // namespace

VelkorAbroadSDK& VelkorAbroadSDK::Instance() {
  std::shared_ptr<VelkorAbroadSDK>& current = Current();
  if (!engine::IsAlive(current)) {
    current.reset();
    engine::GameObject::Create(kObjectName)->AddComponent<VelkorAbroadSDK>();  // wakes: sets it
    // Awake runs inside GCGuard, so a failure there shows up here as an empty pointer.
    if (!current) throw GCError("[VelkorAbroadSDK] no bridge could be made");
  }
  return *current;
}

void VelkorAbroadSDK::VelkorSDKCallback(const std::string& param) {
  GCGuard([&] {
    if (sdk_callback.empty()) return;
    GCDelegate::StringParamDelegate callback = sdk_callback;  // a handler may replace it
    callback(param);
  });
}

void VelkorAbroadSDK::ReplaceSdkCallback(const GCDelegate::StringParamDelegate& handler) {
  // The old handler is kept aside so that it can be compared with the new one, and callables found
  // in both survive.
  GCDelegate::StringParamDelegate old = std::move(sdk_callback);
  sdk_callback = handler;
  GCPython::Instance().DisposeReplacedPythonHandles(old, sdk_callback);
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
    // A second bridge that wakes while the first is alive does not take its place.
    if (!engine::IsAlive(Current())) Current() = self;
  });
}

void VelkorAbroadSDK::OnDestroy() {
  GCGuard([&] {
    GCDelegate::StringParamDelegate released = std::move(sdk_callback);
    sdk_callback = GCDelegate::StringParamDelegate();
    GCPython::Instance().TryDisposePythonHandle(released);
  });
}
