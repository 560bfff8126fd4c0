// The engine's HTTP fetch against a real server on loopback.
#include "platform/engine/Http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>

#include "tests/http/support/TestServer.h"

namespace {

using gctest::TestServer;

// Drives the service the way the frame loop does until the fetch is done (or 10 s pass).
bool RunUntilDone(engine::Http& http, const engine::HttpFetch& f, int timeout_ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!f.IsDone() && std::chrono::steady_clock::now() < deadline) {
    http.Update();
    // The second check skips the wait when the Update just above has already finished the fetch.
    if (!f.IsDone()) http.Wait(5);
  }
  // False means the time ran out first, so callers assert on this before they read the result.
  return f.IsDone();
}

std::string Body(const engine::HttpFetch& f) {
  return std::string(f.Body().begin(), f.Body().end());
}

// Holds one server and one service per test. Handlers run on the server's threads while the test
// body drives the service on its own, so the two sides meet through the members captured by the
// handlers.
class HttpFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server.server;
    s.Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
      // Each separate client connection comes from its own port, so the size of this set tells how
      // many connections the page requests used.
      ports.insert(req.remote_port);
      res.set_content("hello page", "text/plain");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    s.Get("/fail-empty", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    s.Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(server.Url("/page"));
    });
    // Announces 1000 bytes, sends 500, then drops the connection.
    s.Get("/short", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "application/octet-stream",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The offset counts the bytes already sent. The first call, at 0,
                                 // sends 500; the second, at 500, returns false, which ends the
                                 // response short of the announced 1000.
                                 if (offset > 0) return false;
                                 std::string half(500, 'x');
                                 sink.write(half.data(), half.size());
                                 return true;
                               });
    });
    // Sends half of 2000 bytes, then waits until the test lets it go on.
    s.Get("/gated", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(2000, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The call at offset 0 sends its 1000 bytes at once. The call at
                                 // offset 1000 holds here until the gate opens or the test ends,
                                 // so the client sits at exactly half.
                                 if (offset >= 1000) {
                                   while (!gate_open && !stopping)
                                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                 }
                                 std::string part(1000, 'y');
                                 sink.write(part.data(), part.size());
                                 return !stopping.load();
                               });
    });
    // Sends headers and then nothing at all.
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      // A chunked response announces no length, and this provider never writes to the sink, so the
      // client can't tell slow from dead except by a timeout.
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink&) {
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
      });
    });
    server.Start();
  }
  void TearDown() override {
    // Must come first: handlers still looping in /gated or /stall leave their loops only through
    // this flag, and the server can't finish while they run.
    stopping = true;
    owned.reset();  // closes its connections, so the server need not wait them out
    server.Stop();
  }

  TestServer server;
  // Held by pointer so that TearDown can destroy the service before the server stops. It must stay
  // declared above the reference, since members are initialized in declaration order.
  std::unique_ptr<engine::Http> owned = std::make_unique<engine::Http>();
  engine::Http& http = *owned;
  std::set<int> ports;
  // Both flags are atomic because the test thread sets them while handler threads poll them.
  std::atomic<bool> gate_open{false};
  std::atomic<bool> stopping{false};
};

TEST_F(HttpFetchTest, PageArrivesWithBodyAndFullProgress) {
  auto f = http.Get(server.Url("/page?a=1"));
  EXPECT_FALSE(f->IsDone());  // nothing happens before the first Update
  ASSERT_TRUE(RunUntilDone(http, *f));
  EXPECT_EQ("", f->Error());
  EXPECT_EQ("hello page", Body(*f));
  EXPECT_EQ(200, f->StatusCode());
  EXPECT_FLOAT_EQ(1.0f, f->Progress());
  EXPECT_EQ(server.Url("/page?a=1"), f->Url());
  EXPECT_EQ(0, http.Running());
}

TEST_F(HttpFetchTest, FailuresAreDoneWithAnErrorText) {
  struct Case {
    std::string url;
    std::string error;  // exact text, or "*" for any non-empty text
    std::string body;
  };
  const Case cases[] = {
      {server.Url("/missing"), "404 Not Found", "no such page"},
      {server.Url("/fail-empty"), "500 Internal Server Error", ""},
      {server.Url("/short"), "*", ""},
      {"http://127.0.0.1:" + std::to_string(gctest::UnusedPort()) + "/x", "*", ""},
      {"file:///etc/hostname", "*", ""},  // only http and https are fetched
      {"not a url", "*", ""},
  };
  // One service runs the cases in turn, so a failed fetch must also leave it fit for the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto f = http.Get(c.url);
    ASSERT_TRUE(RunUntilDone(http, *f));
    if (c.error == "*") {
      EXPECT_NE("", f->Error());
    } else {
      EXPECT_EQ(c.error, f->Error());
    }
    // An empty expected body means "not checked", which leaves /short free to keep the part that
    // arrived.
    if (!c.body.empty()) {
      EXPECT_EQ(c.body, Body(*f));
    }
  }
}

