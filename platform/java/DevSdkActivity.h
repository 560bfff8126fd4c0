// Development stand-in for the publisher's Android SDK, living on the host's current activity
// (kActivityClass). Installed on a runtime, the activity answers every SDK method the client
// calls, the way the SDK does on a phone: an int for the init state, and otherwise one string
// message sent later to the scene object and method named by setVantorWrapper. Scripts can so
// run login, account switch and the other calls without a phone.
//
// Messages are never delivered inside the call that caused them: each is queued with the frame
// it was made in (the frame clock), and DeliverPending, run once per frame, sends those of
// earlier frames, in the order made. A message made while messages are being delivered waits
// for the next frame.
//
// Methods (all arguments strings) and their answers. Every message is one compact JSON object
// whose first two keys are "event" and "code" (0 done, 1 refused, then "msg" says why):
//
//   velkorabroadGetInitState()I      returns 1 (ready); no message
//   setVantorWrapper(wrapper, object, method)
//                                    records where messages go, then
//                                    {"event":"init","code":0,"wrapper":wrapper}
//   velkorabroadGetAppConfig         {"event":"app_config","code":0,"config":{"app_id":
//                                    "velkor-dev","region":"dev","float_ball":true,
//                                    "customer_service":true}}
//   velkorabroadUserLogin            {"event":"login","code":0,"user_id":U,"token":T}
//   velkorabroadUserSwitch           the next of three development accounts, logged in:
//                                    {"event":"switch","code":0,"user_id":U,"token":T}
//   velkorabroadCustomerService      {"event":"customer_service","code":0}
//   velkorabroadExitGame             {"event":"exit","code":0} (the player confirmed)
//   velkorabroadUploadUserInfo(when, role_id, role_name, role_level, server_id, server_name,
//       balance, vip, party_name, extra, role_create_time, role_levelup_time)
//                                    {"event":"upload_user_info","code":0,"when":when,
//                                    "role_id":role_id}; refused before a login ("not logged
//                                    in") and for a when other than the three upload moments
//                                    ("unknown upload type")
//   velkorabroadTranslateText(input_id, input, target_language)
//                                    {"event":"translate","code":0,"input_id":input_id,
//                                    "target_language":target_language,"text":
//                                    "[" + target_language + "] " + input}; refused for an
//                                    empty target ("no target language")
//   velkorabroadDetectText(input_id, input)
//                                    {"event":"detect","code":0,"input_id":input_id,
//                                    "language":L}: L is "ko" for any Hangul, else "ja" for any
//                                    kana, else "zh" for any CJK ideograph, else "ru" for any
//                                    Cyrillic, else "ar" for any Arabic, else "en"
//   velkorabroadGetSupportLanguage   {"event":"support_language","code":0,"languages":
//                                    [kSupportLanguages...]}
//   velkorabroadShareToFacebook(uri, share_type)
//                                    {"event":"share","code":0,"share_type":share_type};
//                                    refused for an empty uri ("empty uri") or another type
//                                    than the image and video ones ("unknown share type")
//   velkorabroadShowFloatBall(visible)
//                                    {"event":"float_ball","code":0,"visible":true|false} for
//                                    "1"/"true" and "0"/"false"; else refused ("bad visible
//                                    value")
//
// Accounts: account k (0, 1, 2; login uses the current one, switch moves to the next) of the
// device with id D (engine::Application::DeviceUniqueIdentifier) is
//   U = "dev-" + the first 12 of 16 lower-case hex digits of FNV-1a-64(D + "#" + k)
// and its n-th session since the stand-in started (n = 1, 2, ... over logins and switches) has
//   T = "devtoken-" + 16 lower-case hex digits of FNV-1a-64(U + "#" + n).
// The same device gives the same accounts in every run. Tokens are development values that no
// server accepts, but they are handled as secrets all the same: the stand-in never logs them.
//
// Failures, logged through engine::Debug ("GE_EXC [DevSdkActivity] ...") and dropped: a
// message made before setVantorWrapper (no target yet), and one whose target object or method
// does not exist when it is delivered. A call with the wrong number of arguments fails as Java
// would (NoSuchMethodError, from the runtime's lookup).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/java/JavaVm.h"

namespace java {

// A component that takes string messages by method name, the way the engine delivers a
// message to a method of a named scene object.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  // False when it has no method of that name.
  virtual bool ReceiveMessage(const std::string& method, const std::string& message) = 0;
};

// Sends message to method on the first active scene object named object: every MessageTarget
// component of it that has the method receives it. False (logged) when there is no such
// object or no component took it.
bool SendMessageToObject(const std::string& object, const std::string& method,
                         const std::string& message);

class DevSdkActivity {
 public:
  static constexpr int32_t kInitStateReady = 1;
  static constexpr int kAccountCount = 3;
  static const std::vector<std::string> kSupportLanguages;
  // The upload moments and share types the SDK knows.
  static const std::vector<std::string> kUploadMoments;
  static const std::vector<std::string> kShareTypes;

  // The stand-in of the process-wide runtime.
  static DevSdkActivity& Instance();
  DevSdkActivity();
  DevSdkActivity(const DevSdkActivity&) = delete;
  DevSdkActivity& operator=(const DevSdkActivity&) = delete;

  // Adds the SDK methods to vm's activity class (the player classes must be registered).
  // Refuses a runtime that already has them (std::logic_error).
  void Install(Vm& vm);
  // True when vm's activity already has the SDK methods (from this or another stand-in).
  static bool IsInstalledOn(const Vm& vm);

  // The frame a message is made in; engine::Time's frame count unless set.
  using FrameClock = std::function<int64_t()>;
  void SetFrameClock(FrameClock clock) { frame_clock_ = std::move(clock); }

  // Once per frame: delivers the messages made in earlier frames, in order.
  void DeliverPending();
  size_t PendingCount() const { return pending_.size(); }

  // Every SDK method call received, in order, with its arguments; for tests and debugging.
  struct Call {
    std::string method;
    std::vector<std::string> args;
    bool operator==(const Call& o) const { return method == o.method && args == o.args; }
  };
  const std::vector<Call>& Calls() const { return calls_; }

  const std::string& TargetObject() const { return target_object_; }
  const std::string& TargetMethod() const { return target_method_; }
  bool LoggedIn() const { return logged_in_; }

  // Account k of a device, and the token of its n-th session (see the file comment).
  static std::string AccountId(const std::string& device_id, int k);
  static std::string SessionToken(const std::string& account_id, int n);
  // The language the stand-in detects in a UTF-8 text.
  static std::string DetectLanguage(const std::string& utf8);

 private:
  struct Pending {
    int64_t frame;
    std::string object;
    std::string method;
    std::string message;
  };

  // Records the call; answers what the method answers.
  JavaValue Answer(const std::string& method, const std::vector<std::string>& args);
  void Queue(const std::string& about, std::string message);
  std::string StartSession(const char* event);
  int64_t Frame() const;

  FrameClock frame_clock_;
  std::vector<Call> calls_;
  std::deque<Pending> pending_;
  std::string target_object_;
  std::string target_method_;
  bool logged_in_ = false;
  int account_ = 0;
  int sessions_ = 0;
};

}  // namespace java
