/*
 * Answers the activity's SDK calls inside the process. Install registers a handler for each table
 * entry, and each handler passes its name and text arguments to Answer, which records the call,
 * builds a JSON message and queues it. DeliverPending sends queued messages in a later frame to
 * the scene object and method that setVantorWrapper named, so that call has to come before the
 * others or their answers are dropped. The account index, session count and login flag persist
 * between calls and shape later answers.
 */
#include "platform/java/DevSdkActivity.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/java/HostClasses.h"

namespace java {
namespace {

using Json = nlohmann::ordered_json;

// Every SDK method of the activity: name, number of string arguments, result kind.
struct SdkMethod {
  const char* name;
  // Answer indexes its arguments by position without checking their number, so this count must
  // cover every index its branch reads.
  size_t argc;
  // 'I' returns an integer straight to the caller; 'V' returns nothing, and the answer arrives
  // later as a message.
  char result;
};
// IsInstalledOn probes for the first entry with an 'I' result, so an integer method has to stay in
// front.
constexpr SdkMethod kSdkMethods[] = {
    {"velkorabroadGetInitState", 0, 'I'},
    {"setVantorWrapper", 3, 'V'},
    {"velkorabroadGetAppConfig", 0, 'V'},
    {"velkorabroadUserLogin", 0, 'V'},
    {"velkorabroadUserSwitch", 0, 'V'},
    {"velkorabroadCustomerService", 0, 'V'},
    {"velkorabroadExitGame", 0, 'V'},
    {"velkorabroadUploadUserInfo", 12, 'V'},
    {"velkorabroadTranslateText", 3, 'V'},
    {"velkorabroadDetectText", 2, 'V'},
    {"velkorabroadGetSupportLanguage", 0, 'V'},
    {"velkorabroadShareToFacebook", 2, 'V'},
    {"velkorabroadShowFloatBall", 1, 'V'},
};

// 64-bit FNV-1a: xor first, then multiply, with overflow wrapping modulo 2^64. The result depends
// only on the bytes, so ids made from it repeat from run to run.
uint64_t Fnv1a64(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Hex16(uint64_t v) {
  // Sixteen digits and the terminator. Zero padding fixes the width, which AccountId relies on
  // when it cuts the text.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
  return buf;
}

// Code 0 marks success and Refused passes 1. The ordered JSON type keeps the keys in the order
// they are added, so "event" comes first.
Json Event(const char* event, int code = 0) {
  Json j;
  j["event"] = event;
  j["code"] = code;
  return j;
}

Json Refused(const char* event, const char* why) {
  Json j = Event(event, 1);
  j["msg"] = why;
  return j;
}

// Texts from scripts may hold broken UTF-8; the message then carries U+FFFD in its place.
std::string Text(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Code points of a UTF-8 text; a broken sequence gives nothing for its lead byte.
std::vector<uint32_t> CodePoints(const std::string& utf8) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the sequence length; 0 means a stray continuation byte or an
    // invalid lead.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > utf8.size()) {
      ++i;
      continue;
    }
    // The mask strips the length bits from the lead byte. For C3 A9 the length is 2 and the mask
    // 0x1F, leaving 3; shifting by 6 and adding 0x29 gives U+00E9.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
      if ((cc >> 6) != 0x2) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok) out.push_back(cp);
    // After a broken sequence only the lead byte is skipped, so valid characters behind it
    // survive: E4 61 62 still gives 0x61 and 0x62.
    i += ok ? len : 1;
  }
  return out;
}

}  // namespace

const std::vector<std::string> DevSdkActivity::kSupportLanguages = {
    "en", "zh-CN", "zh-TW", "ja", "ko", "de", "fr", "es", "pt", "ru", "th", "vi", "id", "ar", "tr"};
const std::vector<std::string> DevSdkActivity::kUploadMoments = {
    "velkor_upload_when_create", "velkor_upload_when_enter_game", "velkor_upload_when_upgrade"};
const std::vector<std::string> DevSdkActivity::kShareTypes = {"velkor_share_image",
                                                              "velkor_share_video"};

