// The publisher SDK bridge against the host's development stand-in: real Java runtime, real
// scene objects, GCTime's real frame tick, the client's real log file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/config/AndroidSpecified.h"
#include "client/config/VelkorAbroadSDK.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCDelegate.h"
#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/java/DevSdkActivity.h"
#include "platform/java/HostClasses.h"
#include "platform/java/JavaEnv.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using java::DevSdkActivity;

namespace {

constexpr const char* kDeviceId = "0123456789abcdef0123456789abcdef";

// Each test works in its own folder with its own log file. Calls on the bridge are recorded by
// DevSdkActivity at once, while their answers wait until Frame runs and then land in received
// through the registered handler. Tests therefore check the call list straight after a call and
// the messages after a frame.
class SdkBridgeTest : public ::testing::Test {
 protected:
  // The order matters: the data path comes first because the log is opened beneath it, and the
  // installation id must be on disk before an account is derived from it.
  void SetUp() override {
    tmp = folder_.path();
    engine::Application::Instance().persistent_data_path = tmp;
    // A known installation id, so the development accounts are known too.
    std::ofstream(tmp + "/" + DeviceIdFile()) << kDeviceId << "\n";
    GCIO::Instance().StartFileLog();
    ASSERT_TRUE(GCIO::Instance().IsFileLogOpen());
    engine::Debug::SetSink([](const std::string& s) { GCIO::Instance().WriteLine(s); });
  }

  void TearDown() override {
    engine::Scene::Instance().DestroyAll();  // no handler outlives its fixture
    // The sink writes to GCIO, so it is removed before the log closes.
    engine::Debug::SetSink(nullptr);
    GCIO::Instance().Stop();
  }

  // Where the engine keeps its installation id.
  static std::string DeviceIdFile() { return ".engine_device_id"; }

  // A bridge on a scene object, with a handler that records every message.
  std::shared_ptr<VelkorAbroadSDK> MakeBridge(const std::string& object = "VelkorAbroadSDK") {
    auto go = engine::GameObject::Create(object);
    auto sdk = go->AddComponent<VelkorAbroadSDK>();
    return sdk;
  }
  // The handler captures the fixture and appends to its vector, so it must not be called once the
  // fixture is gone.
  GCDelegate::StringParamDelegate Recorder() {
    return GCDelegate::StringParamDelegate::Of(&received,
                                               [this](const std::string& s) { received.push_back(s); });
  }
  // The four texts are fillers. Registering also queues an "init" answer, so the first frame
  // afterwards delivers that message ahead of the answers to later calls.
  void Register(VelkorAbroadSDK& sdk) {
    sdk.velkorabroad_sdk_impl->RegSDKCallbackHandler(Recorder(), "key", "app", "cch", "md");
  }

  // Ticks the client's update list alone, without the engine clock's begin and end steps, which is
  // enough to deliver pending answers.
  static void Frame() { GCTime::Instance().Update(); }

