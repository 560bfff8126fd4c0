/*
 * Checks the log file gc_output.txt as GCIO writes it directly, throttled by time, from two
 * threads and through GCLog and GCDebug. These share singletons, so each test opens the log with
 * StartFileLog and closes it with Stop, and the fixture first sets a virtual clock and a new
 * folder. Log() reads the file back from disk, often while it is still open, so the assertions
 * also depend on lines reaching the file at once.
 */
#include "client/core/GCLog.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <sstream>
#include <thread>

#include "client/core/GCDebug.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "platform/engine/Application.h"
#include "tests/support/TempFolder.h"

namespace {

// The log's first line names this machine's pointer size.
const std::string kFirstLine = "void* :" + std::to_string(sizeof(void*));

// The log without the warning filter's date lines (one after every captured failure line),
// which belong to the warning reports, not to what these tests check.
inline std::string WithoutWarnDates(const std::string& text) {
  // The pattern includes the line break, so the whole line disappears and no blank one remains.
  // Being static, it is compiled once.
  static const std::regex date(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\n)");
  return std::regex_replace(text, date, "");
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
    engine::Application::Instance().persistent_data_path = tmp.path();
  }
  std::string Log() { return WithoutWarnDates(ReadWholeFile(tmp / "gc_output.txt")); }
  TempFolder tmp;
  GCIO& io = GCIO::Instance();  // GCLog, GCDebug and the throttle's clock use the singletons
};

// Counts without overlap, since the search resumes after each match. part must not be empty, or
// the position would never advance.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace

TEST_F(LogTest, FreshFileWithPointerWidthLineThenTextAsWritten) {
  // StartFileLog must discard this text, as the comparison below expects the pointer line alone.
  WriteWholeFile(tmp / "gc_output.txt", "old run\n");
  io.StartFileLog();
  EXPECT_TRUE(io.IsFileLogOpen());
  EXPECT_EQ(io.LogFilePath(), tmp / "gc_output.txt");
  EXPECT_EQ(Log(), "void* :" + std::to_string(sizeof(void*)) + "\n");

  io.WriteLine("héllo");
  // The casts give the null pointers a string type. WriteLine, write and Log turn them into
  // "null", write without a line end, while LogError leaves nothing after its prefix.
  io.WriteLine(static_cast<const char*>(nullptr));
  io.write("no end;");
  io.write(static_cast<const char*>(nullptr));
  io.write("\n");
  io.WriteFileLine("file only");
  GCLog::Instance().Log("via facade");
  GCLog::Instance().Log(static_cast<const char*>(nullptr));
  GCLog::Instance().LogError("[GCTest] broke");
  GCLog::Instance().LogError(static_cast<const char*>(nullptr));
  io.Stop();
  EXPECT_FALSE(io.IsFileLogOpen());
  io.WriteLine("after stop");
  EXPECT_EQ(Log(),
            kFirstLine + "\nhéllo\nnull\nno end;null\nfile only\nvia facade\nnull\nGE_EXC [GCTest] broke\n"
            "GE_EXC \n");
}

TEST_F(LogTest, ThrottledLines) {
  GCTime& time = GCTime::Instance();
  time.Start();
  io.StartFileLog();
  time.Update();
  // All ten calls fall between two clock updates. Once a line is due in a frame, the other lines
  // of that frame are let through too, so the throttle limits frames and not single lines.
  for (int i = 0; i < 10; ++i) io.WriteTimeFileLine("same frame", 1000);
  EXPECT_EQ(Count(Log(), "same frame\n"), 10u);

  // 180 frames at 60 per second after the line at 0 ms: one line per 1000 ms (at 1000, 2000
  // and 3000 ms).
  for (int frame = 0; frame < 180; ++frame) {
    engine::Time::Instance().EndFrame();
    time.Update();
    io.WriteTimeFileLine("per frame", 1000);
  }
  EXPECT_EQ(Count(Log(), "per frame\n"), 3u);

  // A long period must not overflow into "always write".
  engine::Time::Instance().AdvanceVirtual(1000000000);
  time.Update();
  io.WriteTimeFileLine("long period", 1000);
  time.Update();
  // Adding this period to a time in 32 bits would wrap to a negative number, and the line would
  // seem overdue. The count of 1 shows that only the first call wrote.
  io.WriteTimeFileLine("long period", std::numeric_limits<int>::max());
  EXPECT_EQ(Count(Log(), "long period\n"), 1u);
  io.Stop();
}

