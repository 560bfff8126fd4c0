/*
 * Builds the surroundings for a request group test and tears them down. SetUp sends the client log
 * to a temporary folder and makes the clock virtual; a test then steps frames by hand and reads
 * back recorded deliveries, log lines and hit counts.
 */
#include "tests/http/support/GroupFixture.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCDelegate.h"
#include "platform/engine/Application.h"
#include "platform/engine/Http.h"
#include "platform/engine/Time.h"
#include "tests/support/ClientFrames.h"

namespace gctest {

void GroupFixture::SetUp() {
  dir = std::make_unique<TempDir>();
  // Set before StartFileLog so that the log file lands in this test's folder.
  engine::Application::Instance().persistent_data_path = dir->path();
  GCIO::Instance().StartFileLog();
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  GCTime::Instance().Start();
  // Runs on a server thread, hence the lock; Unhandled passes the counted request on to the test's
  // routes.
  server.server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard<std::mutex> lock(hits_mutex);
    ++hits[req.path];
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

void GroupFixture::TearDown() {
  stopping = true;
  server.Stop();
}

void GroupFixture::Frame() { RunClientFrame(); }

bool GroupFixture::RunUntil(const std::function<bool()>& pred, int max_frames) {
  return RunClientFramesUntil(pred, max_frames, 20);
}

void GroupFixture::Advance(int64_t ms) {
  // Milliseconds to nanoseconds: 5 becomes 5000000.
  engine::Time::Instance().AdvanceVirtual(ms * 1000000);
  Frame();
}

GCDelegate::ByteArrayParamDelegate GroupFixture::Record(const std::string& key) {
  return GCDelegate::ByteArrayParamDelegate::Of(
      this, [this, key](const std::shared_ptr<GCByteArray>& bytes) {
        Delivery& d = deliveries[key];
        ++d.calls;
        d.got_bytes = bytes != nullptr;
        // Without storage, body keeps the text of an earlier delivery under this key.
        if (bytes && bytes->GetBytes())
          d.body.assign(bytes->GetBytes()->begin(), bytes->GetBytes()->end());
        d.last_error = group.LastRequestError;
        d.now_id = group.NowRequestID();
      });
}

std::vector<std::string> GroupFixture::LogLines(const std::string& prefix) const {
  std::istringstream in(ReadFile(GCIO::Instance().LogFilePath()));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

int GroupFixture::HitCount(const std::string& path) {
  std::lock_guard<std::mutex> lock(hits_mutex);
  // A path never requested is inserted here and counts 0.
  return hits[path];
}

}  // namespace gctest
