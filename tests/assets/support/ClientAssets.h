// A client for the asset tests: the log in a temporary persistent folder, the clock's
// per-frame list run by a component each engine frame, the game logic "sample", and the
// sample game's bundles made by gcpack into the folders GCPrefab reads.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempFolder.h"

class ClientAssetsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes bundles/FOLDER into public/FILE or private/FILE of the temporary folder.
  void Bundle(const std::string& folder, const std::string& file);
  // Every sample bundle, as the build lays them out.
  void AllBundles();
  std::string Public(const std::string& f) const { return tmp / ("public/" + f); }
  std::string Private(const std::string& f) const { return tmp / ("private/" + f); }

  static void Frames(int n);
  std::string Log() const;
  // Lines of the client log that contain text.
  int LogCount(const std::string& text) const;
  int GeExcCount() const { return LogCount("GE_EXC"); }

  TempFolder tmp;
};
