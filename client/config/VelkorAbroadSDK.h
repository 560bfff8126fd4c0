// The client's bridge to the publisher's Android SDK, a component on a scene object that
// survives scene changes. The scripts make their requests through velkorabroad_sdk_impl; the
// SDK answers each with a string message that the engine delivers, on a later frame, to this
// object's method "VelkorSDKCallback", which hands it to sdk_callback.
//
// sdk_callback is the one seam between the SDK's messages and the scripts: a script that
// registers its handler (RegSDKCallbackHandler) gets a dispatcher of the string callback kind
// here, and native code may subscribe the same way.
//
// The scripts reach the bridge as VelkorAbroadSDK.Instance: the first bridge that woke and is
// still alive, or else a new one on a new scene object "VelkorAbroadSDK".
//
// On this build the current activity is the host's, and its SDK methods are the development
// stand-in (platform/java/DevSdkActivity.h), which the component puts in place when it wakes
// unless the activity has SDK methods already. Main thread.
#pragma once

#include <memory>
#include <string>

#include "client/config/VelkorAbroadSDKImpl.h"
#include "client/script/GCDelegate.h"
#include "platform/engine/Component.h"
#include "platform/java/DevSdkActivity.h"

class VelkorAbroadSDK : public engine::Component, public java::MessageTarget {
 public:
  // Moments of UploadUserInfo, and the kinds of ShareToFacebook.
  static inline const std::string UPLOAD_WHEN_CREATE = "velkor_upload_when_create";
  static inline const std::string UPLOAD_WHEN_ENTER_GAME = "velkor_upload_when_enter_game";
  static inline const std::string UPLOAD_WHEN_UPGRADE = "velkor_upload_when_upgrade";
  static inline const std::string SHARE_TYPE_IMAGE = "velkor_share_image";
  static inline const std::string SHARE_TYPE_VIDEO = "velkor_share_video";

  static constexpr const char* kObjectName = "VelkorAbroadSDK";

  static VelkorAbroadSDK& Instance();

  std::shared_ptr<VelkorAbroadSDKImpl> velkorabroad_sdk_impl;
  GCDelegate::StringParamDelegate sdk_callback;

  // One SDK message: calls sdk_callback with it, or drops it when none is registered. A
  // failing callback is logged and the next message still comes.
  void VelkorSDKCallback(const std::string& param);

  // Stores handler as sdk_callback and releases the script callables of the handler it
  // replaces that handler does not carry on.
  void ReplaceSdkCallback(const GCDelegate::StringParamDelegate& handler);

  // The engine's message delivery: "VelkorSDKCallback" is the one method taken.
  bool ReceiveMessage(const std::string& method, const std::string& message) override;

 protected:
  void Awake() override;
  // Releases the script's handler: no message reaches it after this.
  void OnDestroy() override;
};
