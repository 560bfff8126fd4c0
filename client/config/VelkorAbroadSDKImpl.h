// The publisher SDK as the game scripts use it: login, account switch, customer service, exit,
// app configuration, player-data upload, translation and language detection, the supported
// languages, sharing and the floating menu ball. Every request returns at once; the SDK answers
// later with a string message to the bridge's VelkorSDKCallback (VelkorAbroadSDK.h).
// Arguments are strings, in the order the SDK expects them. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "client/script/GCDelegate.h"

class VelkorAbroadSDKImpl {
 public:
  virtual ~VelkorAbroadSDKImpl() = default;

  virtual int32_t GetSDKInitState() = 0;
  // Stores handler as the bridge's sdk_callback and tells the SDK where to send its messages.
  // The publisher's keys and channel ids are accepted for the scripts' sake; the SDK takes
  // them from the app's own configuration, so they are not passed on.
  virtual void RegSDKCallbackHandler(const GCDelegate::StringParamDelegate& handler,
                                     const std::string& app_key, const std::string& app_id,
                                     const std::string& cch_id, const std::string& md_id) = 0;
  virtual void GetAppConfig() = 0;
  virtual void UserLogin() = 0;
  virtual void UserSwitch() = 0;
  virtual void CustomerService() = 0;
  virtual void ExitGame() = 0;
  virtual void UploadUserInfo(const std::string& when_upload, const std::string& role_id,
                              const std::string& role_name, const std::string& role_level,
                              const std::string& server_id, const std::string& server_name,
                              const std::string& balance, const std::string& vip,
                              const std::string& party_name, const std::string& extra,
                              const std::string& role_create_time,
                              const std::string& role_levelup_time) = 0;
  virtual void TranslateText(const std::string& input_id, const std::string& input,
                             const std::string& target_language) = 0;
  virtual void DetectText(const std::string& input_id, const std::string& input) = 0;
  virtual void GetSupportLanguage() = 0;
  virtual void ShareToFacebook(const std::string& uri, const std::string& share_type) = 0;
  virtual void ShowFloatBall(const std::string& visible) = 0;
};
