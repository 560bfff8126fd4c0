/*
 * Gives a map test a virtual clock, a log in its own folder and a table of templates by path. The
 * persistent folder is set before the log starts, because Log reads the file from there. The
 * installed loader looks paths up in the table on each call, so templates added after SetUp are
 * found as well.
 */
#include "tests/worldmap/support/MapFixture.h"

#include "client/config/GCHelp.h"
#include "client/core/GCIO.h"
#include "client/worldmap/TemplateSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"

void MapTest::SetUp() {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  engine::Application::Instance().persistent_data_path = tmp.path();
  GCIO::Instance().StartFileLog();
  // String id 0 means "no template" to the terrain tables, as in a game's string table.
  GCHelp::Instance().RegisterStringId("");
  worldmap::SetTemplateLoader([this](const std::string& path) -> std::shared_ptr<engine::GameObject> {
    auto it = templates.find(path);
    return it == templates.end() ? nullptr : it->second;
  });
}

int32_t MapTest::Template(const std::string& path, float y) {
  auto t = engine::GameObject::CreateTemplate(path);
  t->transform().SetPosition({0, y, 0});
  templates[path] = t;
  return GCHelp::Instance().RegisterStringId(path);
}

int32_t MapTest::MissingTemplate(const std::string& path) { return GCHelp::Instance().RegisterStringId(path); }

std::string MapTest::Log() const { return ReadWholeFile(tmp / "gc_output.txt"); }

int MapTest::LogCount(const std::string& needle) const {
  const std::string text = Log();
  int n = 0;
  // The search goes on behind the whole match, so overlapping hits count once: "aa" is found once
  // in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}