  // Returns the log reduced to its message lines, so a test can compare the entire list. Blank
  // lines, stack lines beginning with "  at " and lines consisting of nothing but a date and time
  // are left out.
  std::vector<std::string> LogEntries() const {
    std::ifstream in(GCIO::Instance().LogFilePath());
    std::vector<std::string> out;
    std::string line;
    std::getline(in, line);  // the log's own first line
    // The warning filter's date line after each captured failure line is not the bridge's.
    static const std::regex warn_date(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    while (std::getline(in, line))
      if (!line.empty() && line.compare(0, 5, "  at ") != 0 && !std::regex_match(line, warn_date))
        out.push_back(line);
    return out;
  }
  std::string LogText() const {
    std::ifstream in(GCIO::Instance().LogFilePath());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Needs at least one recorded call, since back() on an empty list is undefined.
  static const DevSdkActivity::Call& LastCall() { return DevSdkActivity::Instance().Calls().back(); }

  TempFolder folder_;
  std::string tmp;
  // Messages in delivery order. With Register and no clear, index 0 holds the init message.
  std::vector<std::string> received;
};

// The account derivation (FNV-1a 64 of the text, in hexadecimal), written out independently
// of the stand-in.
std::string ReferenceFnvHex(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  // The XOR comes before the multiplication, as the 1a variant requires. Reading bytes as unsigned
  // keeps values from 0x80 up from being sign-extended into the high bits, and the product wraps
  // modulo 2^64 by design.
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  // Sixteen hexadecimal digits, zero-padded, plus the terminator.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
  return buf;
}
// Account k hashes the device id, "#" and k, and keeps the first 12 digits, so an account name is
// 16 characters long with its "dev-" prefix.
std::string ReferenceAccount(int k) {
  return "dev-" + ReferenceFnvHex(std::string(kDeviceId) + "#" + std::to_string(k)).substr(0, 12);
}
// The number n counts sessions, so the same account gets a different token at each login. All 16
// digits are kept here, unlike in the account name.
std::string ReferenceToken(const std::string& account, int n) {
  return "devtoken-" + ReferenceFnvHex(account + "#" + std::to_string(n));
}

TEST_F(SdkBridgeTest, EveryCallReachesTheActivityByNameWithItsArguments) {
  auto sdk = MakeBridge("SdkObject");
  VelkorAbroadSDKImpl& impl = *sdk->velkorabroad_sdk_impl;
  // Taken after the bridge exists, so the comparison at the end measures just the calls made
  // below.
  size_t refs = java::Env::Instance().LocalRefCount();

  // This call returns its value directly instead of answering by message, so it is checked apart
  // from the table.
  EXPECT_EQ(impl.GetSDKInitState(), DevSdkActivity::kInitStateReady);
  EXPECT_EQ(LastCall(), (DevSdkActivity::Call{"velkorabroadGetInitState", {}}));

  struct Case {
    std::function<void()> call;
    DevSdkActivity::Call expected;
  };
  // Each row pairs a bridge call with the Java method name and the string arguments expected to
  // reach the activity, in order.
  const std::vector<Case> cases = {
      // The publisher keys stay in the client; the SDK learns the object and its entry.
      {[&] { impl.RegSDKCallbackHandler(Recorder(), "k", "a", "c", "m"); },
       {"setVantorWrapper", {"velkorabroad", "SdkObject", "VelkorSDKCallback"}}},
      {[&] { impl.GetAppConfig(); }, {"velkorabroadGetAppConfig", {}}},
      {[&] { impl.UserLogin(); }, {"velkorabroadUserLogin", {}}},
      {[&] { impl.UserSwitch(); }, {"velkorabroadUserSwitch", {}}},
      {[&] { impl.CustomerService(); }, {"velkorabroadCustomerService", {}}},
      {[&] { impl.ExitGame(); }, {"velkorabroadExitGame", {}}},
      {[&] {
         impl.UploadUserInfo("w", "r1", "r2", "r3", "s1", "s2", "b", "v", "p", "e", "t1", "t2");
       },
       {"velkorabroadUploadUserInfo",
        {"w", "r1", "r2", "r3", "s1", "s2", "b", "v", "p", "e", "t1", "t2"}}},
      {[&] { impl.TranslateText("7", "hello", "fr"); },
       {"velkorabroadTranslateText", {"7", "hello", "fr"}}},
      {[&] { impl.DetectText("8", "bonjour"); }, {"velkorabroadDetectText", {"8", "bonjour"}}},
      {[&] { impl.GetSupportLanguage(); }, {"velkorabroadGetSupportLanguage", {}}},
      {[&] { impl.ShareToFacebook("file:///a.png", VelkorAbroadSDK::SHARE_TYPE_IMAGE); },
       {"velkorabroadShareToFacebook", {"file:///a.png", "velkor_share_image"}}},
      {[&] { impl.ShowFloatBall("1"); }, {"velkorabroadShowFloatBall", {"1"}}},
  };
  for (const Case& c : cases) {
    size_t before = DevSdkActivity::Instance().Calls().size();
    c.call();
    // The count is checked before the contents: if a call recorded nothing, LastCall would still
    // return the previous row's entry. Exactly one new entry also rules out a call that reaches
    // the activity twice.
    ASSERT_EQ(DevSdkActivity::Instance().Calls().size(), before + 1) << c.expected.method;
    EXPECT_EQ(LastCall(), c.expected) << c.expected.method;
  }
  // The target was set by the first row and must be unchanged by the calls after it.
  EXPECT_EQ(DevSdkActivity::Instance().TargetObject(), "SdkObject");
  EXPECT_EQ(DevSdkActivity::Instance().TargetMethod(), "VelkorSDKCallback");
  // Every Java reference a call made is released.
  EXPECT_EQ(java::Env::Instance().LocalRefCount(), refs);
}

TEST_F(SdkBridgeTest, AnswersArriveOnTheNextFrameInOrderAsTheirExactTexts) {
  auto sdk = MakeBridge();
  VelkorAbroadSDKImpl& impl = *sdk->velkorabroad_sdk_impl;
  Register(*sdk);
  impl.GetAppConfig();
  // Login has to come before the upload below, which is refused while nobody is logged in.
  impl.UserLogin();
  impl.UploadUserInfo(VelkorAbroadSDK::UPLOAD_WHEN_ENTER_GAME, "9001", "Ada", "12", "3", "S3",
                      "100", "2", "", "", "1700000000", "1700000100");
  impl.TranslateText("t1", "hello", "zh-CN");
  impl.DetectText("d1", "\xe4\xbd\xa0\xe5\xa5\xbd");  // 你好
  impl.GetSupportLanguage();
  impl.ShareToFacebook("file:///clip.mp4", VelkorAbroadSDK::SHARE_TYPE_VIDEO);
  impl.ShowFloatBall("false");
  impl.CustomerService();
  impl.ExitGame();
  // All the answers are still queued here; a handler entered from inside a call would have filled
  // the vector already.
  EXPECT_TRUE(received.empty()) << "an answer came inside its call";

  Frame();
  // The first login uses account 0 and session number 1.
  const std::string user = ReferenceAccount(0);
  const std::vector<std::string> expected = {
      R"({"event":"init","code":0,"wrapper":"velkorabroad"})",
      R"({"event":"app_config","code":0,"config":{"app_id":"velkor-dev","region":"dev","float_ball":true,"customer_service":true}})",
      R"({"event":"login","code":0,"user_id":")" + user + R"(","token":")" +
          ReferenceToken(user, 1) + R"("})",
      R"({"event":"upload_user_info","code":0,"when":"velkor_upload_when_enter_game","role_id":"9001"})",
      R"({"event":"translate","code":0,"input_id":"t1","target_language":"zh-CN","text":"[zh-CN] hello"})",
      R"({"event":"detect","code":0,"input_id":"d1","language":"zh"})",
      R"({"event":"support_language","code":0,"languages":["en","zh-CN","zh-TW","ja","ko","de","fr","es","pt","ru","th","vi","id","ar","tr"]})",
      R"({"event":"share","code":0,"share_type":"velkor_share_video"})",
      R"({"event":"float_ball","code":0,"visible":false})",
      R"({"event":"customer_service","code":0})",
      R"({"event":"exit","code":0})",
  };
  // Comparing whole vectors checks the number, order and exact text at once: the init message from
  // registering, then one answer for each of the ten calls.
  EXPECT_EQ(received, expected);
  // A second frame must find the queue empty, so no message is repeated.
  Frame();
  EXPECT_EQ(received.size(), expected.size()) << "a message came twice";
  EXPECT_EQ(DevSdkActivity::Instance().PendingCount(), 0u);
}

