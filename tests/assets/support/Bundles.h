// Test helpers: containers made by the real gcpack from fixture folders, and the engine's
// log lines captured.
#pragma once

#include <string>
#include <vector>

// Runs `gcpack bundle` on tests/assets/fixtures/NAME (or on an absolute folder) into out;
// returns gcpack's exit status and fills *output with what it printed.
int GcpackBundle(const std::string& source, const std::string& out, std::string* output = nullptr);
std::string FixtureDir(const std::string& name);

// Lines written through engine::Debug while it lives.
class EngineLog {
 public:
  EngineLog();
  ~EngineLog();
  const std::vector<std::string>& lines() const { return lines_; }
  // Lines containing text.
  int Count(const std::string& text) const;

 private:
  std::vector<std::string> lines_;
};
