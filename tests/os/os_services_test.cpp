/*
 * Checks what the operating-system layer reports about the device and how it calls into Java.
 * Tests put values into engine::Application, the environment variables or a runtime-registered
 * activity method, then read them back through OSImplAndroid or the static functions of
 * AndroidSpecified. Failures take two ways: locale queries and activity calls throw JavaException
 * to their caller and log nothing, while an unknown build field is logged and reads as empty.
 * Reference counts taken before and after show that both ways release what they made.
 */
#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/config/AndroidSpecified.h"
#include "client/config/OSImplAndroid.h"
#include "platform/engine/Application.h"
#include "platform/java/HostClasses.h"
#include "platform/java/JavaEnv.h"
#include "tests/os/support/OsFixture.h"

namespace fs = std::filesystem;

namespace {

class OsServicesTest : public OsFixture {
 protected:
  java::Env& env = java::Env::Instance();
};

// Null removes the variable while "" sets it to empty, and the locale table uses both. The change
// holds for the whole process, so each case sets all three variables or it would see those of the
// case before.
void SetOrUnset(const char* var, const char* value) {
  if (value)
    ::setenv(var, value, 1);
  else
    ::unsetenv(var);
}

TEST_F(OsServicesTest, LocaleFromApplicationOrHostSettings) {
  // In the table null means unset and "" means present but empty. An empty LC_ALL is passed over
  // just like an unset one, which is why the fifth row ends at fr_FR.
  struct Case {
    const char* app_locale;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* language;
    const char* country;
  };
  const std::vector<Case> cases = {
      {"zh-CN", "fr_FR.UTF-8", nullptr, nullptr, "zh", "CN"},  // the host option wins
      {"pt_br", nullptr, nullptr, nullptr, "pt", "BR"},
      {"", nullptr, nullptr, "zh_CN.UTF-8", "zh", "CN"},
      {"", "de_AT.ISO-8859-1@euro", "fr_FR", "ja_JP", "de", "AT"},  // LC_ALL first
      {"", "", "fr_FR", "ja_JP.UTF-8", "fr", "FR"},               // then LC_MESSAGES
      {"", nullptr, nullptr, "C.UTF-8", "en", "US"},
      {"", nullptr, nullptr, "POSIX", "en", "US"},
      {"", nullptr, nullptr, nullptr, "en", "US"},
      {"", nullptr, nullptr, "sv", "sv", ""},
  };
  // One object serves all cases, so a locale remembered from an earlier call would fail the next
  // row.
  OSImplAndroid impl;
  size_t refs = env.LocalRefCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.app_locale) + "|" + (c.lc_all ? c.lc_all : "-") + "|" +
                 (c.lang ? c.lang : "-"));
    engine::Application::Instance().locale = c.app_locale;
    SetOrUnset("LC_ALL", c.lc_all);
    SetOrUnset("LC_MESSAGES", c.lc_messages);
    SetOrUnset("LANG", c.lang);
    EXPECT_EQ(impl.GetCurrentLanguage(), c.language);
    EXPECT_EQ(impl.GetCurrentCountry(), c.country);
    // "de_AT.ISO-8859-1@euro" loses its codeset and modifier and gives "de-AT". "pt_br" gets its
    // region in capitals. A bare "sv" has no country, yet the hyphen stays: "sv-".
    EXPECT_EQ(impl.GetFullLocaleInfo(), std::string(c.language) + "-" + c.country);
  }
  EXPECT_EQ(env.LocalRefCount(), refs);
}