// Covers both ways a call can happen in the middle of a frame: from a callback that runs ahead of
// the delivery step, and from a message handler during delivery.
TEST_F(SdkBridgeTest, ACallMadeDuringAFrameIsAnsweredInTheNextOne) {
  auto sdk = MakeBridge();
  VelkorAbroadSDKImpl& impl = *sdk->velkorabroad_sdk_impl;
  Register(*sdk);
  Frame();
  ASSERT_EQ(received.size(), 1u);  // init

  // A per-frame callback that runs before the delivery step in the same frame list.
  int calls = 0;
  GCTime& time = GCTime::Instance();
  // The new callback is the left operand, which puts it ahead of the existing list. The counter
  // lets it ask on its first run alone, so later frames add no further messages.
  time.update_driven = GCDelegate::EmptyDelegate::Of(&calls, [&] {
                         if (calls++ == 0) impl.CustomerService();
                       }) +
                       time.update_driven;
  Frame();
  // The call was made earlier in this same frame than the delivery step, yet its answer has to
  // wait. The next frame then raises the count from 1 to 2.
  EXPECT_EQ(received.size(), 1u) << "answered in the frame of its call";
  Frame();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1], R"({"event":"customer_service","code":0})");

  // A handler that asks again while a message is delivered gets its answer a frame later.
  sdk->sdk_callback += GCDelegate::StringParamDelegate::Of(&impl, [&](const std::string& s) {
    // Reacts to the exit message alone, so the answer it triggers doesn't cause another request.
    if (s.find("\"exit\"") != std::string::npos) impl.GetSupportLanguage();
  });
  impl.ExitGame();
  Frame();
  ASSERT_EQ(received.size(), 3u);
  // The exit message was delivered as the third, and the request made by its handler is still
  // pending. It becomes the fourth one frame later.
  EXPECT_EQ(DevSdkActivity::Instance().PendingCount(), 1u);
  Frame();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_NE(received[3].find("\"support_language\""), std::string::npos);
}

