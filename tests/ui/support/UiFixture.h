// Small helpers for the toolkit's tests: packages made in memory with the real writer, and
// the toolkit's log lines captured.
#pragma once

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace uitest {

// The first bytes of a PNG of that size: enough for the package reader.
std::string PngHeader(int width, int height);

// Writes and adds a package of components (name, JSON) and images (name, width, height).
bool MakePackage(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& components,
                 const std::vector<std::tuple<std::string, int, int>>& images);

// Captures the toolkit's log lines while it lives.
struct LogLines {
  LogLines();
  ~LogLines();
  std::vector<std::string> lines;
};

}  // namespace uitest
