// The request group against a real server on loopback, driven by real client frames.
#include "client/net/GCHttpGroup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "client/config/GCHelp.h"
#include "client/config/GCHiddenRule.h"
#include "client/core/GCASync.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/net/MetadataTrailer.h"
#include "client/script/GCDelegate.h"
#include "platform/engine/Application.h"
#include "platform/engine/Http.h"
#include "platform/engine/Time.h"
#include "tests/http/support/GroupFixture.h"

namespace {

using gctest::FileExists;
using gctest::Gzip;
using gctest::ReadFile;

// Text that compresses like real data and is large enough to need many inflate chunks.
std::string SampleText(size_t size) {
  std::string out;
  uint32_t x = 12345;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    out += "line " + std::to_string(x % 1000) + " of the sample file\n";
  }
  out.resize(size);
  return out;
}

class GroupTest : public gctest::GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    auto& s = server.server;
    s.Get("/page", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("page " + req.get_param_value("n"), "text/plain");
    });
    s.Get("/fail", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.Get("/missing-page", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    s.Get("/gz", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(gz_body, "application/octet-stream");
    });
    // Down while network_down is set, like the ping file.
    s.Get("/data", [this](const httplib::Request&, httplib::Response& res) {
      if (network_down) res.status = 503;
      else res.set_content("data", "text/plain");
    });
    s.Get("/ping.txt", [this](const httplib::Request&, httplib::Response& res) {
      if (network_down) res.status = 503;
      else res.set_content("ok", "text/plain");
    });
    // Holds each request until released; counts how many are held at once.
    s.Get("/gated", [this](const httplib::Request&, httplib::Response& res) {
      int now = ++held;
      int seen = max_held.load();
      while (now > seen && !max_held.compare_exchange_weak(seen, now)) {
      }
      while (released <= 0 && !stopping) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --released;
      --held;
      res.set_content("gated", "text/plain");
    });
    // 2000 bytes announced, the second half held until release_half.
    s.Get("/half", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(2000, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 while (offset >= 1000 && !release_half && !stopping)
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                 std::string part(1000, 'h');
                                 sink.write(part.data(), part.size());
                                 return !stopping.load();
                               });
    });
    // Announces 4000 bytes and sends 100.
    s.Get("/short", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(4000, "application/octet-stream",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 sink.write(std::string(100, 's').data(), 100);
                                 return true;
                               });
    });
    // No length announced, and no end.
    s.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [this](size_t, httplib::DataSink& sink) {
                                         std::string part(16384, 'e');
                                         sink.write(part.data(), part.size());
                                         return !stopping.load();
                                       });
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(200000, 'b'), "application/octet-stream");
    });
    // 2000 bytes announced; the first attempt breaks off after 1000 once release_half is
    // set, every later one sends them all.
    s.Get("/flaky", [this](const httplib::Request&, httplib::Response& res) {
      bool first = ++flaky_hits == 1;
      res.set_content_provider(2000, "application/octet-stream",
                               [this, first](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (first && offset >= 1000) {
                                   while (!release_half && !stopping)
                                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   return false;
                                 }
                                 std::string part(1000, 'f');
                                 sink.write(part.data(), part.size());
                                 return !stopping.load();
                               });
    });
    server.Start();
  }

  // The names of the files shipped in the application package (read once, on first use).
  void PackagedNames(const std::string& lines) {
    std::string folder = dir->File("resources");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/client_resource_info.txt") << lines;
    engine::Application::Instance().resources_path = folder;
    // The build configuration answers for the package; the boot brings it up, this fixture
    // does not run the boot.
    GCHiddenRule::Instance();
  }

  std::shared_ptr<GCHttpRequest> Page(const std::string& uri, const std::string& key,
                                      const std::string& getp = "") {
    auto r = group.HttpAccess(server.HostPort(), uri, getp);
    r->SetAfterResponse(Record(key));
    return r;
  }
  bool AllDone() { return group.GetWaitRequestCnt() == 0; }

  std::string gz_body;
  std::atomic<bool> network_down{false};
  std::atomic<int> held{0}, max_held{0}, released{0};
  std::atomic<bool> release_half{false};
  std::atomic<int> flaky_hits{0};
};