TEST_F(SdkBridgeTest, RefusalsAndDetectionAnswerEachCallWithItsEvent) {
  auto sdk = MakeBridge();
  VelkorAbroadSDKImpl& impl = *sdk->velkorabroad_sdk_impl;
  Register(*sdk);
  Frame();
  // Discards the init message so that each row below starts from an empty list.
  received.clear();

  struct Case {
    std::function<void()> call;
    // An empty text means that just the number of messages is checked for that row.
    std::string message;
  };
  // The rows share one session and depend on their order: the first upload is refused because the
  // login row comes after it, and the later uploads get past that check.
  const std::vector<Case> cases = {
      {[&] { impl.UploadUserInfo(VelkorAbroadSDK::UPLOAD_WHEN_CREATE, "1", "", "", "", "", "", "", "", "", "", ""); },
       R"({"event":"upload_user_info","code":1,"msg":"not logged in"})"},
      {[&] { impl.UserLogin(); }, ""},  // login; its text is checked elsewhere
      {[&] { impl.UploadUserInfo("velkor_upload_sometimes", "1", "", "", "", "", "", "", "", "", "", ""); },
       R"({"event":"upload_user_info","code":1,"msg":"unknown upload type"})"},
      {[&] { impl.UploadUserInfo(VelkorAbroadSDK::UPLOAD_WHEN_UPGRADE, "42", "", "", "", "", "", "", "", "", "", ""); },
       R"({"event":"upload_user_info","code":0,"when":"velkor_upload_when_upgrade","role_id":"42"})"},
      {[&] { impl.TranslateText("x", "hi", ""); },
       R"({"event":"translate","code":1,"msg":"no target language"})"},
      {[&] { impl.ShareToFacebook("", VelkorAbroadSDK::SHARE_TYPE_IMAGE); },
       R"({"event":"share","code":1,"msg":"empty uri"})"},
      {[&] { impl.ShareToFacebook("file:///a", "velkor_share_text"); },
       R"({"event":"share","code":1,"msg":"unknown share type"})"},
      {[&] { impl.ShowFloatBall("true"); }, R"({"event":"float_ball","code":0,"visible":true})"},
      {[&] { impl.ShowFloatBall("yes"); },
       R"({"event":"float_ball","code":1,"msg":"bad visible value"})"},
      {[&] { impl.DetectText("k", "\xec\x95\x88\xeb\x85\x95"); },  // 안녕
       R"({"event":"detect","code":0,"input_id":"k","language":"ko"})"},
      {[&] { impl.DetectText("j", "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xa7\xe3\x81\x99"); },  // 日本です
       R"({"event":"detect","code":0,"input_id":"j","language":"ja"})"},
      {[&] { impl.DetectText("r", "\xd0\xbf\xd1\x80\xd0\xb8"); },  // при
       R"({"event":"detect","code":0,"input_id":"r","language":"ru"})"},
      {[&] { impl.DetectText("e", "plain text 123"); },
       R"({"event":"detect","code":0,"input_id":"e","language":"en"})"},
      // Broken UTF-8 from a script still gives a well-formed message.
      {[&] { impl.TranslateText("b", "a\xff", "en"); },
       "{\"event\":\"translate\",\"code\":0,\"input_id\":\"b\",\"target_language\":\"en\","
       "\"text\":\"[en] a\xef\xbf\xbd\"}"},
  };
  for (const Case& c : cases) {
    received.clear();
    c.call();
    Frame();
    // Refused or not, a call gives exactly one message. This is an assertion that ends the test,
    // because the next line reads index 0.
    ASSERT_EQ(received.size(), 1u);
    if (!c.message.empty()) {
      EXPECT_EQ(received[0], c.message);
    }
  }
}