bool SendMessageToObject(const std::string& object, const std::string& method,
                         const std::string& message) {
  std::shared_ptr<engine::GameObject> go = engine::Scene::Instance().Find(object);
  if (!go) {
    engine::Debug::LogError("[DevSdkActivity] SendMessage: no active scene object \"" + object +
                            "\" for " + method);
    return false;
  }
  bool taken = false;
  // A receiver may add or remove components: walk a copy.
  std::vector<std::shared_ptr<engine::Component>> components = go->Components();
  for (const auto& c : components) {
    // An earlier receiver in this walk may have destroyed this component; the copied list still
    // holds it.
    if (c->IsBeingDestroyed()) continue;
    // ReceiveMessage stands left of the || so that it runs even when an earlier component has
    // taken the message; every target on the object gets it.
    if (auto* target = dynamic_cast<MessageTarget*>(c.get()))
      taken = target->ReceiveMessage(method, message) || taken;
  }
  if (!taken)
    engine::Debug::LogError("[DevSdkActivity] SendMessage " + method + " has no receiver on \"" +
                            object + "\"");
  return taken;
}

DevSdkActivity& DevSdkActivity::Instance() {
  static DevSdkActivity* instance = new DevSdkActivity();
  return *instance;
}

DevSdkActivity::DevSdkActivity() = default;

bool DevSdkActivity::IsInstalledOn(const Vm& vm) {
  // One entry speaks for the whole table, since Install registers them all together. The signature
  // must match too, so a method that merely shares the name does not count.
  const Class* activity = vm.FindClass(kActivityClass);
  return activity && activity->FindMethod(kSdkMethods[0].name,
                                          StringArgsSignature(kSdkMethods[0].argc, 'I'), false);
}

void DevSdkActivity::Install(Vm& vm) {
  for (const SdkMethod& m : kSdkMethods) {
    std::string name = m.name;
    // The handler holds a plain pointer to this object, which must therefore outlive any use of
    // the registered methods. The name is captured by value because the loop's string is gone by
    // then.
    RegisterActivityMethod(vm, name, StringArgsSignature(m.argc, m.result),
                           [this, name](Vm&, const ObjectPtr&, const std::vector<JavaValue>& args) {
                             std::vector<std::string> text;
                             text.reserve(args.size());
                             for (const JavaValue& a : args) text.push_back(StringArg(a));
                             return Answer(name, text);
                           });
  }
}

void DevSdkActivity::DeliverPending() {
  // A message queued in frame 10 is held until this runs in frame 11 or later, so a caller never
  // gets its answer during its own call. New entries go to the back, so checking the front is
  // enough while the frame count does not go backwards.
  int64_t now = Frame();
  // Messages made from inside a delivery carry this frame and stop the walk.
  while (!pending_.empty() && pending_.front().frame < now) {
    // Taken off the queue before it is sent, so a receiver that leads back into this method cannot
    // have the same message delivered twice.
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    SendMessageToObject(p.object, p.method, p.message);
  }
}

std::string DevSdkActivity::AccountId(const std::string& device_id, int k) {
  // The cut applies to the hex text alone, so an id is "dev-" and 12 digits. The same device and
  // index give the same id again.
  return "dev-" + Hex16(Fnv1a64(device_id + "#" + std::to_string(k))).substr(0, 12);
}

std::string DevSdkActivity::SessionToken(const std::string& account_id, int n) {
  return "devtoken-" + Hex16(Fnv1a64(account_id + "#" + std::to_string(n)));
}

std::string DevSdkActivity::DetectLanguage(const std::string& utf8) {
  bool hangul = false, kana = false, han = false, cyrillic = false, arabic = false;
  for (uint32_t cp : CodePoints(utf8)) {
    hangul |= (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0x1100 && cp <= 0x11FF) ||
              (cp >= 0x3130 && cp <= 0x318F);
    kana |= cp >= 0x3040 && cp <= 0x30FF;
    han |= (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF);
    cyrillic |= cp >= 0x0400 && cp <= 0x04FF;
    arabic |= cp >= 0x0600 && cp <= 0x06FF;
  }
  // The order settles mixed text. Japanese usually combines Han characters with kana, so kana is
  // tested first: "日本の" gives "ja", while "日本" alone gives "zh". Text with none of these scripts,
  // empty text included, gives "en".
  if (hangul) return "ko";
  if (kana) return "ja";
  if (han) return "zh";
  if (cyrillic) return "ru";
  if (arabic) return "ar";
  return "en";
}

int64_t DevSdkActivity::Frame() const {
  // A frame clock that has been set takes precedence over the engine's frame count, for stamping
  // messages and for delivering them.
  return frame_clock_ ? frame_clock_() : engine::Time::Instance().FrameCount();
}