TEST_F(GroupTest, UrlsIdsAndCounts) {
  auto a = group.HttpAccess("h:1", "/x", "");
  auto b = group.HttpAccess("h:1", "/x", "a=1");
  auto c = group.HttpsAccess("h:1", "/y", "b=2");
  EXPECT_TRUE(std::regex_match(a->url, std::regex(R"(http://h:1/x\?_v=\(\d+\))"))) << a->url;
  EXPECT_EQ("http://h:1/x?a=1", b->url);
  EXPECT_EQ("https://h:1/y?b=2", c->url);
  EXPECT_EQ(1, a->RequestID());
  EXPECT_EQ(3, c->RequestID());
  EXPECT_EQ(4, group.AllotRequestID());
  EXPECT_EQ(4, group.GetMaxRequestCnt());
  EXPECT_EQ(3, group.GetWaitRequestCnt());
  EXPECT_TRUE(group.is_update);
  EXPECT_EQ(3, a->try_cnt);
  a->TryForever();
  EXPECT_EQ(GCHttpRequest::TRY_FOREVER_CNT, a->try_cnt);
}

TEST_F(GroupTest, PageIsDeliveredAndTheGroupGoesIdle) {
  int all_done_calls = 0, all_done_errors = -1;
  group.SetAllDoneCallback(GCDelegate::IntParamDelegate::Of(this, [&](int32_t n) {
    ++all_done_calls;
    all_done_errors = n;
  }));
  auto r = Page("/page", "p", "n=7");
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  const auto& d = deliveries["p"];
  EXPECT_EQ(1, d.calls);
  EXPECT_EQ("page 7", d.body);
  EXPECT_EQ("", d.last_error);
  EXPECT_EQ(r->RequestID(), d.now_id);
  EXPECT_EQ(1, all_done_calls);
  EXPECT_EQ(0, all_done_errors);
  EXPECT_FALSE(group.is_update);
  EXPECT_TRUE(GCTime::Instance().UpdateCallback().empty());
  EXPECT_EQ(6, group.WWWCompleteDownloadSize);
  EXPECT_EQ(6, GCHttpRequest::GetDownloadFromHttpSize());
  EXPECT_EQ(0, GCHttpRequest::request_cnt);
  GCHttpRequest::RestDownloadFromHttpSize();
  EXPECT_EQ(0, GCHttpRequest::GetDownloadFromHttpSize());

  // Fired once; armed again, it fires again the next time the group runs empty.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(1, all_done_calls);
  group.SetAllDoneCallback(GCDelegate::IntParamDelegate::Of(this, [&](int32_t) { ++all_done_calls; }));
  Page("/page", "q");
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ(2, all_done_calls);
  EXPECT_TRUE(group.AllDoneCallback().empty());
}

TEST_F(GroupTest, RequestThatAlwaysFailsIsTriedFourTimesWithoutPing) {
  int all_done_errors = -1;
  group.http_error_cnt = 2;  // the count is cumulative: it ends one higher
  group.SetAllDoneCallback(
      GCDelegate::IntParamDelegate::Of(this, [&](int32_t n) { all_done_errors = n; }));
  Page("/fail", "f");
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ(4, HitCount("/fail"));
  EXPECT_EQ(1, deliveries["f"].calls);
  EXPECT_FALSE(deliveries["f"].got_bytes);
  EXPECT_EQ(3, all_done_errors);
  auto failures = LogLines("GE_EXC, http://" + server.HostPort() + "/fail?_v=(");
  ASSERT_EQ(1u, failures.size());
  EXPECT_NE(std::string::npos, failures[0].find("|500 Internal Server Error"));
  EXPECT_FALSE(group.IsBlockNetwork());  // no ping file, no check
}

