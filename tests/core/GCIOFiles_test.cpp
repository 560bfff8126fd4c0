/*
 * Checks the GCIO helpers that build paths under the persistent folder, probe a folder for writing
 * and find the root above the working directory. The fixture creates a persistent folder inside a
 * temporary one and stores its path in the Application singleton. GCIO looks that path up when a
 * helper is called, so a test can redirect it halfway through. The disk is inspected after the
 * calls, since what a helper must not create matters as much as what it returns.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "platform/engine/Application.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The log's first line names this machine's pointer size.
const std::string kFirstLine = "void* :" + std::to_string(sizeof(void*));

class GCIOFiles : public ::testing::Test {
 protected:
  // The path is process-wide state, so it is set again for each test and no value from an earlier
  // one is used.
  void SetUp() override {
    persistent = tmp / "persistent";
    fs::create_directory(persistent);
    engine::Application::Instance().persistent_data_path = persistent;
  }
  TempFolder tmp;
  std::string persistent;
  GCIO io;
};

// Counts folders as well as files, at every depth.
size_t CountEntries(const std::string& folder) {
  size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) ++n;
  return n;
}

}  // namespace

TEST_F(GCIOFiles, ExistFolderFilePathCreatesTheFoldersOnTheWayOnly) {
  EXPECT_EQ(io.GetExistFolderFilePath("play_cg.json"), persistent + "/play_cg.json");
  EXPECT_EQ(CountEntries(persistent), 0u);

  EXPECT_EQ(io.GetExistFolderFilePath("a/b/c.txt"), persistent + "/a/b/c.txt");
  EXPECT_TRUE(IsFolder(persistent + "/a/b"));
  EXPECT_FALSE(Exists(persistent + "/a/b/c.txt"));
  WriteWholeFile(persistent + "/a/b/keep", "k");
  // Repeating the call with the folders in place must neither fail nor disturb what they hold.
  EXPECT_EQ(io.GetExistFolderFilePath("a/b/c.txt"), persistent + "/a/b/c.txt");
  EXPECT_EQ(CountEntries(persistent), 3u);  // a, a/b, a/b/keep
  EXPECT_EQ(ReadWholeFile(persistent + "/a/b/keep"), "k");
}

TEST_F(GCIOFiles, FolderPathsRaiseFileSystemErrors) {
  WriteWholeFile(persistent + "/taken", "a file where a folder should be");
  EXPECT_THROW(io.GetExistFolderFilePath("taken/x.txt"), GCError);
  EXPECT_THROW(io.GetPresistenceFolderPath("taken"), GCError);
  engine::Application::Instance().persistent_data_path = tmp / "missing";
  // The persistent folder itself is missing, and it is not created on the way to "a"; the call
  // fails instead.
  EXPECT_THROW(io.GetExistFolderFilePath("a/x.txt"), GCError);
  EXPECT_EQ(io.GetExistFolderFilePath("x.txt"), tmp / "missing/x.txt");  // nothing to create
}

TEST_F(GCIOFiles, PresistenceFolderPathExistsAfterwards) {
  EXPECT_EQ(io.GetPresistenceFolderPath("pycode"), persistent + "/pycode");
  EXPECT_TRUE(IsFolder(persistent + "/pycode"));
  EXPECT_EQ(io.GetPresistenceFolderPath("pycode"), persistent + "/pycode");
}

TEST_F(GCIOFiles, TestFolderCanWrite) {
  // Probing a missing folder answers false and must not create it.
  EXPECT_FALSE(io.TestFolderCanWrite(persistent + "/nope"));
  EXPECT_FALSE(Exists(persistent + "/nope"));

  EXPECT_TRUE(io.TestFolderCanWrite(persistent));
  // The probe works by writing a single zero byte to test.txt, and the file stays behind.
  EXPECT_EQ(ReadWholeFile(persistent + "/test.txt"), std::string(1, '\0'));
  EXPECT_TRUE(io.TestFolderCanWrite(persistent));  // replaces its own test file

  // A folder in the way of the test file makes the write fail even for a privileged user.
  std::string blocked = persistent + "/blocked";
  fs::create_directories(blocked + "/test.txt");
  engine::Application::Instance().persistent_data_path = persistent;
  io.StartFileLog();
  EXPECT_FALSE(io.TestFolderCanWrite(blocked));
  io.SetDevelopBuildCheck([] { return false; });
  EXPECT_FALSE(io.TestFolderCanWrite(blocked));
  // Both earlier failures must be absent here: the one before a build check was set and the one
  // where the check answered false.
  std::string before = ReadWholeFile(io.LogFilePath());
  EXPECT_EQ(before, kFirstLine + "\n");  // only a development build logs the failure
  io.SetDevelopBuildCheck([] { return true; });
  EXPECT_FALSE(io.TestFolderCanWrite(blocked));
  std::string log = ReadWholeFile(io.LogFilePath());
  EXPECT_NE(log.find("GCError: cannot create " + blocked + "/test.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("  at "), std::string::npos) << log;  // the full text, with its stack
  io.Stop();
}

TEST_F(GCIOFiles, RootFolderPathOnWindows) {
  // The working directory belongs to the whole process, so it is saved here and put back at the
  // end for later tests.
  std::string old = fs::current_path();
  fs::create_directories(tmp / "work/Develop/Client/Build");
  fs::current_path(tmp / "work/Develop/Client/Build");
  std::string cwd = fs::current_path();  // the temp folder may itself be a link
  // The root is whatever precedes "/Develop" in the working directory, here the work folder, three
  // levels up.
  EXPECT_EQ(io.GetRootFolderPathOnWindows(), cwd.substr(0, cwd.find("/Develop")));
  fs::current_path(tmp.path());
  try {
    io.GetRootFolderPathOnWindows();
    ADD_FAILURE() << "no error";
  } catch (const GCError& e) {
    EXPECT_STREQ(e.what(), "不能找到根目录");
  }
  fs::current_path(old);
}
