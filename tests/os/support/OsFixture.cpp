/*
 * Prepares the temporary device and reads its log back. SetUp makes the folders and hands their
 * paths to the process-wide Application before it opens the log, since the log is expected in the
 * persistent folder.
 */
#include "tests/os/support/OsFixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/core/GCIO.h"
#include "platform/engine/Application.h"

namespace fs = std::filesystem;

void OsFixture::SetUp() {
  tmp = folder_.path();
  persistent = tmp + "/persistent";
  sdcard = tmp + "/sdcard";
  fs::create_directories(persistent);
  fs::create_directories(sdcard);
  engine::Application& app = engine::Application::Instance();
  app.persistent_data_path = persistent;
  app.external_storage_root = sdcard;
  app.internal_files_path.clear();
  app.locale.clear();
  GCIO::Instance().StartFileLog();
  ASSERT_TRUE(GCIO::Instance().IsFileLogOpen());
}

void OsFixture::TearDown() {
  GCIO::Instance().Stop();
}

std::vector<std::string> OsFixture::LogLines() const {
  std::istringstream in(ReadFile(persistent + "/gc_output.txt"));
  std::vector<std::string> lines;
  std::string line;
  std::getline(in, line);  // "void* :N", N the pointer size
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> OsFixture::LogEntries() const {
  std::vector<std::string> entries;
  // Stack frames are recognised by their first five characters, "  at ", so an entry's own text
  // must not begin that way.
  for (const std::string& line : LogLines())
    if (!line.empty() && line.compare(0, 5, "  at ") != 0) entries.push_back(line);
  return entries;
}

// A missing file reads as "", just like an empty one; use Exists to tell them apart.
std::string OsFixture::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void OsFixture::WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// lstat looks at a link itself, so a dangling link counts as existing.
bool OsFixture::Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}
