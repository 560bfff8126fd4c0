/*
 * Builds the folder tree of a pretend device, points the process-wide application object at it and
 * opens the client log there. Tests then write resources, run the code and read the log file back
 * through two filters, one of which also drops stack frames. Every path derives from the temporary
 * folder set up first.
 */
#include "tests/config/support/ConfigFixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "client/core/GCIO.h"
#include "platform/engine/Application.h"

namespace fs = std::filesystem;

void ConfigFixture::SetUp() {
  tmp = folder_.path();
  persistent = tmp + "/persistent";
  resources = tmp + "/resources";
  package = tmp + "/package";
  for (const std::string& dir : {persistent, resources, package}) fs::create_directories(dir);
  engine::Application& app = engine::Application::Instance();
  app.persistent_data_path = persistent;
  app.resources_path = resources;
  app.package_asset_path = package;
  app.locale.clear();
  // Opened only after the persistent path is set, because LogLines reads the log from that folder.
  GCIO::Instance().StartFileLog();
  ASSERT_TRUE(GCIO::Instance().IsFileLogOpen());
}

void ConfigFixture::TearDown() {
  GCIO::Instance().Stop();
}

void ConfigFixture::WriteResource(const std::string& file_name, const std::string& content) const {
  WriteFile(resources + "/" + file_name, content);
}

void ConfigFixture::RemoveResource(const std::string& file_name) const {
  // The error code overload keeps a resource that is already absent from throwing.
  std::error_code ec;
  fs::remove(resources + "/" + file_name, ec);
}

std::vector<std::string> ConfigFixture::LogLines() const {
  std::istringstream in(ReadFile(persistent + "/gc_output.txt"));
  std::vector<std::string> lines;
  std::string line;
  std::getline(in, line);  // "void* :N", N the pointer size
  // The warning filter's date line after each captured failure line is not the config's.
  static const std::regex warn_date(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  while (std::getline(in, line))
    if (!std::regex_match(line, warn_date)) lines.push_back(line);
  return lines;
}

std::vector<std::string> ConfigFixture::LogEntries() const {
  std::vector<std::string> entries;
  for (const std::string& line : LogLines())
    if (!line.empty() && line.compare(0, 5, "  at ") != 0) entries.push_back(line);
  return entries;
}

// A file that cannot be opened reads as empty, so use Exists to tell a missing file from an empty
// one.
std::string ConfigFixture::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void ConfigFixture::WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool ConfigFixture::Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}
