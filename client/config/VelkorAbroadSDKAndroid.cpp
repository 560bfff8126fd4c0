/*
 * Turns each request into one AndroidSpecified call, naming the Java method and listing its string
 * arguments by position. GetSDKInitState alone returns a value; the other requests use CallVoid,
 * so whatever the SDK answers has to come through the handler that RegSDKCallbackHandler installs.
 * The method names are plain strings, so a misspelt one compiles and fails only when called.
 */
#include "client/config/VelkorAbroadSDKAndroid.h"

#include "client/config/AndroidSpecified.h"
#include "client/config/VelkorAbroadSDK.h"
#include "client/script/GCDelegate.h"

int32_t VelkorAbroadSDKAndroid::GetSDKInitState() {
  return AndroidSpecified::CallInt("velkorabroadGetInitState", {});
}

void VelkorAbroadSDKAndroid::RegSDKCallbackHandler(const GCDelegate::StringParamDelegate& handler,
                                                   const std::string& app_key,
                                                   const std::string& app_id,
                                                   const std::string& cch_id,
                                                   const std::string& md_id) {
  // Locking keeps the bridge alive until this method returns. If it is already gone, no handler is
  // stored and the object name sent below is empty.
  std::shared_ptr<VelkorAbroadSDK> sdk = com_sdk.lock();
  // The handler is in place before the SDK learns where to send: its first message may follow
  // at once.
  if (sdk) sdk->ReplaceSdkCallback(handler);
  // The name is read from the scene object at registration, so an object renamed later is known to
  // the SDK by its old name until the handler is registered again.
  std::string object = sdk ? sdk->Name() : std::string();
  // ReceiveMessage compares against this same kCallbackMethod constant, so the name sent out and
  // the name accepted cannot drift apart.
  AndroidSpecified::CallVoid("setVantorWrapper", {kWrapperName, object, kCallbackMethod});
}

void VelkorAbroadSDKAndroid::GetAppConfig() {
  AndroidSpecified::CallVoid("velkorabroadGetAppConfig", {});
}

void VelkorAbroadSDKAndroid::UserLogin() { AndroidSpecified::CallVoid("velkorabroadUserLogin", {}); }

void VelkorAbroadSDKAndroid::UserSwitch() {
  AndroidSpecified::CallVoid("velkorabroadUserSwitch", {});
}

void VelkorAbroadSDKAndroid::CustomerService() {
  AndroidSpecified::CallVoid("velkorabroadCustomerService", {});
}

void VelkorAbroadSDKAndroid::ExitGame() { AndroidSpecified::CallVoid("velkorabroadExitGame", {}); }

void VelkorAbroadSDKAndroid::UploadUserInfo(
    const std::string& when_upload, const std::string& role_id, const std::string& role_name,
    const std::string& role_level, const std::string& server_id, const std::string& server_name,
    const std::string& balance, const std::string& vip, const std::string& party_name,
    const std::string& extra, const std::string& role_create_time,
    const std::string& role_levelup_time) {
  // All twelve arguments are strings, so swapping two of them compiles without complaint; the
  // order here has to match the Java method's parameters.
  AndroidSpecified::CallVoid("velkorabroadUploadUserInfo",
                             {when_upload, role_id, role_name, role_level, server_id, server_name,
                              balance, vip, party_name, extra, role_create_time,
                              role_levelup_time});
}

void VelkorAbroadSDKAndroid::TranslateText(const std::string& input_id, const std::string& input,
                                           const std::string& target_language) {
  // The id leads and the language comes last; DetectText sends the same first two arguments
  // without a language.
  AndroidSpecified::CallVoid("velkorabroadTranslateText", {input_id, input, target_language});
}

void VelkorAbroadSDKAndroid::DetectText(const std::string& input_id, const std::string& input) {
  AndroidSpecified::CallVoid("velkorabroadDetectText", {input_id, input});
}

void VelkorAbroadSDKAndroid::GetSupportLanguage() {
  AndroidSpecified::CallVoid("velkorabroadGetSupportLanguage", {});
}

void VelkorAbroadSDKAndroid::ShareToFacebook(const std::string& uri,
                                             const std::string& share_type) {
  AndroidSpecified::CallVoid("velkorabroadShareToFacebook", {uri, share_type});
}

void VelkorAbroadSDKAndroid::ShowFloatBall(const std::string& visible) {
  // The flag travels as the text the caller gave, with no conversion or check of its value.
  AndroidSpecified::CallVoid("velkorabroadShowFloatBall", {visible});
}
