// Shared helpers of the byte array, packing and batch call tests: a temporary folder that is
// also the persistent folder (so the client log lands there), and the embedded interpreter.
#pragma once

#include <Python.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "tests/support/TempFolder.h"

// A fresh folder under the system's temporary folder, removed afterwards. The client log is
// opened in it, so LogText shows every line the code under test wrote.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return folder_.File(name); }
  std::string LogText() const;
  static std::vector<uint8_t> ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
  static bool FileExists(const std::string& path);

  TempFolder folder_;
};

// Starts the embedded interpreter once per process (each test case runs in its own).
void EnsurePython();

// Runs Python source in __main__ and returns the value of the expression `result`
// (a new reference); fails the test on a Python error.
PyObject* RunPython(const std::string& source);

// Hex text of bytes: "96 02 00".
std::string Hex(const uint8_t* data, size_t n);
std::vector<uint8_t> FromHex(const std::string& hex);