TEST_F(LogTest, LinesFromASecondThreadStayWhole) {
  io.StartFileLog();
  std::thread other([&] {
    for (int i = 0; i < 2000; ++i) io.WriteLine("connect thread line " + std::to_string(i));
  });
  for (int i = 0; i < 2000; ++i) io.WriteLine("main thread line " + std::to_string(i));
  other.join();
  io.Stop();
  std::istringstream lines(Log());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, kFirstLine);
  // The threads may interleave in any way, but each must keep its own order, so each has a counter
  // for the line expected next.
  int main_lines = 0, other_lines = 0, next_main = 0, next_other = 0;
  while (std::getline(lines, line)) {
    if (line == "main thread line " + std::to_string(next_main)) {
      ++main_lines, ++next_main;
    } else if (line == "connect thread line " + std::to_string(next_other)) {
      ++other_lines, ++next_other;
    } else {
      ADD_FAILURE() << "torn or reordered line: " << line;
      // After one bad line the counters no longer match what follows, and every later line would
      // be reported too.
      break;
    }
  }
  EXPECT_EQ(main_lines, 2000);
  EXPECT_EQ(other_lines, 2000);
}

TEST_F(LogTest, DebugCallStatistics) {
  io.StartFileLog();
  GCDebug& debug = GCDebug::Instance();
  debug.StasticsPythonCallCSharpMethod("GCNet", "GCNet", "Send");  // off: not counted
  EXPECT_FALSE(debug.IsCounting());

  debug.StasticsPythonCallCSharp(true);  // on, empty table: no lines
  debug.StasticsPythonCallCSharpMethod("GCNet", "GCNet", "Send");
  // With an empty first name the key uses the second, giving "GCTime:get_Instance". Otherwise the
  // first name wins, as in "GCHttpRequestFile:Start" below.
  debug.StasticsPythonCallCSharpMethod("", "GCTime", "get_Instance");  // static: declaring type
  debug.StasticsPythonCallCSharpMethod("GCNet", "GCNet", "Send");
  debug.StasticsPythonCallCSharpMethod("GCHttpRequestFile", "GCHttpRequest", "Start");
  EXPECT_EQ(debug.CallCount("GCNet:Send"), 2);
  // Switching on while already on prints the table and keeps counting. The lines come in the order
  // the keys were first seen, neither alphabetical nor resorted later.
  debug.StasticsPythonCallCSharp(true);
  debug.StasticsPythonCallCSharpMethod("GCNet", "GCNet", "Send");
  debug.StasticsPythonCallCSharp(true);  // the same table again, not reset
  // Switching off drops the counts without printing, so the log holds two tables, with GCNet:Send
  // at 2 and then 3.
  debug.StasticsPythonCallCSharp(false);
  EXPECT_FALSE(debug.IsCounting());
  EXPECT_EQ(debug.CallCount("GCNet:Send"), 0);
  debug.StasticsPythonCallCSharp(true);  // counts start again from nothing: no lines
  io.Stop();
  EXPECT_EQ(Log(),
            kFirstLine + "\n"
            "GCNet:Send ==> 2\nGCTime:get_Instance ==> 1\nGCHttpRequestFile:Start ==> 1\n"
            "GCNet:Send ==> 3\nGCTime:get_Instance ==> 1\nGCHttpRequestFile:Start ==> 1\n");
}
