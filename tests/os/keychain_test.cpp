/*
 * Checks that key values survive as plain files, one per key, in a folder named after the service
 * below a storage root. Writes, reads and deletes go through OSImplAndroid into a Java environment
 * inside the test process, and the tests then look at the files on disk, the log and the
 * environment's reference counters. The root is the external storage while it is mounted, and the
 * persistent folder when it is not or when the lookup fails. Failures show as log lines and an
 * empty value, not as exceptions.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/config/OSImplAndroid.h"
#include "client/config/OSWrapper.h"
#include "client/core/GCIO.h"
#include "platform/engine/Application.h"
#include "platform/java/HostClasses.h"
#include "platform/java/JavaEnv.h"
#include "tests/os/support/OsFixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kService = OSWrapper::SERVICE;
const std::string kKey = OSWrapper::KEY_UUID;

// compare clamps the length to what s holds, so a line shorter than the prefix counts as unequal
// and does not throw.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Regular files below root other than the log.
std::vector<std::string> FilesBelow(const std::string& root) {
  // The iterator's order is unspecified, so the result suits a comparison with one expected file,
  // not with a longer fixed list.
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename() != "gc_output.txt") out.push_back(e.path());
  return out;
}

class KeyChainTest : public OsFixture {
 protected:
  void SetUp() override {
    OsFixture::SetUp();
    // impl is built before SetUp runs, so references its constructor may hold are already in this
    // snapshot. The first counter tells what is alive now, the second is a running total that
    // releases do not lower.
    refs_before = env.LocalRefCount();
    made_before = env.LocalRefsCreated();
  }
  // Every reference the operations made is gone again, and they did make some.
  void ExpectReferencesReleased() {
    EXPECT_EQ(env.LocalRefCount(), refs_before);
    EXPECT_GT(env.LocalRefsCreated(), made_before);
  }
  std::string KeyFile(const std::string& root) const { return root + "/" + kService + "/" + kKey; }

  // One environment serves the whole process, so counts are compared with the snapshot and not
  // with zero.
  java::Env& env = java::Env::Instance();
  OSImplAndroid impl;
  size_t refs_before = 0;
  uint64_t made_before = 0;
};

TEST_F(KeyChainTest, SetThenGetRoundTripsExactBytes) {
  // In order: a longer value first, so the shorter one after it shows the file is replaced.
  const std::vector<std::string> values = {
      "6f1c0f0e-9a43-4c55-8d7e-3f0e5b2a9c11",
      "short",
      "\xE8\xAE\xBE\xE5\xA4\x87-\xD0\xB8\xD0\xB4-\xC3\xA9-\xF0\x9F\x98\x80",  // 设备-ид-é-😀
      std::string("two\nlines\0with nul", 18),
      "",
  };
  // The value with the NUL is built with its length, 18, because a plain literal would end after
  // "lines". The empty value comes last and must wipe those 18 bytes.
  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    impl.SetValueToKeyChain(kService, kKey, v);
    EXPECT_EQ(ReadFile(KeyFile(sdcard)), v);
    EXPECT_EQ(impl.GetValueFromKeyChain(kService, kKey), v);
  }
  EXPECT_TRUE(LogLines().empty());
  ExpectReferencesReleased();
}

// A missing key is not a failure: it reads as "", the same result as a stored empty value, and
// leaves the log empty.
TEST_F(KeyChainTest, NeverSetKeyReadsEmptyAndLogsNothing) {
  EXPECT_EQ(impl.GetValueFromKeyChain(kService, kKey), "");
  EXPECT_EQ(impl.GetValueFromKeyChain("other.service", "missing"), "");
  EXPECT_TRUE(LogLines().empty());
  EXPECT_FALSE(Exists(sdcard + "/" + kService));  // reading makes no folders
  ExpectReferencesReleased();
}

TEST_F(KeyChainTest, DeleteRemovesOnlyItsKeyAndMissingKeyIsSilent) {
  // At this point even the service folder is missing, a different situation from the repeated
  // delete below, where the folder is still there.
  impl.DelKeyFromKeyChain(kService, kKey);  // nothing there yet
  impl.SetValueToKeyChain(kService, kKey, "id");
  impl.SetValueToKeyChain(kService, "other", "kept");
  impl.DelKeyFromKeyChain(kService, kKey);
  impl.DelKeyFromKeyChain(kService, kKey);  // already gone
  EXPECT_FALSE(Exists(KeyFile(sdcard)));
  EXPECT_EQ(impl.GetValueFromKeyChain(kService, kKey), "");
  EXPECT_EQ(impl.GetValueFromKeyChain(kService, "other"), "kept");
  EXPECT_TRUE(LogLines().empty());
  ExpectReferencesReleased();
}

TEST_F(KeyChainTest, UnmountedExternalStorageKeepsKeyChainInPersistentFolder) {
  // An empty root stands for an unmounted card. The sdcard folder itself stays on disk, so a write
  // that still went there would succeed and be caught below.
  engine::Application::Instance().external_storage_root.clear();
  EXPECT_EQ(impl.GetKeyChainRoot(), persistent);
  impl.SetValueToKeyChain(kService, kKey, "device-1");
  EXPECT_EQ(ReadFile(KeyFile(persistent)), "device-1");
  EXPECT_FALSE(Exists(sdcard + "/" + kService));
  EXPECT_EQ(impl.GetValueFromKeyChain(kService, kKey), "device-1");

  // Mounting the card again hides the persistent copy: the values live on one root at a time.
  engine::Application::Instance().external_storage_root = sdcard;
  // The same impl follows the change at once, so the root has to be looked up again after each
  // mount change and not remembered from the first call.
  EXPECT_EQ(impl.GetKeyChainRoot(), sdcard);
  EXPECT_EQ(impl.GetValueFromKeyChain(kService, kKey), "");
  EXPECT_TRUE(LogLines().empty());
  ExpectReferencesReleased();
}

TEST_F(KeyChainTest, JavaFailuresAreLoggedAndReadAsMissing) {
  struct Case {
    const char* name;
    void (*arrange)(const std::string& sdcard);
    bool set;  // the operation: set, otherwise get
    // The expected text is split in two because the sdcard path, different for each temporary
    // folder, stands between the parts.
    std::string expected_line_start;
    std::string expected_in_line;
  };
  const std::string file_prefix =
      "Exception java::JavaException: java.io.FileNotFoundException: ";
  const std::vector<Case> cases = {
      {"value path is a folder",
       [](const std::string& sd) { fs::create_directories(sd + "/com.quillon.qv11/uuid"); }, true,
       "[AndroidKeyChain::SetValueToKeyChain] " + file_prefix,
       "/com.quillon.qv11/uuid (Is a directory)"},
      {"service path is a file",
       [](const std::string& sd) { WriteFile(sd + "/com.quillon.qv11", "x"); }, true,
       "[AndroidKeyChain::SetValueToKeyChain] " + file_prefix,
       "/com.quillon.qv11/uuid (Not a directory)"},
      {"read of a folder",
       [](const std::string& sd) { fs::create_directories(sd + "/com.quillon.qv11/uuid"); }, false,
       "[AndroidKeyChain::GetValueFromKeyChain] " + file_prefix,
       "/com.quillon.qv11/uuid (Is a directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty card: the first leaves a folder where the second wants a file, and
    // that file would stop the third from making its folders.
    fs::remove_all(sdcard);
    fs::create_directories(sdcard);
    // Restarting the log makes the count of one entry below belong to this case alone. The log
    // lies in the persistent folder, so clearing the card does not touch it.
    GCIO::Instance().StartFileLog();
    c.arrange(sdcard);
    if (c.set)
      impl.SetValueToKeyChain(kService, kKey, "value");
    else
      EXPECT_EQ(impl.GetValueFromKeyChain(kService, kKey), "");
    std::vector<std::string> lines = LogEntries();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(StartsWith(lines[0], c.expected_line_start)) << lines[0];
    EXPECT_NE(lines[0].find(sdcard + c.expected_in_line), std::string::npos) << lines[0];
    // Checked in each round, so a reference left behind by a failing call is reported under the
    // case that caused it.
    EXPECT_EQ(env.LocalRefCount(), refs_before);
  }
  ExpectReferencesReleased();
}

TEST_F(KeyChainTest, RootLookupFailureFallsBackToPersistentFolder) {
  // A runtime without android/os/Environment: the lookup fails, the keychain still works.
  java::Env bare(java::Env::kLanguageOnly);
  // File classes are added by hand, which leaves Environment as the missing piece: the root lookup
  // fails while reading and writing files still work.
  java::RegisterFileClasses(bare.vm());
  OSImplAndroid on_bare(bare);
  on_bare.SetValueToKeyChain(kService, kKey, "fallback");
  EXPECT_EQ(ReadFile(KeyFile(persistent)), "fallback");
  EXPECT_EQ(on_bare.GetValueFromKeyChain(kService, kKey), "fallback");
  std::vector<std::string> lines = LogEntries();
  ASSERT_EQ(lines.size(), 2u);  // one per root lookup, nothing else
  for (const std::string& line : lines)
    EXPECT_TRUE(StartsWith(line,
                           "[AndroidKeyChain::GetExternalStorageRoot] Exception java::JavaException: "
                           "java.lang.NoClassDefFoundError: android/os/Environment"))
        << line;
  // This environment is new and private to the test, so here the count can be compared with zero.
  EXPECT_EQ(bare.LocalRefCount(), 0u);
  EXPECT_GT(bare.LocalRefsCreated(), 0u);
}

TEST_F(KeyChainTest, NamesThatLeaveTheServiceFolderAreRefused) {
  // The pairs try to climb out with "..", to name the root itself with "" or ".", or to hide a
  // backslash or NUL in a name. "a/../.." steps into a, back out and then above the root. The
  // explicit lengths keep the NUL in the string, where a C path would be cut short.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"..", "escaped"},          {kService, "../escaped"}, {"a/../..", "escaped"},
      {"", "escaped"},            {".", "escaped"},         {kService, ".."},
      {kService, ""},             {kService, "a\\b"},       {kService, std::string("a\0b", 3)},
      {std::string("s\0", 2), "k"},
  };
  // This file lies beside the sdcard folder, exactly where service ".." with key "victim" would
  // lead.
  WriteFile(tmp + "/victim", "outside");
  for (const auto& [service, key] : names) {
    SCOPED_TRACE(service + " / " + key);
    GCIO::Instance().StartFileLog();
    impl.SetValueToKeyChain(service, key, "value");
    EXPECT_EQ(impl.GetValueFromKeyChain(service, key), "");
    impl.DelKeyFromKeyChain(service, key);
    std::vector<std::string> lines = LogEntries();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(StartsWith(lines[0], "[AndroidKeyChain::SetValueToKeyChain] Exception GCError: invalid keychain"));
    EXPECT_TRUE(StartsWith(lines[1], "[AndroidKeyChain::GetValueFromKeyChain] Exception GCError: invalid keychain"));
    EXPECT_TRUE(StartsWith(lines[2], "[AndroidKeyChain::DelKeyFromKeyChain] Exception GCError: invalid keychain"));
  }
  // The refused names reached neither outside files nor new ones.
  EXPECT_EQ(impl.GetValueFromKeyChain("..", "victim"), "");
  impl.DelKeyFromKeyChain("..", "victim");
  EXPECT_EQ(ReadFile(tmp + "/victim"), "outside");
  EXPECT_EQ(FilesBelow(tmp), std::vector<std::string>{tmp + "/victim"});
  // Refused before any Java call: no reference was even made.
  EXPECT_EQ(env.LocalRefsCreated(), made_before);
}

TEST_F(KeyChainTest, DamagedValueDecodesAsWellFormedText) {
  fs::create_directories(sdcard + "/" + kService);
  // Each byte that fits no UTF-8 sequence becomes one U+FFFD: FF, then C3 because "(" cannot
  // follow it, then E2 and 82 of a cut-off character. The "(" itself survives, so 7 bytes turn
  // into 15.
  WriteFile(KeyFile(sdcard), "ok\xFF\xC3(\xE2\x82");
  EXPECT_EQ(impl.GetValueFromKeyChain(kService, kKey),
            "ok\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(KeyChainTest, WrapperInitCreatesTheAndroidImplementation) {
  OSWrapper wrapper;
  EXPECT_EQ(wrapper.os_impl, nullptr);
  wrapper.Init();
  // dynamic_cast of a null pointer gives null, so this one check covers both a missing object and
  // one of another type.
  ASSERT_NE(dynamic_cast<OSImplAndroid*>(wrapper.os_impl.get()), nullptr);
  wrapper.os_impl->SetValueToKeyChain(OSWrapper::SERVICE, OSWrapper::KEY_UUID, "abc");
  EXPECT_EQ(ReadFile(sdcard + "/com.quillon.qv11/uuid"), "abc");
  EXPECT_EQ(&OSWrapper::Instance(), &OSWrapper::Instance());
  EXPECT_TRUE(LogLines().empty());
}

}  // namespace
