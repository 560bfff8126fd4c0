/*
 * Keeps the log lines that contain "Map: ", cut to start at its first occurrence; other lines are
 * dropped.
 */
#include "tests/worldmap/support/MapLines.h"

#include <sstream>

std::vector<std::string> MapLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("Map: ");
    if (at != std::string::npos) lines.push_back(line.substr(at));
  }
  return lines;
}
