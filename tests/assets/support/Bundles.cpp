/*
 * Runs gcpack through a shell, keeping its printed text and exit status, and hooks engine::Debug's
 * sink so that a test can count log lines.
 */
#include "tests/assets/support/Bundles.h"

#include <sys/wait.h>

#include <cstdio>

#include "platform/engine/Debug.h"

std::string FixtureDir(const std::string& name) {
  return std::string(GC_SOURCE_DIR) + "/tests/assets/fixtures/" + name;
}

int GcpackBundle(const std::string& source, const std::string& out, std::string* output) {
  // An empty source is passed on as it is, not turned into the fixtures folder.
  std::string src = source.empty() || source[0] == '/' ? source : FixtureDir(source);
  std::string cmd = std::string("'") + GC_GCPACK + "' bundle '" + src + "' '" + out + "' 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = ::pclose(p);
  if (output) *output = text;
  // -1 means the command did not exit by itself, for example killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

EngineLog::EngineLog() {
  // The sink holds this, so the destructor must unhook it before lines_ goes away.
  engine::Debug::SetSink([this](const std::string& line) { lines_.push_back(line); });
}

EngineLog::~EngineLog() { engine::Debug::SetSink(nullptr); }

int EngineLog::Count(const std::string& text) const {
  int n = 0;
  for (const auto& l : lines_) n += l.find(text) != std::string::npos ? 1 : 0;
  return n;
}