TEST_F(HttpFetchTest, ShortBodyIsAnError) {
  auto f = http.Get(server.Url("/short"));
  ASSERT_TRUE(RunUntilDone(http, *f));
  EXPECT_NE("", f->Error());
  EXPECT_LE(f->Body().size(), 500u);
}

TEST_F(HttpFetchTest, RedirectsAreFollowed) {
  auto f = http.Get(server.Url("/moved"));
  ASSERT_TRUE(RunUntilDone(http, *f));
  EXPECT_EQ("", f->Error());
  EXPECT_EQ("hello page", Body(*f));
  // The fetch keeps the address it was asked for, not the one the redirect led to.
  EXPECT_EQ(server.Url("/moved"), f->Url());
}

TEST_F(HttpFetchTest, ConnectionIsReused) {
  for (int i = 0; i < 3; ++i) {
    auto f = http.Get(server.Url("/page"));
    ASSERT_TRUE(RunUntilDone(http, *f));
    ASSERT_EQ("", f->Error());
  }
  EXPECT_EQ(1u, ports.size());
}

TEST_F(HttpFetchTest, ProgressFollowsTheBody) {
  auto f = http.Get(server.Url("/gated"));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits on the body size, since the fetch can't complete while the gate is closed.
  while (f->Body().size() < 1000 && std::chrono::steady_clock::now() < deadline) {
    http.Update();
    http.Wait(5);
  }
  EXPECT_FALSE(f->IsDone());
  // 1000 of the announced 2000 bytes have arrived, hence 0.5.
  EXPECT_FLOAT_EQ(0.5f, f->Progress());
  gate_open = true;
  ASSERT_TRUE(RunUntilDone(http, *f));
  EXPECT_EQ("", f->Error());
  EXPECT_EQ(2000u, f->Body().size());
  EXPECT_FLOAT_EQ(1.0f, f->Progress());
}

TEST_F(HttpFetchTest, StalledTransferFails) {
  // One second is far below the 10 s given to RunUntilDone, so the fetch has to end by its own
  // stall limit.
  http.stall_timeout_s = 1;
  auto f = http.Get(server.Url("/stall"));
  ASSERT_TRUE(RunUntilDone(http, *f, 10000));
  EXPECT_NE("", f->Error());
}

TEST_F(HttpFetchTest, DroppingARunningFetchLeavesTheServiceWorking) {
  {
    auto dropped = http.Get(server.Url("/gated"));
    for (int i = 0; i < 20; ++i) {
      http.Update();
      http.Wait(5);
    }
    // The gate is never opened here, so the fetch is still under way after the 20 rounds.
    EXPECT_EQ(1, http.Running());
  }
  // Releasing the last pointer is enough to end the fetch; no Update runs in between.
  EXPECT_EQ(0, http.Running());
  auto f = http.Get(server.Url("/page"));
  ASSERT_TRUE(RunUntilDone(http, *f));
  EXPECT_EQ("hello page", Body(*f));
}

// https peers are checked against the system's store: a self-signed server is refused.
TEST(HttpFetch, HttpsPeerIsVerified) {
  gctest::TempDir dir;
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                    "-keyout " + dir.File("key.pem") + " -out " + dir.File("cert.pem") +
                    " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(cmd.c_str()));
  httplib::SSLServer tls(dir.File("cert.pem").c_str(), dir.File("key.pem").c_str());
  tls.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  int port = tls.bind_to_any_port("127.0.0.1");
  std::thread serve([&] { tls.listen_after_bind(); });
  engine::Http http;
  auto f = http.Get("https://127.0.0.1:" + std::to_string(port) + "/");
  // The result is stored and asserted only after the join: a failed ASSERT returns at once, and
  // destroying a thread that is still joinable terminates the program.
  bool done = RunUntilDone(http, *f);
  tls.stop();
  serve.join();
  ASSERT_TRUE(done);
  EXPECT_NE(std::string::npos, f->Error().find("certificate")) << f->Error();
  EXPECT_TRUE(f->Body().empty());
}

TEST(HttpFetch, OutlivesItsService) {
  std::shared_ptr<engine::HttpFetch> f;
  {
    engine::Http http;
    f = http.Get("http://127.0.0.1:" + std::to_string(gctest::UnusedPort()) + "/");
  }
  // No Update ever ran, and destroying the service does not mark its fetches as done.
  EXPECT_FALSE(f->IsDone());
  f.reset();  // must not touch a freed multi handle
}

}  // namespace