TEST_F(GroupTest, NetworkCheckHoldsRequestsWithoutUsingRetries) {
  group.SetPingURL(server.HostPort() + "/ping.txt");
  network_down = true;
  auto a = Page("/data", "a");
  auto b = Page("/data", "b");
  ASSERT_TRUE(RunUntil([&] { return group.IsBlockNetwork() && HitCount("/data") == 2; }));
  // Over twenty seconds of a dead network: the check repeats every second, requests wait.
  for (int s = 0; s < 21; ++s) {
    Advance(1000);
    RunUntil([&] { return false; }, 5);
  }
  EXPECT_TRUE(group.IsBlockNetwork());
  EXPECT_EQ(2, HitCount("/data"));  // nobody fetched while the check ran
  EXPECT_GE(HitCount("/ping.txt"), 10);
  EXPECT_EQ(3, a->try_cnt);
  EXPECT_EQ(3, b->try_cnt);
  EXPECT_EQ(GCHttpRequest::WAIT_NETWORK_REACHABLE, a->wait_state);
  EXPECT_EQ(0, deliveries["a"].calls);
  EXPECT_FALSE(LogLines("network is bad http://" + server.HostPort() + "/ping.txt?_v=").empty());

  network_down = false;
  ASSERT_TRUE(RunUntil([&] {
    Advance(1000);
    return AllDone();
  }, 100));
  EXPECT_EQ("data", deliveries["a"].body);
  EXPECT_EQ("data", deliveries["b"].body);
  EXPECT_EQ(1u, LogLines("network is ok").size());
  EXPECT_FALSE(group.IsBlockNetwork());
  EXPECT_EQ(0, group.http_error_cnt);
  EXPECT_TRUE(LogLines("GE_EXC").empty());
}

TEST_F(GroupTest, ErrorAsResponseDeliversTheErrorText) {
  Page("/missing", "empty")->SetErrorAsResponse(true);
  Page("/missing-page", "page")->SetErrorAsResponse(true);
  Page("/page", "ok")->SetErrorAsResponse(true);
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ("404 Not Found", deliveries["empty"].body);
  EXPECT_EQ("404 Not Found", deliveries["empty"].last_error);
  EXPECT_EQ("not here", deliveries["page"].body);
  EXPECT_EQ("404 Not Found", deliveries["page"].last_error);
  EXPECT_EQ("page ", deliveries["ok"].body);
  EXPECT_EQ("", deliveries["ok"].last_error);
  EXPECT_EQ(1, HitCount("/missing"));  // an error delivered is not retried
  EXPECT_EQ(0, group.http_error_cnt);
}

TEST_F(GroupTest, TenthRequestWaitsForAFreeSlot) {
  std::vector<std::shared_ptr<GCHttpRequest>> rs;
  for (int i = 0; i < 10; ++i) rs.push_back(Page("/gated", "g" + std::to_string(i)));
  ASSERT_TRUE(RunUntil([&] { return held == 9; }));
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(9, held.load());
  EXPECT_EQ(9, GCHttpRequest::request_cnt);
  EXPECT_EQ(GCHttpRequest::WAIT_INIT, rs[9]->wait_state);
  released = 1;
  ASSERT_TRUE(RunUntil([&] { return rs[9]->wait_state == GCHttpRequest::WAIT_HTTP_RESPONSE; }));
  released = 100;
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ(9, max_held.load());
  for (int i = 0; i < 10; ++i) EXPECT_EQ("gated", deliveries["g" + std::to_string(i)].body);
}

TEST_F(GroupTest, PageWithGzipIsInflated) {
  std::string text = SampleText(50000);
  gz_body = Gzip(text);
  Page("/gz", "z")->SetNeedGZipDecompress(true);
  Page("/page", "bad")->SetNeedGZipDecompress(true);  // not a gzip stream
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ(text, deliveries["z"].body);
  // A page that cannot be inflated still ends: its callback gets nothing, the error counts.
  EXPECT_EQ(1, deliveries["bad"].calls);
  EXPECT_FALSE(deliveries["bad"].got_bytes);
  EXPECT_EQ(1, group.http_error_cnt);
  EXPECT_EQ(1u, LogLines("GCError: gzip: corrupt stream").size());
}

