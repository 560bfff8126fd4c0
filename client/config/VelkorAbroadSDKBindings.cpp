// Bindings of the publisher SDK bridge: VelkorAbroadSDK (reached as VelkorAbroadSDK.Instance)
// and its implementation's requests.
//
// A request whose Java call fails raises RuntimeError with the Java exception's text in the
// calling script, as the scripts expect of the SDK; nothing is logged for it.
#include <string>

#include "client/config/VelkorAbroadSDK.h"
#include "client/config/VelkorAbroadSDKImpl.h"
#include "client/script/GCDelegate.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptError.h"
#include "client/script/ScriptModule.h"
#include "platform/java/JavaVm.h"

namespace py = pybind11;

namespace {

using Impl = VelkorAbroadSDKImpl;
using Text = const std::string&;

// Calls f; a Java failure goes on to the script.
template <class F>
auto JavaToScript(F&& f) {
  try {
    // Returning the call's result directly serves both kinds of request: the return type is
    // deduced as int32_t for GetSDKInitState and as void for the others.
    return f();
  } catch (const java::JavaException& e) {
    // Only JavaException is translated. Another exception type passes through this wrapper
    // unchanged.
    throw GCScriptError(GCScriptErrorKind::Runtime, e.what());
  }
}

}  // namespace

namespace script {

void BindVelkorAbroadSDK(py::module_& m) {
  // Binds the abstract interface, so calls dispatch virtually to whichever implementation the
  // bridge holds. No constructor is bound here; scripts get the object from the bridge's
  // velkorabroad_sdk_impl field. The shared_ptr holder matches that field's type, so a script that
  // keeps the object shares ownership and can go on using it after the bridge itself has been
  // destroyed.
  Class<Impl, std::shared_ptr<Impl>>(m, "VelkorAbroadSDKImpl")
      .Method("GetSDKInitState", [](Impl& s) { return JavaToScript([&] { return s.GetSDKInitState(); }); })
      .Method("RegSDKCallbackHandler",
              [](Impl& s, const GCDelegate::StringParamDelegate& handler, Text app_key, Text app_id,
                 Text cch_id, Text md_id) {
                // The script's callable has become a StringParamDelegate before this body starts,
                // so an error in that conversion arises outside JavaToScript and is not translated
                // by it.
                JavaToScript([&] { s.RegSDKCallbackHandler(handler, app_key, app_id, cch_id, md_id); });
              })
      .Method("GetAppConfig", [](Impl& s) { JavaToScript([&] { s.GetAppConfig(); }); })
      .Method("UserLogin", [](Impl& s) { JavaToScript([&] { s.UserLogin(); }); })
      .Method("UserSwitch", [](Impl& s) { JavaToScript([&] { s.UserSwitch(); }); })
      .Method("CustomerService", [](Impl& s) { JavaToScript([&] { s.CustomerService(); }); })
      .Method("ExitGame", [](Impl& s) { JavaToScript([&] { s.ExitGame(); }); })
      .Method("UploadUserInfo",
              [](Impl& s, Text when_upload, Text role_id, Text role_name, Text role_level,
                 Text server_id, Text server_name, Text balance, Text vip, Text party_name,
                 Text extra, Text role_create_time, Text role_levelup_time) {
                // Capturing by reference is sound because JavaToScript runs the lambda before it
                // returns, while the arguments are still alive. The same holds for the other
                // requests.
                JavaToScript([&] {
                  s.UploadUserInfo(when_upload, role_id, role_name, role_level, server_id,
                                   server_name, balance, vip, party_name, extra, role_create_time,
                                   role_levelup_time);
                });
              })
      .Method("TranslateText",
              [](Impl& s, Text input_id, Text input, Text target_language) {
                JavaToScript([&] { s.TranslateText(input_id, input, target_language); });
              })
      .Method("DetectText", [](Impl& s, Text input_id, Text input) {
        JavaToScript([&] { s.DetectText(input_id, input); });
      })
      .Method("GetSupportLanguage", [](Impl& s) { JavaToScript([&] { s.GetSupportLanguage(); }); })
      .Method("ShareToFacebook", [](Impl& s, Text uri, Text share_type) {
        JavaToScript([&] { s.ShareToFacebook(uri, share_type); });
      })
      .Method("ShowFloatBall", [](Impl& s, Text visible) {
        JavaToScript([&] { s.ShowFloatBall(visible); });
      });

  // VelkorSDKCallback is bound without JavaToScript because it runs its handler inside GCGuard. It
  // also lets a script feed in a message by hand, which takes the same path as one from the SDK
  // after the method-name filter. The sdk_callback field exposes the member itself, whereas
  // RegSDKCallbackHandler goes through ReplaceSdkCallback, which also releases the replaced
  // handler's callables.
  Class<VelkorAbroadSDK, std::shared_ptr<VelkorAbroadSDK>>(m, "VelkorAbroadSDK")
      .Instance()
      .Constant("UPLOAD_WHEN_CREATE", VelkorAbroadSDK::UPLOAD_WHEN_CREATE)
      .Constant("UPLOAD_WHEN_ENTER_GAME", VelkorAbroadSDK::UPLOAD_WHEN_ENTER_GAME)
      .Constant("UPLOAD_WHEN_UPGRADE", VelkorAbroadSDK::UPLOAD_WHEN_UPGRADE)
      .Constant("SHARE_TYPE_IMAGE", VelkorAbroadSDK::SHARE_TYPE_IMAGE)
      .Constant("SHARE_TYPE_VIDEO", VelkorAbroadSDK::SHARE_TYPE_VIDEO)
      .Method("VelkorSDKCallback", &VelkorAbroadSDK::VelkorSDKCallback)
      .Field("velkorabroad_sdk_impl", &VelkorAbroadSDK::velkorabroad_sdk_impl)
      .Field("sdk_callback", &VelkorAbroadSDK::sdk_callback);
}

}  // namespace script
