// A world-map test: the log open in a fresh temporary folder (the persistent folder), the
// virtual clock, and helpers to read what the map wrote to the log.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace engine {
class GameObject;
}

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // The log file's text so far.
  std::string Log() const;
  // Occurrences of needle in the log.
  int LogCount(const std::string& needle) const;
  // A template the map can load by path, standing at height y, and the string id of its
  // path. The map's template loader serves exactly these.
  int32_t Template(const std::string& path, float y = 0);
  // The string id of a path no template is found for.
  int32_t MissingTemplate(const std::string& path);

  TempFolder tmp;
  std::map<std::string, std::shared_ptr<engine::GameObject>> templates;
};
