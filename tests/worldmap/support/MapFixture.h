// A world-map test: the log open in a fresh temporary folder (the persistent folder), the
// virtual clock, and helpers to read what the map wrote to the log.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // The log file's text so far.
  std::string Log() const;
  // Occurrences of needle in the log.
  int LogCount(const std::string& needle) const;

  TempFolder tmp;
};
