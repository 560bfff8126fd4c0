// A client sandbox for script host tests: persistent and internal folders in a fresh
// temporary folder, the built resources (the real Python home archive), the log open, the
// virtual clock, and the sample game scripts copied into the script package folder.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include "tests/support/TempFolder.h"

namespace script_test {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return root_.path(); }
  std::string persistent() const { return root_ / "persist"; }
  std::string internal() const { return root_ / "internal"; }
  // Copies game/ into the script package folder (made if missing).
  void CopyGameScripts() const;
  // Writes a file below the script package folder.
  void WriteScript(const std::string& relative_path, const std::string& text) const;

  static std::string ReadFile(const std::string& path);
  std::string LogText() const;
  // Occurrences of needle in the log.
  int LogCount(const std::string& needle) const;

 private:
  TempFolder root_;
};

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs Python statements in __main__ under the lock; false (and the traceback in the
  // test output) when they raise.
  bool Run(const std::string& statements);
  // The int value of a __main__ global.
  long Global(const std::string& name);

  Sandbox* box = nullptr;
};

// Advances the client one frame on the virtual clock.
void Frame(int count = 1);

}  // namespace script_test
