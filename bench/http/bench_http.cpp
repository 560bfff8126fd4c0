// A 64 MiB gzip file served on loopback, downloaded through HttpDownload with the inflate and
// the file write on the background worker, against `curl -s URL | gzip -dc > file` on the same
// file from the same server. Prints both throughputs (compressed MiB per second) and the ratio.
//
// The client runs frames back to back on the virtual clock (no frame pacing), idling on the
// network between frames while a transfer runs, so the figure is the pipeline's own: fetch,
// hand-over to the worker, inflate in 8,000-byte chunks, write, rename, deliver.
#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/net/GCHttpGroup.h"
#include "client/script/GCDelegate.h"
#include "platform/engine/Application.h"
#include "platform/engine/Http.h"
#include "platform/engine/Time.h"

namespace {

constexpr size_t kCompressedTarget = 64ull << 20;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Log-like text with random fields: compresses about as well as game data files do.
std::string MakeGzip(size_t compressed_target, size_t* plain_size) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out;
  std::string block;
  uint64_t x = 0x9e3779b97f4a7c15ull;
  *plain_size = 0;
  char line[128];
  while (out.size() < compressed_target) {
    block.clear();
    while (block.size() < (1 << 20)) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      int n = std::snprintf(line, sizeof(line), "id=%llu hp=%u pos=(%u,%u) tag=%08llx\n",
                            static_cast<unsigned long long>(x % 100000),
                            static_cast<unsigned>((x >> 20) % 1000),
                            static_cast<unsigned>((x >> 30) % 512),
                            static_cast<unsigned>((x >> 40) % 512),
                            static_cast<unsigned long long>(x >> 32));
      block.append(line, n);
    }
    *plain_size += block.size();
    zs.next_in = reinterpret_cast<Bytef*>(&block[0]);
    zs.avail_in = static_cast<uInt>(block.size());
    do {
      char buf[1 << 16];
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof(buf);
      deflate(&zs, Z_NO_FLUSH);
      out.append(buf, sizeof(buf) - zs.avail_out);
    } while (zs.avail_out == 0);
  }
  int rc;
  do {
    char buf[1 << 16];
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof(buf);
    rc = deflate(&zs, Z_FINISH);
    out.append(buf, sizeof(buf) - zs.avail_out);
  } while (rc != Z_STREAM_END);
  deflateEnd(&zs);
  return out;
}

bool SameFiles(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (true) {
    fa.read(ba.data(), ba.size());
    fb.read(bb.data(), bb.size());
    if (fa.gcount() != fb.gcount()) return false;
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    if (fa.gcount() == 0) return true;
  }
}

// One download through the request group; seconds, or a negative value on failure.
// paced: real-time frames at 60 per second, as the client runs on a device.
double ClientRun(const std::string& host_port, const std::string& path, bool paced = false) {
  GCHttpGroup& group = GCHttpGroup::Instance();
  bool delivered = false, stored = false;
  auto r = group.HttpDownload(host_port, "/big.gz", path, "", false, true, true, false);
  r->SetAfterResponse(GCDelegate::ByteArrayParamDelegate::Of(
      &delivered, [&](const std::shared_ptr<GCByteArray>& bytes) {
        delivered = true;
        stored = bytes != nullptr;
      }));
  auto& time = engine::Time::Instance();
  double start = Now();
  while (!delivered && Now() - start < 120) {
    time.BeginFrame();
    GCTime::Instance().Update();
    time.EndFrame();
    if (paced) continue;
    if (engine::Http::Instance().Running() > 0)
      engine::Http::Instance().Wait(1);
    else
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  double seconds = Now() - start;
  return delivered && stored ? seconds : -1;
}

double ReferenceRun(const std::string& url, const std::string& path) {
  std::string cmd = "curl -s '" + url + "' | gzip -dc > '" + path + "'";
  double start = Now();
  int rc = std::system(cmd.c_str());
  double seconds = Now() - start;
  return rc == 0 ? seconds : -1;
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "gcbench-http").string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  engine::Application::Instance().persistent_data_path = dir;
  GCIO::Instance().StartFileLog();
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  GCTime::Instance().Start();

  size_t plain_size = 0;
  std::string gz = MakeGzip(kCompressedTarget, &plain_size);
  double mib = gz.size() / double(1 << 20);
  std::printf("source: %.1f MiB gzip, %.1f MiB inflated\n", mib, plain_size / double(1 << 20));

  httplib::Server server;
  server.Get("/big.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(gz.size(), "application/octet-stream",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               sink.write(gz.data() + offset, std::min<size_t>(length, 1 << 20));
                               return true;
                             });
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::string host_port = "127.0.0.1:" + std::to_string(port);

  const int kRounds = 3;
  double best_client = 1e9, best_ref = 1e9;
  bool ok = true;
  for (int i = 0; i < kRounds && ok; ++i) {
    double c = ClientRun(host_port, dir + "/client.out");
    double r = ReferenceRun("http://" + host_port + "/big.gz", dir + "/reference.out");
    if (c < 0 || r < 0) {
      std::printf("round %d failed (client %.3f s, reference %.3f s)\n", i, c, r);
      ok = false;
      break;
    }
    std::printf("round %d: client %.3f s, reference %.3f s\n", i, c, r);
    best_client = std::min(best_client, c);
    best_ref = std::min(best_ref, r);
  }
  // For information: the same download with frames paced in real time.
  double paced = -1;
  if (ok) {
    engine::Time::Instance().Configure(engine::ClockMode::RealTime, 60);
    paced = ClientRun(host_port, dir + "/paced.out", true);
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  }
  bool same = ok && std::filesystem::file_size(dir + "/client.out") == plain_size &&
              SameFiles(dir + "/client.out", dir + "/reference.out");
  server.stop();
  serving.join();
  std::filesystem::remove_all(dir);
  if (!ok || !same) {
    std::printf("FAILED: %s\n", ok ? "outputs differ" : "a run failed");
    return 1;
  }
  double client_rate = mib / best_client, ref_rate = mib / best_ref;
  std::printf("HttpDownload (gzip, worker write): %.1f MiB/s\n", client_rate);
  std::printf("curl | gzip -dc (reference):       %.1f MiB/s\n", ref_rate);
  std::printf("ratio: %.2fx\n", client_rate / ref_rate);
  std::printf("result: http_download %.3f\n", client_rate / ref_rate);
  if (paced > 0)
    std::printf("HttpDownload with frames paced at 60/s: %.1f MiB/s (for information)\n",
                mib / paced);
  return 0;
}