TEST_F(SdkBridgeTest, SwitchCyclesThroughThreeDevelopmentAccountsOfTheDevice) {
  auto sdk = MakeBridge();
  VelkorAbroadSDKImpl& impl = *sdk->velkorabroad_sdk_impl;
  Register(*sdk);
  impl.UserLogin();
  // Starting from account 0, three switches select 1, 2 and then 0 again, which shows the
  // wrap-around. The login that follows stays on account 0.
  for (int i = 0; i < 3; ++i) impl.UserSwitch();
  impl.UserLogin();
  Frame();
  // One init message, two logins and three switches.
  ASSERT_EQ(received.size(), 6u);
  const std::vector<std::pair<const char*, int>> sessions = {
      {"login", 0}, {"switch", 1}, {"switch", 2}, {"switch", 0}, {"login", 0}};
  // Index n skips the init message, so its text is at n + 1. Session numbers also start at 1 and
  // rise with switches as well as logins: at n = 3 the switch returns to account 0 but carries
  // token number 4, not the token of the first login.
  for (size_t n = 0; n < sessions.size(); ++n) {
    std::string user = ReferenceAccount(sessions[n].second);
    EXPECT_EQ(received[n + 1], std::string(R"({"event":")") + sessions[n].first +
                                   R"(","code":0,"user_id":")" + user + R"(","token":")" +
                                   ReferenceToken(user, static_cast<int>(n) + 1) + R"("})");
  }
  // Without this, a derivation that ignored the account number would satisfy the comparisons
  // above.
  EXPECT_NE(ReferenceAccount(0), ReferenceAccount(1));
  EXPECT_EQ(DevSdkActivity::AccountId(kDeviceId, 2), ReferenceAccount(2));
  // Tokens are secrets to the client: none reaches the log.
  EXPECT_EQ(LogText().find("devtoken-"), std::string::npos);
}

TEST_F(SdkBridgeTest, MessagesWithoutAHandlerAreDroppedAndAFailingHandlerIsLogged) {
  auto sdk = MakeBridge();
  VelkorAbroadSDKImpl& impl = *sdk->velkorabroad_sdk_impl;
  // An empty delegate still registers the target object, so the messages are sent and consumed;
  // there is simply nobody to pass them to.
  impl.RegSDKCallbackHandler(GCDelegate::StringParamDelegate(), "", "", "", "");
  impl.CustomerService();
  Frame();  // init and customer_service, nobody listening
  EXPECT_EQ(DevSdkActivity::Instance().PendingCount(), 0u);
  // A missing handler isn't an error, so nothing may be logged.
  EXPECT_TRUE(LogEntries().empty());

  sdk->sdk_callback = GCDelegate::StringParamDelegate::Of(&received, [this](const std::string& s) {
    received.push_back(s);
    // Throws after recording, and for the first message alone. Both messages therefore show up in
    // received, which tells a failed handler apart from a message that was not delivered.
    if (received.size() == 1) throw std::runtime_error("handler broke");
  });
  impl.ExitGame();
  impl.CustomerService();
  Frame();
  // The failure is logged, and the next message still arrives.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1], R"({"event":"customer_service","code":0})");
  std::string log = LogText();
  EXPECT_NE(log.find("handler broke"), std::string::npos) << log;
}