void DevSdkActivity::Queue(const std::string& about, std::string message) {
  if (target_object_.empty() && target_method_.empty()) {
    engine::Debug::LogError("[DevSdkActivity] no message target yet (setVantorWrapper); answer of " +
                            about + " dropped");
    return;
  }
  pending_.push_back(Pending{Frame(), target_object_, target_method_, std::move(message)});
}

std::string DevSdkActivity::StartSession(const char* event) {
  logged_in_ = true;
  // Counted before the token is made, so a repeated login on one account keeps its user_id but
  // gets a new token.
  ++sessions_;
  std::string user = AccountId(engine::Application::Instance().DeviceUniqueIdentifier(), account_);
  Json j = Event(event);
  j["user_id"] = user;
  j["token"] = SessionToken(user, sessions_);
  return Text(j);
}

JavaValue DevSdkActivity::Answer(const std::string& method, const std::vector<std::string>& a) {
  // Recorded before any check, so refused calls and those whose answer is dropped are listed too.
  calls_.push_back(Call{method, a});
  // The one method answered by return value; it queues nothing and works before a message target
  // is set.
  if (method == "velkorabroadGetInitState") return JavaValue(int32_t{kInitStateReady});

  std::string message;
  // Each table name needs a branch in this chain; a name without one would queue an empty message.
  if (method == "setVantorWrapper") {
    // Set before the Queue call at the end, so the "init" answer already goes to the new target.
    target_object_ = a[1];
    target_method_ = a[2];
    Json j = Event("init");
    j["wrapper"] = a[0];
    message = Text(j);
  } else if (method == "velkorabroadGetAppConfig") {
    Json j = Event("app_config");
    j["config"] = Json{{"app_id", "velkor-dev"},
                       {"region", "dev"},
                       {"float_ball", true},
                       {"customer_service", true}};
    message = Text(j);
  } else if (method == "velkorabroadUserLogin") {
    message = StartSession("login");
  } else if (method == "velkorabroadUserSwitch") {
    // Steps to the next account and wraps from the last index to 0. StartSession then logs it in,
    // so no earlier login is needed.
    account_ = (account_ + 1) % kAccountCount;
    message = StartSession("switch");
  } else if (method == "velkorabroadCustomerService") {
    message = Text(Event("customer_service"));
  } else if (method == "velkorabroadExitGame") {
    message = Text(Event("exit"));
  } else if (method == "velkorabroadUploadUserInfo") {
    // The login check comes first, so an unknown upload type is reported only once a session has
    // started.
    if (!logged_in_) {
      message = Text(Refused("upload_user_info", "not logged in"));
    } else if (!Contains(kUploadMoments, a[0])) {
      message = Text(Refused("upload_user_info", "unknown upload type"));
    } else {
      Json j = Event("upload_user_info");
      j["when"] = a[0];
      j["role_id"] = a[1];
      message = Text(j);
    }
  } else if (method == "velkorabroadTranslateText") {
    if (a[2].empty()) {
      message = Text(Refused("translate", "no target language"));
    } else {
      Json j = Event("translate");
      j["input_id"] = a[0];
      j["target_language"] = a[2];
      // The text comes back marked, not translated: "hello" for "ja" becomes "[ja] hello". The
      // input_id is echoed so the caller can match the answer to its request.
      j["text"] = "[" + a[2] + "] " + a[1];
      message = Text(j);
    }
  } else if (method == "velkorabroadDetectText") {
    Json j = Event("detect");
    j["input_id"] = a[0];
    j["language"] = DetectLanguage(a[1]);
    message = Text(j);
  } else if (method == "velkorabroadGetSupportLanguage") {
    Json j = Event("support_language");
    j["languages"] = kSupportLanguages;
    message = Text(j);
  } else if (method == "velkorabroadShareToFacebook") {
    if (a[0].empty()) {
      message = Text(Refused("share", "empty uri"));
    } else if (!Contains(kShareTypes, a[1])) {
      message = Text(Refused("share", "unknown share type"));
    } else {
      Json j = Event("share");
      j["share_type"] = a[1];
      message = Text(j);
    }
  } else if (method == "velkorabroadShowFloatBall") {
    // Just these four spellings are accepted, case included; "True" or an empty value is refused
    // instead of being read as false.
    if (a[0] == "1" || a[0] == "true" || a[0] == "0" || a[0] == "false") {
      Json j = Event("float_ball");
      j["visible"] = a[0] == "1" || a[0] == "true";
      message = Text(j);
    } else {
      message = Text(Refused("float_ball", "bad visible value"));
    }
  }
  Queue(method, std::move(message));
  return JavaValue();
}

}  // namespace java
