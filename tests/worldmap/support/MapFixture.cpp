#include "tests/worldmap/support/MapFixture.h"

#include "client/core/GCIO.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"

void MapTest::SetUp() {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  engine::Application::Instance().persistent_data_path = tmp.path();
  GCIO::Instance().StartFileLog();
}

std::string MapTest::Log() const { return ReadWholeFile(tmp / "gc_output.txt"); }

int MapTest::LogCount(const std::string& needle) const {
  const std::string text = Log();
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}
