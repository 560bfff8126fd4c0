// Warning capture and reports against an HTTP report endpoint on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "client/assets/GCAuto.h"
#include "client/core/GCIO.h"
#include "client/net/GCHttpGroup.h"
#include "client/netlog/GCIOWarn.h"
#include "platform/engine/Http.h"
#include "tests/netlog/support/NetLogFixture.h"

namespace {

using netlogtest::NetLogTest;

class WarnTest : public NetLogTest {
 protected:
  void ReportsOn() { warn.SetWarnReport(7, 3, server.HostPort(), "/warn"); }

  // Runs frames until the endpoint has n reports and every fetch is done; their warning
  // texts, sorted (fetches run side by side, so they may arrive in any order).
  std::vector<std::string> WaitForWarnings(size_t n) {
    EXPECT_TRUE(Pump([&] {
      return server.Reports().size() >= n && engine::Http::Instance().Running() == 0 &&
             GCHttpGroup::Instance().GetWaitRequestCnt() == 0;
    }));
    std::vector<std::string> out;
    for (const auto& report : server.Reports()) {
      auto it = report.find("warn");
      out.push_back(it == report.end() ? "<none>" : it->second);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  netlogtest::ReportServer server;
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(WarnKey, CountsXorAndSumOfTheCodeUnitsOutsideParentheses) {
  auto key = [](int64_t n, int64_t x, int64_t s) { return n | (x << 24) | (s << 32); };
  EXPECT_EQ(GCIOWarn::WarnKey(""), 0);
  EXPECT_EQ(GCIOWarn::WarnKey("ab"), key(2, 'a' ^ 'b', 'a' + 'b'));
  EXPECT_EQ(GCIOWarn::WarnKey("\xE4\xB8\xAD"), key(1, 0x4E2D, 0x4E2D));
  // U+1F600 counts as its two UTF-16 code units.
  EXPECT_EQ(GCIOWarn::WarnKey("\xF0\x9F\x98\x80"), key(2, 0xD83D ^ 0xDE00, 0xD83D + 0xDE00));
  struct Same {
    const char* a;
    const char* b;
  };
  for (const Same& c : std::vector<Same>{
           {"read count error (12) != (34)\n", "read count error (5) != (678)\n"},
           {"a(x)b", "ab"},
           {"ab(unclosed", "ab"},
           {"a(()b", "ab"},  // up to and including the first ")"
       })
    EXPECT_EQ(GCIOWarn::WarnKey(c.a), GCIOWarn::WarnKey(c.b)) << c.a << " / " << c.b;
  EXPECT_NE(GCIOWarn::WarnKey("read count error"), GCIOWarn::WarnKey("read count errors"));
  EXPECT_NE(GCIOWarn::WarnKey("a)b"), GCIOWarn::WarnKey("ab"));
}

// A long line carries the sum's bits past the top of 64 bits: 60,000 of U+1F600 (two UTF-16
// units each) sum to more than 2^32, so the sum shifted by 32 no longer fits. The key wraps
// (checked under UBSan) and still ignores what lies in parentheses.
TEST(WarnKey, LongLinesWrapInsteadOfOverflowing) {
  std::string line;
  for (int i = 0; i < 60000; ++i) line += "\xF0\x9F\x98\x80";  // 240 kB of UTF-8
  const uint64_t n = 120000, x = 0, sum = 60000 * uint64_t{0xD83D + 0xDE00};  // pairs XOR to 0
  ASSERT_GT(sum, uint64_t{1} << 32);
  EXPECT_EQ(GCIOWarn::WarnKey(line), static_cast<int64_t>(n | (x << 24) | (sum << 32)));
  EXPECT_EQ(GCIOWarn::WarnKey(line + "(12)"), GCIOWarn::WarnKey(line + "(345)"));
}

// With the report endpoint down, the report's own final failure is logged once, short, and
// is not taken for a new warning: one warning, one sequence of attempts.
TEST_F(WarnTest, AFailingReportDoesNotReportItself) {
  warn.SetWarnReport(7, 3, "127.0.0.1:1", "/warn");  // nothing listens on port 1
  io.WriteLine("GE_EXC, first failure " + std::string(5000, 'x'));
  GCHttpGroup& group = GCHttpGroup::Instance();
  ASSERT_TRUE(Pump([&] { return group.GetWaitRequestCnt() == 0; }));
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(group.GetMaxRequestCnt(), 1);
  EXPECT_EQ(group.GetWaitRequestCnt(), 0);
  std::vector<std::string> failures = LogLines("GE_EXC, http://127.0.0.1:1/warn?");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_LT(failures[0].size(), 400u);
  // Other failures are still reported as before.
  io.WriteLine("GE_EXC, second failure");
  ASSERT_TRUE(Pump([&] { return group.GetWaitRequestCnt() == 0; }));
  EXPECT_EQ(group.GetMaxRequestCnt(), 2);
}

TEST_F(WarnTest, EachDistinctFailureIsReportedOncePerRunWithTheBuildAndRole) {
  ReportsOn();
  io.WriteLine("GE_EXC, [GCBatchCall] read count error (12) != (34)");
  io.WriteLine("GE_EXC, [GCBatchCall] read count error (5) != (678)");
  io.WriteLine("GE_EXC, other failure");
  io.WriteLine("GE_EXC, other failure");
  io.WriteLine("ordinary line");
  io.WriteLine(" GE_EXC not at the start");
  EXPECT_EQ(WaitForWarnings(2),
            Sorted({"GE_EXC, [GCBatchCall] read count error (12) != (34)\n",
                    "GE_EXC, other failure\n"}));
  // Time for a wrongly sent third report to arrive.
  for (int i = 0; i < 200; ++i) Frame();
  ASSERT_EQ(server.Reports().size(), 2u);

  const auto report = server.Reports()[0];
  EXPECT_EQ(report.size(), 5u);
  auto value = [&](const char* key) {
    auto it = report.find(key);
    return it == report.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(value("compile_time"), std::to_string(GCAuto::package_compile_time));
  EXPECT_EQ(value("release_number"), std::to_string(NetLogTest::kReleaseNumber));
  EXPECT_EQ(value("role_id"), "7");
  EXPECT_EQ(value("season_id"), "3");
  for (const std::string& target : server.Targets())
    EXPECT_EQ(target.rfind("/warn?compile_time=", 0), 0u) << target;

  // Every finished capture leaves its date line, reported or not.
  std::vector<std::string> dates = LogLines("20");
  ASSERT_EQ(dates.size(), 4u) << LogText();
  for (const std::string& d : dates)
    EXPECT_TRUE(std::regex_match(d, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << d;
}

TEST_F(WarnTest, TracebacksAreCapturedToTheirEndWordOrFiftyLineEnds) {
  ReportsOn();
  struct Case {
    std::vector<std::string> lines;  // written with WriteLine
    std::string warning;             // as reported
  };
  std::vector<std::string> long_trace = {"Traceback (most recent call last):"};
  for (int i = 1; i < 60; ++i) long_trace.push_back("  File \"deep.py\", line " + std::to_string(i));
  std::string long_warning;
  for (int i = 0; i < 50; ++i) long_warning += long_trace[i] + "\n";

  const std::vector<Case> cases = {
      {{"Traceback (most recent call last):", "  File \"ui.py\", line 3, in show",
        "ValueError: bad value"},
       "Traceback (most recent call last):\n  File \"ui.py\", line 3, in show\n"
       "ValueError: bad value\n"},
      // The end word's letters scattered over a line do not end the capture.
      {{"Traceback (most recent call last):", "  File \"Engine/render.py\", line 9, in go_far",
        "KeyError: 'k'"},
       "Traceback (most recent call last):\n  File \"Engine/render.py\", line 9, in go_far\n"
       "KeyError: 'k'\n"},
      // A whole traceback in one text is one piece.
      {{"Traceback (most recent call last):\n  File \"m.py\", line 1, in <module>\n"
        "NameError: name 'x' is not defined"},
       "Traceback (most recent call last):\n  File \"m.py\", line 1, in <module>\n"
       "NameError: name 'x' is not defined\n"},
      {long_trace, long_warning},
      // The query's own characters in a warning arrive as text.
      {{"GE_EXC, a&b=c#d+e%f ?g \xE4\xB8\xAD"}, "GE_EXC, a&b=c#d+e%f ?g \xE4\xB8\xAD\n"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    for (const std::string& line : c.lines) io.WriteLine(line);
    EXPECT_EQ(warn.warn_surplus_line_cnt, 0) << c.warning;
    EXPECT_TRUE(warn.warn_string_list.empty()) << c.warning;
    expected.push_back(c.warning);
  }
  EXPECT_EQ(WaitForWarnings(expected.size()), Sorted(expected));
  bool escaped = false;
  for (const std::string& target : server.Targets())
    escaped |= target.find("GE_EXC%2C%20a%26b%3Dc%23d%2Be%25f%20%3Fg%20%E4%B8%AD%0A") !=
               std::string::npos;
  EXPECT_TRUE(escaped);
}

TEST_F(WarnTest, WhileReportsAreOffNothingIsSentAndTheCapturedListStaysBounded) {
  for (int i = 0; i < 1000; ++i) {
    io.WriteLine("GE_EXC, failure number " + std::to_string(i));
    ASSERT_TRUE(warn.warn_string_list.empty()) << i;
  }
  // A traceback is held while it is being captured, and let go when it ends.
  io.WriteLine("Traceback (most recent call last):");
  io.write("  File \"a.py\", ");
  EXPECT_EQ(warn.warn_string_list.size(), 2u);
  EXPECT_EQ(warn.warn_surplus_line_cnt, 49);
  io.WriteLine("line 1\nZeroDivisionError: integer division or modulo by zero");
  EXPECT_TRUE(warn.warn_string_list.empty());
  EXPECT_EQ(warn.warn_surplus_line_cnt, 0);
  EXPECT_EQ(LogLines("20").size(), 1001u);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(GCHttpGroup::Instance().GetMaxRequestCnt(), 0);
  EXPECT_TRUE(server.Reports().empty());

  // Turning reports on ends a capture in progress; what follows is reported alone.
  io.WriteLine("Traceback (most recent call last):");
  ReportsOn();
  EXPECT_EQ(warn.warn_surplus_line_cnt, 0);
  EXPECT_TRUE(warn.warn_string_list.empty());
  io.WriteLine("  File \"a.py\", line 2");
  io.WriteLine("GE_EXC, failure number 0");
  EXPECT_EQ(WaitForWarnings(1), std::vector<std::string>{"GE_EXC, failure number 0\n"});
}

TEST_F(WarnTest, AFailureLoggedOnAnotherThreadIsReportedFromTheMainThread) {
  ReportsOn();
  std::thread worker([&] { io.WriteLine("GE_EXC, [worker] failed (3)"); });
  worker.join();
  EXPECT_TRUE(warn.warn_string_list.empty());
  EXPECT_EQ(GCHttpGroup::Instance().GetMaxRequestCnt(), 0);
  io.SetHost(static_cast<const char*>(nullptr));  // the channel step takes the text in
  EXPECT_EQ(WaitForWarnings(1), std::vector<std::string>{"GE_EXC, [worker] failed (3)\n"});
}

}  // namespace
