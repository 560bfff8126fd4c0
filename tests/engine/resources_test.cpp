/*
 * Checks that resource names and package paths are turned into files below a set folder and that
 * names leading out of it are refused. The resource tests build a small tree in a temporary
 * folder, point Application at it and collect the debug output, so they can tell a missing name,
 * which logs nothing, from a refused one, which logs a line. The package test sets its own folder
 * and calls Init before reading.
 */
#include "platform/engine/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"
#include "platform/engine/PackageFiles.h"
#include "tests/support/TempFolder.h"

namespace engine {
namespace {

class ResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.path();
    Application::Instance().resources_path = root_ + "/res";
    ::mkdir((root_ + "/res").c_str(), 0755);
    ::mkdir((root_ + "/res/sub").c_str(), 0755);
    ::mkdir((root_ + "/res/folder.txt").c_str(), 0755);  // a folder is no resource
    Write("res/client_update_info.txt", "line1\r\nline2\n");
    // The length is given because the data holds zero bytes; a plain literal would stop at the
    // first and be empty.
    Write("res/py4a.bytes", std::string("\0\x01\xff\0", 4));
    Write("res/both.txt", "text");
    Write("res/both.bytes", "bytes");
    Write("res/sub/audio_config.json", "{}");
    Write("res/pack", "2018101809");
    Write("secret.txt", "outside");
    Debug::SetSink([this](const std::string& s) { log_.push_back(s); });
  }
  // The sink captures this, so it is taken out before the fixture and its log_ are gone.
  void TearDown() override { Debug::SetSink(nullptr); }
  void Write(const std::string& rel, const std::string& data) {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << data;
  }
  TempFolder folder_;
  std::string root_;
  std::vector<std::string> log_;
};

TEST_F(ResourcesTest, NamesMapToFilesWithoutExtension) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
  } cases[] = {
      {"client_update_info", std::string("line1\r\nline2\n")},
      {"py4a", std::string("\0\x01\xff\0", 4)},
      {"both", std::string("text")},  // .txt comes before .bytes
      {"sub/audio_config", std::string("{}")},
      {"pack", std::string("2018101809")},
      {"missing", std::nullopt},
      {"folder", std::nullopt},
      {"sub", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, Resources::LoadText(c.name));
    EXPECT_EQ(c.text.has_value(), Resources::Exists(c.name));
  }
  auto bytes = Resources::LoadBytes("py4a");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ((std::vector<uint8_t>{0, 1, 255, 0}), *bytes);
  EXPECT_FALSE(Resources::LoadBytes("missing").has_value());
  // The caller's list of extensions replaces the usual order, so .bytes is found although both.txt
  // exists.
  EXPECT_EQ(root_ + "/res/both.bytes", Resources::FindFile("both", {".bytes"}).value_or(""));
  EXPECT_TRUE(log_.empty());
}

TEST_F(ResourcesTest, NamesThatLeaveTheFolderAreRefused) {
  for (const char* name : {"../secret", "sub/../../secret", "/etc/passwd", "", "..\\secret"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Resources::LoadText(name).has_value());
  }
  // One line for each of the five names.
  EXPECT_EQ(5u, log_.size());
  EXPECT_NE(std::string::npos, log_[0].find("GE_EXC [Resources] refused resource name \"../secret\""));
}

}  // namespace
}  // namespace engine

TEST(PackageFilesTest, ReadsFilesBelowThePackageFolderOnly) {
  TempFolder folder;
  const std::string& root = folder.path();
  std::string package = root + "/package";
  ::mkdir(package.c_str(), 0755);
  std::ofstream(package + "/a.bytes") << "abc";
  // This file does exist, so ../secret.bytes fails because of its path and not for want of a file.
  std::ofstream(root + "/secret.bytes") << "outside";
  engine::Application::Instance().package_asset_path = package;
  engine::PackageFiles::Init();
  auto a = engine::PackageFiles::Read("a.bytes");
  ASSERT_TRUE(a);
  EXPECT_EQ(std::string(a->begin(), a->end()), "abc");
  EXPECT_FALSE(engine::PackageFiles::Read("missing.bytes"));
  for (const char* bad : {"../secret.bytes", "/etc/hostname", "x/../../secret.bytes", "", "a\\b"})
    EXPECT_FALSE(engine::PackageFiles::Read(bad)) << bad;
  std::system(("rm -rf " + root).c_str());
}
