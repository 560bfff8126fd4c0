// A temporary device for the operating-system tests: persistent, internal and external storage
// folders below a fresh temporary folder, and the client log open in the persistent folder so
// a test can read back exactly the lines it caused.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "tests/support/TempFolder.h"

class OsFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Lines logged since the log was opened, without the log's own first line.
  std::vector<std::string> LogLines() const;
  // The same without the stack frames and blank lines that follow a failure's text: one line
  // per logged entry.
  std::vector<std::string> LogEntries() const;
  static std::string ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& content);
  static bool Exists(const std::string& path);

  TempFolder folder_;
  std::string tmp;         // the temporary folder
  std::string persistent;  // tmp/persistent
  std::string sdcard;      // tmp/sdcard, the mounted external storage
};
