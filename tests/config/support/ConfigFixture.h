// A temporary device for the configuration tests: a persistent folder, a resources folder and
// a package asset folder below a fresh temporary folder, with the client log open in the
// persistent folder so that a test can read back exactly the lines it caused.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "tests/support/TempFolder.h"

class ConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a built-in resource file (name as given, extension included).
  void WriteResource(const std::string& file_name, const std::string& content) const;
  void RemoveResource(const std::string& file_name) const;
  // Lines logged since the log was opened, without the log's own first line.
  std::vector<std::string> LogLines() const;
  // The same with the stack frames and blank lines after a failure's text left out.
  std::vector<std::string> LogEntries() const;

  static std::string ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& content);
  static bool Exists(const std::string& path);

  TempFolder folder_;
  std::string tmp;         // the temporary folder
  std::string persistent;  // tmp/persistent
  std::string resources;   // tmp/resources
  std::string package;     // tmp/package
};
