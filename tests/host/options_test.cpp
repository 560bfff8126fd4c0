/*
 * Command lines are parsed into a HostOptions record, and the folders it names are then checked
 * and created on disk. Parsing judges only the text: plain names such as "d" are accepted whether
 * or not they exist. PrepareHostFolders comes second and works on the filled record. Both report
 * failure by returning false and filling an error text, which for folders names the option at
 * fault.
 */
#include "host/Options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>
#include "tests/support/TempFolder.h"

namespace {

// Puts a program name in front, as the parser expects real arguments to start at index 1. Unlike
// main's argv, this list has no null pointer at its end, so the parser must go by the count.
bool Parse(std::vector<const char*> args, HostOptions* o, std::string* error) {
  args.insert(args.begin(), "gcclient");
  return ParseHostOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(HostOptions, ParsesEveryOption) {
  HostOptions o;
  std::string error;
  // Values are given both as a separate word and, for --external, after an equals sign, so both
  // forms are covered.
  ASSERT_TRUE(Parse({"--data", "d", "--internal", "i", "--external=e", "--resources", "r",
                     "--package", "p", "--frames", "120", "--seconds", "2.5", "--fps", "30",
                     "--virtual-clock", "--screen", "800x600", "--locale", "zh-CN", "--input",
                     "in.txt", "--script", "s.py"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.data_dir, "d");
  EXPECT_EQ(o.internal_dir, "i");
  EXPECT_EQ(o.external_dir, "e");
  EXPECT_EQ(o.resources_dir, "r");
  EXPECT_EQ(o.package_dir, "p");
  EXPECT_EQ(o.frames, 120);
  EXPECT_DOUBLE_EQ(o.seconds, 2.5);
  EXPECT_DOUBLE_EQ(o.fps, 30);
  EXPECT_TRUE(o.virtual_clock);
  EXPECT_EQ(o.screen_width, 800);
  EXPECT_EQ(o.screen_height, 600);
  EXPECT_EQ(o.locale, "zh-CN");
  EXPECT_EQ(o.input_file, "in.txt");
  EXPECT_EQ(o.script_file, "s.py");
}

TEST(HostOptions, PictureOptions) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--snapshot", "shots", "--snapshot-every", "30", "--snapshot-at", "1,60,7",
                     "--dump-scene", "scene.json", "--window", "--audio"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.snapshot_dir, "shots");
  EXPECT_EQ(o.snapshot_every, 30);
  // The frames stay in the order given: 1,60,7 is not sorted.
  EXPECT_EQ(o.snapshot_at, (std::vector<long>{1, 60, 7}));
  EXPECT_EQ(o.dump_scene_file, "scene.json");
  EXPECT_TRUE(o.window);
  EXPECT_TRUE(o.audio);
}

TEST(HostOptions, Defaults) {
  HostOptions o;
  std::string error;
  // An empty list still passes the program name, so the parser sees a count of one.
  ASSERT_TRUE(Parse({}, &o, &error));
  EXPECT_EQ(o.data_dir, "./gcdata");
  EXPECT_DOUBLE_EQ(o.fps, 60);
  EXPECT_EQ(o.screen_width, 1334);
  EXPECT_EQ(o.screen_height, 750);
  EXPECT_FALSE(o.virtual_clock);
  EXPECT_FALSE(o.audio);
  EXPECT_TRUE(o.external_dir.empty());
}

TEST(HostOptions, RefusesBadValuesWithOneLine) {
  // Besides plain bad numbers, the table holds a screen with zero width, locales with the wrong
  // separator or the wrong case, and options whose value is left out or empty. It also has lists
  // with a zero, a word or a trailing comma, and snapshot timings given without --snapshot.
  const std::vector<std::vector<const char*>> bad = {
      {"--frames", "0"},      {"--frames", "ten"}, {"--seconds", "-1"}, {"--fps", "0"},
      {"--fps", "x"},         {"--screen", "800"}, {"--screen", "0x5"}, {"--locale", "zh_CN"},
      {"--locale", "ZH-cn"},  {"--data"},          {"--data="},         {"--bogus"},
      {"--snapshot", "s", "--snapshot-every", "0"},  {"--snapshot", "s", "--snapshot-at", "3,x"},
      {"--snapshot", "s", "--snapshot-at", "0"},     {"--snapshot", "s", "--snapshot-at", "4,"},
      {"--snapshot-every", "5"},                     {"--snapshot-at", "5"},
  };
  for (const auto& args : bad) {
    // Fresh objects for each case, so a message left by the case before cannot satisfy the checks.
    HostOptions o;
    std::string error;
    EXPECT_FALSE(Parse(args, &o, &error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

class HostFolders : public ::testing::Test {
 protected:
  TempFolder folder_;
  // Reads folder_, which is therefore declared above it: members are initialised in the order of
  // declaration.
  std::string root_ = folder_.path();
};

TEST_F(HostFolders, CreatesTheDataFolderOnlyWhenEverythingIsUsable) {
  HostOptions o;
  o.data_dir = root_ + "/data";
  // The data folder alone would be fine. The missing external folder must stop the call before
  // anything is created.
  o.external_dir = root_ + "/missing-external";
  std::string error;
  EXPECT_FALSE(PrepareHostFolders(&o, &error));
  EXPECT_NE(error.find("--external"), std::string::npos) << error;
  struct stat st;
  EXPECT_NE(::stat(o.data_dir.c_str(), &st), 0) << "nothing may be half-created";

  // Only the external folder changes, so the same record now passes and the data folder appears.
  o.external_dir = root_;
  ASSERT_TRUE(PrepareHostFolders(&o, &error)) << error;
  EXPECT_EQ(::stat(o.data_dir.c_str(), &st), 0);
}

TEST_F(HostFolders, PicturesAndTheSceneDumpMayGoIntoANewDataFolder) {
  // "--data /tmp/try --snapshot /tmp/try/shots --dump-scene /tmp/try/scene.json" on a fresh
  // machine: the data folder is made first, then the pictures' folder inside it.
  HostOptions o;
  // The slash at the end is deliberate: "/try/" must still be recognised as the parent of
  // "/try/shots".
  o.data_dir = root_ + "/try/";
  o.snapshot_dir = root_ + "/try/shots";
  o.dump_scene_file = root_ + "/try/scene.json";
  // The sound file's folder is the pictures' folder, which does not exist yet either when the call
  // begins.
  o.audio_out = root_ + "/try/shots/mix.wav";
  std::string error;
  ASSERT_TRUE(PrepareHostFolders(&o, &error)) << error;
  struct stat st;
  EXPECT_EQ(::stat((root_ + "/try/shots").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // A folder two levels down in nothing is still refused, and nothing is made.
  HostOptions deep;
  deep.data_dir = root_ + "/fresh";
  // Making "fresh" would still leave "a" missing, so the pictures' folder has no parent to be made
  // in. This has to be found out before "fresh" is created.
  deep.snapshot_dir = root_ + "/fresh/a/shots";
  EXPECT_FALSE(PrepareHostFolders(&deep, &error));
  EXPECT_NE(error.find("--snapshot"), std::string::npos) << error;
  EXPECT_NE(::stat((root_ + "/fresh").c_str(), &st), 0) << "nothing may be half-created";
}

TEST_F(HostFolders, RefusesUnusableDataFolders) {
  std::string file = root_ + "/plain-file";
  std::system(("touch " + file).c_str());
  // The first path exists but is a regular file, the second lacks its parent folder, and both are
  // blamed on --data.
  for (const std::string& data : {file, root_ + "/no/such/parent"}) {
    HostOptions o;
    o.data_dir = data;
    std::string error;
    EXPECT_FALSE(PrepareHostFolders(&o, &error)) << data;
    EXPECT_NE(error.find("--data"), std::string::npos) << error;
  }
}

}  // namespace