TEST_F(OsServicesTest, LocaleFailurePropagatesAndReleasesReferences) {
  // This environment has no java/util/Locale, so the class lookup itself fails. The class name
  // comes with dots, the message with the slashes of the lookup.
  java::Env bare(java::Env::kLanguageOnly);
  OSImplAndroid impl(bare);
  try {
    impl.GetFullLocaleInfo();
    FAIL() << "no exception";
  } catch (const java::JavaException& e) {
    EXPECT_EQ(e.class_name(), "java.lang.NoClassDefFoundError");
    EXPECT_EQ(e.message(), "java/util/Locale");
  }
  // Counted after the exception has left GetFullLocaleInfo, so references must be released during
  // unwinding as well.
  EXPECT_EQ(bare.LocalRefCount(), 0u);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(OsServicesTest, BuildFieldsComeFromTheHost) {
  engine::Application& app = engine::Application::Instance();
  app.device_model = "Model X-1";
  app.device_name = "bench-phone";
  // MANUFACTURER and HARDWARE are expected to match what uname reports for the host, while MODEL
  // and DEVICE come from the two fields set above.
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
  size_t refs = env.LocalRefCount();
  EXPECT_EQ(AndroidSpecified::GetOSBuildInfo("MODEL"), "Model X-1");
  EXPECT_EQ(AndroidSpecified::GetOSBuildInfo("DEVICE"), "bench-phone");
  EXPECT_EQ(AndroidSpecified::GetOSBuildInfo("MANUFACTURER"), u.sysname);
  EXPECT_EQ(AndroidSpecified::GetOSBuildInfo("HARDWARE"), u.machine);
  EXPECT_TRUE(LogLines().empty());

  EXPECT_EQ(AndroidSpecified::GetOSBuildInfo("NO_SUCH_FIELD"), "");
  std::vector<std::string> lines = LogEntries();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 tries only the start of the line, so a result of 0 means the line begins
  // with this text and more may follow.
  EXPECT_EQ(lines[0].rfind("java::JavaException: java.lang.NoSuchFieldError: no \"Ljava/lang/String;\" "
                           "field \"NO_SUCH_FIELD\" in class \"Landroid/os/Build;\"",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(env.LocalRefCount(), refs);
}

TEST_F(OsServicesTest, InternalFileDirIsTheCanonicalFolderAndExists) {
  engine::Application& app = engine::Application::Instance();
  // SetUp has cleared internal_files_path, so the first query below takes the fallback.
  size_t refs = env.LocalRefCount();
  // Unset: the persistent folder.
  EXPECT_EQ(AndroidSpecified::GetInternalFileDir(), fs::canonical(persistent).string());

  // Through a symbolic link and a "..": the real folder, made on first use.
  fs::create_directories(tmp + "/real");
  fs::create_symlink(tmp + "/real", tmp + "/link");
  // The link leads to real, "." drops out, "x/.." cancels and the last slash goes, which leaves
  // real/files. Neither x nor files exists yet, so resolving the path must cope with missing
  // parts.
  app.internal_files_path = tmp + "/link/./x/../files/";
  std::string dir = AndroidSpecified::GetInternalFileDir();
  // canonical is applied to tmp too, because the temporary folder may itself be reached through a
  // link.
  EXPECT_EQ(dir, fs::canonical(tmp).string() + "/real/files");
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(LogLines().empty());
  EXPECT_EQ(env.LocalRefCount(), refs);
}

TEST_F(OsServicesTest, ActivityMethodsAreCalledByNameWithStringArguments) {
  std::vector<std::string> seen;
  // Methods are found by name and signature together. The lambdas hold a reference to seen, so
  // they may be called only while this test runs.
  java::RegisterActivityMethod(
      env.vm(), "testRemember", java::StringArgsSignature(2, 'V'),
      [&seen](java::Vm&, const java::ObjectPtr&, const std::vector<java::JavaValue>& args) {
        for (const auto& a : args) seen.push_back(java::StringArg(a));
        return java::JavaValue();
      });
  java::RegisterActivityMethod(
      env.vm(), "testCount", java::StringArgsSignature(0, 'I'),
      [&seen](java::Vm&, const java::ObjectPtr&, const std::vector<java::JavaValue>&) {
        return java::JavaValue(static_cast<int32_t>(seen.size()));
      });
  EXPECT_THROW(java::RegisterActivityMethod(env.vm(), "testCount", "()I", nullptr), std::logic_error);

  size_t refs = env.LocalRefCount();
  AndroidSpecified::CallVoid("testRemember", {"a", "\xC3\xBC"});
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "\xC3\xBC"}));
  // The count 2 is the size of seen after the call above, so it shows both that the arguments
  // arrived and that an int travels back.
  EXPECT_EQ(AndroidSpecified::CallInt("testCount", {}), 2);

  // Unknown names and argument counts fail like JNI lookups, to the caller.
  struct Bad {
    // The signature looked up is built from the number of strings and the kind of result. The last
    // row has the right name and two arguments and fails on the result type alone.
    const char* function;
    std::vector<std::string> param;
    bool int_result;
    const char* message;
  };
  const std::vector<Bad> bad = {
      {"testMissing", {}, false,
       "no non-static method \"Lgcclient/engine/PlayerActivity;.testMissing()V\""},
      {"testRemember", {"only one"}, false,
       "no non-static method \"Lgcclient/engine/PlayerActivity;.testRemember(Ljava/lang/String;)V\""},
      {"testRemember", {"a", "b"}, true,
       "no non-static method \"Lgcclient/engine/PlayerActivity;.testRemember(Ljava/lang/String;Ljava/lang/String;)I\""},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    try {
      if (b.int_result)
        AndroidSpecified::CallInt(b.function, b.param);
      else
        AndroidSpecified::CallVoid(b.function, b.param);
      // Unlike FAIL, this does not leave the test, so the remaining rows still run.
      ADD_FAILURE() << "no exception";
    } catch (const java::JavaException& e) {
      EXPECT_EQ(e.class_name(), "java.lang.NoSuchMethodError");
      EXPECT_EQ(e.message(), b.message);
    }
  }
  // Still the two strings from the good call: no failed lookup ran testRemember.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(env.LocalRefCount(), refs);
  EXPECT_TRUE(LogLines().empty());  // CallVoid and CallInt leave failures to their caller
}

}  // namespace
