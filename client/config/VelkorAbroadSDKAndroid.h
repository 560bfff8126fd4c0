// The publisher SDK on Android: each request is a call of the current activity's method of the
// same purpose, with string arguments, through AndroidSpecified. A Java failure (a missing
// method, the SDK's own exception) reaches the caller as java::JavaException; nothing is
// checked, retried or logged here. Main thread.
#pragma once

#include <memory>
#include <string>

#include "client/config/VelkorAbroadSDKImpl.h"
#include "client/script/GCDelegate.h"

class VelkorAbroadSDK;

class VelkorAbroadSDKAndroid : public VelkorAbroadSDKImpl {
 public:
  // The name the activity knows this bridge by, and the bridge's message entry.
  static constexpr const char* kWrapperName = "velkorabroad";
  static constexpr const char* kCallbackMethod = "VelkorSDKCallback";

  explicit VelkorAbroadSDKAndroid(std::weak_ptr<VelkorAbroadSDK> sdk) : com_sdk(std::move(sdk)) {}

  int32_t GetSDKInitState() override;
  void RegSDKCallbackHandler(const GCDelegate::StringParamDelegate& handler,
                             const std::string& app_key, const std::string& app_id,
                             const std::string& cch_id, const std::string& md_id) override;
  void GetAppConfig() override;
  void UserLogin() override;
  void UserSwitch() override;
  void CustomerService() override;
  void ExitGame() override;
  void UploadUserInfo(const std::string& when_upload, const std::string& role_id,
                      const std::string& role_name, const std::string& role_level,
                      const std::string& server_id, const std::string& server_name,
                      const std::string& balance, const std::string& vip,
                      const std::string& party_name, const std::string& extra,
                      const std::string& role_create_time,
                      const std::string& role_levelup_time) override;
  void TranslateText(const std::string& input_id, const std::string& input,
                     const std::string& target_language) override;
  void DetectText(const std::string& input_id, const std::string& input) override;
  void GetSupportLanguage() override;
  void ShareToFacebook(const std::string& uri, const std::string& share_type) override;
  void ShowFloatBall(const std::string& visible) override;

  // The bridge component; weak, as the component owns this implementation.
  std::weak_ptr<VelkorAbroadSDK> com_sdk;
};