// Goes through three causes in turn: no target registered, a target method that doesn't exist, and
// a target object that has been destroyed. The log is compared once at the end, so the order of
// these steps fixes the order of the expected entries.
TEST_F(SdkBridgeTest, UndeliverableMessagesAreLoggedAndDropped) {
  // Before the bridge registers, the SDK has nowhere to send.
  auto sdk = MakeBridge();
  sdk->velkorabroad_sdk_impl->UserLogin();
  // Checked without running a frame: the answer is dropped during the call itself and isn't held
  // back for a later registration.
  EXPECT_EQ(DevSdkActivity::Instance().PendingCount(), 0u);

  // A target method the object does not have.
  AndroidSpecified::CallVoid("setVantorWrapper", {"velkorabroad", "VelkorAbroadSDK", "OnSdkMessage"});
  // Setting the target queues an init message of its own, and that is the one which finds no
  // receiver.
  Frame();

  // A target object that is gone when the message is delivered.
  Register(*sdk);
  // Two messages are now pending, init and exit. Both lose their object before the frame, which is
  // why the last expected log entry appears twice.
  sdk->velkorabroad_sdk_impl->ExitGame();
  engine::Scene::Instance().DestroyImmediate(sdk->game_object());
  Frame();
  EXPECT_TRUE(received.empty());

  EXPECT_EQ(LogEntries(),
            (std::vector<std::string>{
                "GE_EXC [DevSdkActivity] no message target yet (setVantorWrapper); answer of "
                "velkorabroadUserLogin dropped",
                "GE_EXC [DevSdkActivity] SendMessage OnSdkMessage has no receiver on "
                "\"VelkorAbroadSDK\"",
                "GE_EXC [DevSdkActivity] SendMessage: no active scene object \"VelkorAbroadSDK\" "
                "for VelkorSDKCallback",
                "GE_EXC [DevSdkActivity] SendMessage: no active scene object \"VelkorAbroadSDK\" "
                "for VelkorSDKCallback",
            }));
}

TEST_F(SdkBridgeTest, AMissingActivityMethodReachesTheCallerUnlogged) {
  // An activity whose SDK has only some of the methods: the stand-in stays out.
  java::RegisterActivityMethod(java::Env::Instance().vm(), "velkorabroadGetInitState",
                               java::StringArgsSignature(0, 'I'),
                               [](java::Vm&, const java::ObjectPtr&, const auto&) {
                                 // The fixed answer 0 lets the test see that this method was
                                 // reached.
                                 return java::JavaValue(int32_t{0});
                               });
  auto sdk = MakeBridge();
  EXPECT_EQ(sdk->velkorabroad_sdk_impl->GetSDKInitState(), 0);
  // The exception is caught by hand, because its Java class name and its text are both examined.
  try {
    sdk->velkorabroad_sdk_impl->UserLogin();
    FAIL() << "no failure";
  } catch (const java::JavaException& e) {
    EXPECT_EQ(e.class_name(), "java.lang.NoSuchMethodError");
    EXPECT_NE(std::string(e.what()).find("velkorabroadUserLogin"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(DevSdkActivity::Instance().Calls().empty());
  EXPECT_TRUE(LogEntries().empty());
  // The failed call must give back its Java references too, although it left by an exception.
  EXPECT_EQ(java::Env::Instance().LocalRefCount(), 0u);
}

TEST_F(SdkBridgeTest, TheBridgeSurvivesSceneChangesAndReleasesItsHandlerWhenDestroyed) {
  auto sdk = MakeBridge();
  Register(*sdk);
  // The init message is still pending while the scene changes, so its delivery below depends on
  // the bridge object outliving the load.
  engine::Scene::Instance().LoadScene("world");
  ASSERT_TRUE(engine::IsAlive(sdk));
  Frame();
  ASSERT_EQ(received.size(), 1u);  // init reached it in the new scene

  sdk->velkorabroad_sdk_impl->CustomerService();
  // Destroys the component and leaves its scene object in place. The shared pointer held here
  // keeps the memory valid, so the next line can still look at the handler.
  engine::Scene::Instance().DestroyImmediate(sdk.get());
  EXPECT_TRUE(sdk->sdk_callback.empty());
  Frame();  // the object remains, without a receiver
  // The answer to CustomerService was pending when the component went, and it must not reach the
  // old handler.
  EXPECT_EQ(received.size(), 1u);
}

}  // namespace