struct DownloadCase {
  const char* name;
  bool trailer, gzip, async;
};

class DownloadTest : public GroupTest, public ::testing::WithParamInterface<DownloadCase> {};

// A download arrives byte-identical to its source, under its final name only.
TEST_P(DownloadTest, ArrivesByteIdentical) {
  const DownloadCase& c = GetParam();
  std::string source = SampleText(300000);
  std::string wire = c.gzip ? Gzip(source) : source;
  if (c.trailer) gctrailer::Append(wire, "{\"md5\":\"0123456789abcdef\"}");
  gz_body = wire;
  std::string path = dir->File("out.bin");
  auto r = group.HttpDownload(server.HostPort(), "/gz", path, "", c.trailer, c.gzip, c.async, false);
  r->SetAfterResponse(Record("d"));
  bool saw_worker = false;
  ASSERT_TRUE(RunUntil([&] {
    saw_worker |= r->wait_state == GCHttpRequest::WAIT_ASYNC_WRITE_FILE;
    return AllDone();
  }));
  EXPECT_EQ(c.async, saw_worker);
  EXPECT_TRUE(ReadFile(path) == source);
  EXPECT_FALSE(FileExists(path + ".download"));
  EXPECT_EQ(wire, deliveries["d"].body);  // the callback gets the body as received
  EXPECT_EQ(0, group.http_error_cnt);
  EXPECT_TRUE(LogLines("GE_EXC").empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DownloadTest,
                         ::testing::Values(DownloadCase{"plain", false, false, false},
                                           DownloadCase{"gzip_trailer_worker", true, true, true},
                                           DownloadCase{"gzip_trailer_main", true, true, false},
                                           DownloadCase{"trailer_worker", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BrokenCase {
  const char* name;
  bool async;
  int kind;  // 0 corrupt gzip, 1 truncated gzip, 2 write fails, 3-5 trailer N out of range
};

class BrokenDownloadTest : public GroupTest, public ::testing::WithParamInterface<BrokenCase> {};

// A download that cannot be stored gives its callback nothing, counts as an error, and leaves
// no file (old content stays) and no temporary file behind.
TEST_P(BrokenDownloadTest, IsReportedAndLeavesNoFile) {
  const BrokenCase& c = GetParam();
  std::string source = SampleText(100000);
  std::string gz = Gzip(source);
  std::string path = dir->File("out.bin");
  bool gzip = true, trailer = false;
  std::string expect_log;
  switch (c.kind) {
    case 0:
      gz[gz.size() / 2] ^= 0x55;
      gz[gz.size() / 2 + 1] ^= 0x55;
      expect_log = "GCError: gzip:";
      break;
    case 1:
      gz.resize(gz.size() / 2);
      expect_log = "GCError: gzip: stream ends early";
      break;
    case 2:
      path = dir->File("no-such-folder/out.bin");
      expect_log = "GCError: can not create file(";
      break;
    case 3:
      trailer = true;
      gzip = false;
      gz = "abc";
      gctrailer::Append(gz, "");
      gz[gz.size() - 4] = 100;  // N = 100 > total - 4
      expect_log = "GE_EXC, file(" + path + ")size(7|100|-97) error";
      break;
    case 4:
      // N = -100 would make the content run 100 bytes past the end of the body.
      trailer = true;
      gzip = false;
      gz = "abc";
      gctrailer::Append(gz, "");
      gz[gz.size() - 4] = static_cast<char>(0x9c);
      gz[gz.size() - 3] = gz[gz.size() - 2] = gz[gz.size() - 1] = static_cast<char>(0xff);
      expect_log = "GE_EXC, file(" + path + ")size(7|-100|103) error";
      break;
    case 5:
      // Shorter than the trailer's own length field.
      trailer = true;
      gzip = false;
      gz = "ab";
      expect_log = "GE_EXC, file(" + path + ")size(2|0|-2) error";
      break;
  }
  gz_body = gz;
  if (c.kind != 2) {
    std::ofstream(path) << "old content";
  }
  auto r = group.HttpDownload(server.HostPort(), "/gz", path, "", trailer, gzip, c.async, false);
  r->SetAfterResponse(Record("d"));
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ(1, deliveries["d"].calls);
  EXPECT_FALSE(deliveries["d"].got_bytes);
  EXPECT_EQ(1, group.http_error_cnt);
  EXPECT_FALSE(LogLines(expect_log).empty()) << ReadFile(GCIO::Instance().LogFilePath());
  if (c.kind != 2) {
    EXPECT_EQ("old content", ReadFile(path));
  }
  EXPECT_FALSE(FileExists(path + ".download"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BrokenDownloadTest,
                         ::testing::Values(BrokenCase{"corrupt_worker", true, 0},
                                           BrokenCase{"corrupt_main", false, 0},
                                           BrokenCase{"truncated_worker", true, 1},
                                           BrokenCase{"write_fails_worker", true, 2},
                                           BrokenCase{"write_fails_main", false, 2},
                                           BrokenCase{"trailer_too_long_main", false, 3},
                                           BrokenCase{"trailer_negative_main", false, 4},
                                           BrokenCase{"trailer_negative_worker", true, 4},
                                           BrokenCase{"trailer_missing_worker", true, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupTest, TrailerThatLeavesNoContentGivesAnEmptyFile) {
  gz_body = "";
  gctrailer::Append(gz_body, "metadata only");
  std::string path = dir->File("empty.bin");
  auto r = group.HttpDownload(server.HostPort(), "/gz", path, "", true, false, true, false);
  r->SetAfterResponse(Record("d"));
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ("", ReadFile(path));
  EXPECT_EQ(1u, LogLines("GE_EXC").size());
  EXPECT_EQ(1u, LogLines("GE_EXC, file(" + path + ")size(17|13|0) error").size());
  EXPECT_TRUE(deliveries["d"].got_bytes);
}

TEST_F(GroupTest, ShortBodyIsRetriedAndThenFails) {
  std::string path = dir->File("short.bin");
  auto r = group.HttpDownload(server.HostPort(), "/short", path, "", false, false, false, false);
  r->SetAfterResponse(Record("d"));
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ(4, HitCount("/short"));
  EXPECT_FALSE(deliveries["d"].got_bytes);
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(1u, LogLines("GE_EXC, http://").size());
  EXPECT_EQ(1, group.http_error_cnt);
}

TEST_F(GroupTest, PackagedFilesAreServedWithoutFetching) {
  std::string package = dir->File("package");
  std::filesystem::create_directories(package);
  std::ofstream(package + "/in_pkg.bytes", std::ios::binary) << "packaged content";
  engine::Application::Instance().package_asset_path = package;
  PackagedNames("in_pkg\nlost\n");
  // Flags that would break a plain packaged copy are dropped for it.
  auto copied = group.HttpDownload(server.HostPort(), "/gz", dir->File("a.bin"), "in_pkg", true,
                                   true, true, false);
  copied->SetAfterResponse(Record("copied"));
  auto softly = group.HttpDownload(server.HostPort(), "/gz", dir->File("b.bin"), "in_pkg", false,
                                   false, false, true);
  softly->SetAfterResponse(Record("soft"));
  gz_body = "from the network";
  auto lost = group.HttpDownload(server.HostPort(), "/gz", dir->File("c.bin"), "lost", false,
                                 false, false, false);
  lost->SetAfterResponse(Record("lost"));
  EXPECT_TRUE(copied->IsInResource());
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ("packaged content", ReadFile(dir->File("a.bin")));
  EXPECT_FALSE(FileExists(dir->File("b.bin")));
  const auto& soft = GCHelp::Instance().soft_download_dict;
  ASSERT_EQ(1u, soft.size());
  EXPECT_EQ("in_pkg", soft.at(dir->File("b.bin")));
  EXPECT_EQ(package + "/in_pkg.bytes", GCHelp::Instance().GetAssetBundleRealPath(dir->File("b.bin")));
  EXPECT_EQ(0, deliveries["copied"].calls);
  EXPECT_EQ(0, deliveries["soft"].calls);
  EXPECT_EQ(1, GCHttpRequest::GetDownloadFromResourcesCnt());
  // A packaged name whose file is missing falls back to the network.
  EXPECT_EQ(1u, LogLines("GE_EXC, can not find resources(lost)").size());
  EXPECT_EQ("from the network", ReadFile(dir->File("c.bin")));
  EXPECT_EQ(1, deliveries["lost"].calls);
  EXPECT_EQ(1, HitCount("/gz"));
}

TEST_F(GroupTest, PauseSwitchesFreezeEverything) {
  int all_done_calls = 0;
  group.SetAllDoneCallback(GCDelegate::IntParamDelegate::Of(this, [&](int32_t) { ++all_done_calls; }));
  group.StopOnAll = true;
  Page("/page", "p");
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(0, HitCount("/page"));
  EXPECT_EQ(1, group.GetWaitRequestCnt());
  group.StopOnAll = false;
  group.StopOnMobileNetWork = true;
  auto& app = engine::Application::Instance();
  app.internet_reachability = engine::NetworkReachability::ReachableViaCarrierDataNetwork;
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(0, HitCount("/page"));
  EXPECT_EQ(0, all_done_calls);
  app.internet_reachability = engine::NetworkReachability::ReachableViaLocalAreaNetwork;
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ(1, deliveries["p"].calls);
  EXPECT_EQ(1, all_done_calls);
}

TEST_F(GroupTest, DownloadSizes) {
  auto r = Page("/half", "h");
  r->SetNeedDownloadSize(2001);  // one more than the server sends
  auto other = group.HttpAccess("127.0.0.1:1", "/never", "");
  other->SetNeedDownloadSize(500);
  other->SetResourcesName("pkg");  // packaged, so it does not count
  PackagedNames("pkg\n");
  EXPECT_EQ(2001, group.GetNeedDownloadSize());
  EXPECT_EQ(0, group.GetHaveDownloadSize());
  ASSERT_TRUE(RunUntil([&] { return r->www && r->www->Body().size() >= 1000; }));
  EXPECT_EQ(1000, r->GetWWWDownloadSize());  // 2001 * 0.5 = 1000.5, ties to even
  EXPECT_EQ(1000, group.GetHaveDownloadSize());
  release_half = true;
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ(2000, group.WWWCompleteDownloadSize);
  EXPECT_EQ(1u, LogLines("GE_EXC download file(http://" + server.HostPort() +
                         "/half?_v=(").size());
  EXPECT_NE(std::string::npos,
            LogLines("GE_EXC download file(")[0].find(")download size(2000) != need size(2001)"));
  EXPECT_EQ(2000u, deliveries["h"].body.size());  // the body is used as is
}

TEST_F(GroupTest, PassStopsWhenTheFrameIsSpent) {
  // The first callback spends 30 ms of its frame: the second waits for the next frame.
  auto a = group.HttpAccess(server.HostPort(), "/page", "n=1");
  auto b = group.HttpAccess(server.HostPort(), "/page", "n=2");
  std::vector<int> frames;
  a->SetAfterResponse(GCDelegate::ByteArrayParamDelegate::Of(this, [&](const std::shared_ptr<GCByteArray>&) {
    frames.push_back(GCTime::Instance().update_cnt);
    engine::Time::Instance().AdvanceVirtual(30 * 1000000);
  }));
  b->SetAfterResponse(GCDelegate::ByteArrayParamDelegate::Of(this, [&](const std::shared_ptr<GCByteArray>&) {
    frames.push_back(GCTime::Instance().update_cnt);
  }));
  // Both bodies are in before either is delivered.
  ASSERT_TRUE(RunUntil([&] {
    return a->wait_state == GCHttpRequest::WAIT_HTTP_RESPONSE &&
           b->wait_state == GCHttpRequest::WAIT_HTTP_RESPONSE;
  }));
  group.StopOnAll = true;  // the engine's transfers go on while the group is paused
  ASSERT_TRUE(RunUntil([&] { return a->www->IsDone() && b->www->IsDone(); }));
  group.StopOnAll = false;
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(frames[0] + 1, frames[1]);
}

TEST_F(GroupTest, CallbackExceptionsAreLoggedAndTheRequestEnds) {
  auto r = group.HttpAccess(server.HostPort(), "/page", "");
  r->SetAfterResponse(GCDelegate::ByteArrayParamDelegate::Of(
      this, [](const std::shared_ptr<GCByteArray>&) { throw GCError("callback broke"); }));
  Page("/page", "next");
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ(1u, LogLines("GCError: callback broke").size());
  EXPECT_EQ(1, deliveries["next"].calls);
  EXPECT_TRUE(r->AfterResponse().empty());
}

}  // namespace

namespace {

struct LimitCase {
  const char* name;
  const char* uri;
  bool gzip;      // the body is a gzip bomb served at /gz
  bool download;  // written to a file (on the worker) instead of delivered as a page
};

class BodyLimitTest : public GroupTest, public ::testing::WithParamInterface<LimitCase> {};

// A body past MaxBodySize, as received or once inflated, fails without being held whole: the
// callback gets nothing, nothing is written, and the log names the limit.
TEST_P(BodyLimitTest, EndsTheRequestWithTheLimitInTheError) {
  const LimitCase& c = GetParam();
  GCHttpRequest::MaxBodySize = 65536;
  if (c.gzip) gz_body = Gzip(std::string(4 << 20, '\0'));  // 4 MiB of zeros in ~4 KB
  std::string path = dir->File("out.bin");
  std::shared_ptr<GCHttpRequest> r =
      c.download ? group.HttpDownload(server.HostPort(), c.uri, path, "", false, c.gzip, true, false)
                 : Page(c.uri, "d");
  if (c.download) r->SetAfterResponse(Record("d"));
  if (!c.download) r->SetNeedGZipDecompress(c.gzip);
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ(1, deliveries["d"].calls);
  EXPECT_FALSE(deliveries["d"].got_bytes);
  EXPECT_EQ(1, group.http_error_cnt);
  EXPECT_FALSE(FileExists(path));
  const std::string log = ReadFile(GCIO::Instance().LogFilePath());
  EXPECT_NE(std::string::npos, log.find("body larger than 65536 bytes")) << log;
  if (!c.gzip) {
    EXPECT_EQ(4, HitCount(c.uri));  // each attempt fails the same way
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BodyLimitTest,
                         ::testing::Values(LimitCase{"announced", "/big", false, false},
                                           LimitCase{"endless", "/endless", false, false},
                                           LimitCase{"endless_download", "/endless", false, true},
                                           LimitCase{"gzip_bomb_page", "/gz", true, false},
                                           LimitCase{"gzip_bomb_download", "/gz", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupTest, ErrorAsResponseCarriesTheBodyLimitText) {
  GCHttpRequest::MaxBodySize = 1000;
  auto r = Page("/big", "d");
  r->SetErrorAsResponse(true);
  ASSERT_TRUE(RunUntil([&] { return AllDone(); }));
  EXPECT_EQ("body larger than 1000 bytes", deliveries["d"].body);
  EXPECT_EQ("body larger than 1000 bytes", deliveries["d"].last_error);
}

// A file that breaks off half-way and is fetched again keeps what was shown of it, and its
// bytes are not counted twice once they are complete.
TEST_F(GroupTest, DownloadProgressNeverGoesBackwards) {
  auto r = Page("/flaky", "d");
  r->SetNeedDownloadSize(2000);
  std::vector<int32_t> have;
  auto watch = [&] {
    have.push_back(group.GetHaveDownloadSize());
    EXPECT_GE(group.GetNeedDownloadSize(), have.back());
  };
  ASSERT_TRUE(RunUntil([&] {
    watch();
    return r->www && r->www->Body().size() >= 1000;
  }));
  EXPECT_EQ(1000, group.GetHaveDownloadSize());
  release_half = true;
  ASSERT_TRUE(RunUntil([&] {
    watch();
    return AllDone();
  }));
  watch();
  EXPECT_EQ(2, flaky_hits.load());
  EXPECT_TRUE(std::is_sorted(have.begin(), have.end()));
  EXPECT_EQ(2000, have.back());
  EXPECT_EQ(2000u, deliveries["d"].body.size());
}

}  // namespace

namespace {

// A request that retries for ever waits from its third failure on, 1 s doubling to 30 s
// with jitter, on the frame clock; it says so when the wait starts and at each doubling,
// and the group's other requests go on meanwhile.
TEST_F(GroupTest, TryForeverBacksOffAndSaysSo) {
  auto r = Page("/fail", "f");
  r->TryForever();
  std::vector<int32_t> hit_ms;  // client time at which the server had seen each attempt
  auto note_hits = [&] {
    while (static_cast<int>(hit_ms.size()) < HitCount("/fail"))
      hit_ms.push_back(GCTime::Instance().ClientUpMillisecond());
  };
  const int32_t start_ms = GCTime::Instance().ClientUpMillisecond();
  bool other_sent = false;
  while (GCTime::Instance().ClientUpMillisecond() - start_ms < 90000) {
    // The clock jumps only while the request waits for its next attempt: a slow loopback
    // answer on a busy machine then costs a frame step of client time, not a jump.
    if (r->wait_state == GCHttpRequest::WAIT_INIT)
      Advance(50);
    else
      Frame();
    note_hits();
    if (!other_sent && hit_ms.size() == 4) {  // while the failing one waits
      Page("/page", "other", "n=1");
      other_sent = true;
    }
  }
  EXPECT_EQ(1, deliveries["other"].calls);
  EXPECT_EQ(0, deliveries["f"].calls);
  // Three attempts at once, then waits of 1, 2, 4, 8, 16, 30 s: the ninth attempt comes
  // after about 61 s, the tenth after about 91 s.
  ASSERT_GE(hit_ms.size(), 9u);
  EXPECT_LE(hit_ms.size(), 10u);
  EXPECT_LT(hit_ms[2] - hit_ms[0], 500);
  for (size_t k = 3; k < hit_ms.size(); ++k) {
    const int32_t delay = GCHttpRequest::BackOffDelayMs(static_cast<int32_t>(k));
    const int32_t gap = hit_ms[k] - hit_ms[k - 1];
    EXPECT_GE(gap, delay * 8 / 10 - 100) << "attempt " << k + 1;  // hits are counted late
    EXPECT_LE(gap, delay * 12 / 10 + 1000) << "attempt " << k + 1;  // + the answer's frames
  }
  const std::vector<std::string> lines = LogLines("GE_EXC, retrying(attempt ");
  ASSERT_EQ(6u, lines.size());
  const int32_t delays[] = {1000, 2000, 4000, 8000, 16000, 30000};
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines[i], m,
                                  std::regex(R"(^GE_EXC, retrying\(attempt (\d+) failed, next in (\d+) ms\) http://.*/fail\?.*\|500 )")))
        << lines[i];
    EXPECT_EQ(std::to_string(i + 3), m[1].str());
    const int wait = std::stoi(m[2].str());
    EXPECT_GE(wait, delays[i] * 8 / 10) << lines[i];
    EXPECT_LE(wait, delays[i] * 12 / 10) << lines[i];
  }
}

TEST(GCHttpRequestBackOff, DelaysDoubleFromTheThirdFailureUpToThirtySeconds) {
  const int32_t expected[] = {0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
  for (int32_t n = 0; n < 11; ++n) EXPECT_EQ(expected[n], GCHttpRequest::BackOffDelayMs(n)) << n;
  EXPECT_EQ(30000, GCHttpRequest::BackOffDelayMs(1000000));
}

}  // namespace
