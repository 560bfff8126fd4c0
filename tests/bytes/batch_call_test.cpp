#include "client/script/GCBatchCall.h"

#include <regex>

#include "client/core/Failure.h"
#include "client/core/GCTime.h"
#include "client/script/GCDelegate.h"
#include "tests/bytes/support/BytesTestSupport.h"

namespace {

// The log without the warning filter's date lines (one after every captured failure line),
// which belong to the warning reports, not to what these tests check.
inline std::string WithoutWarnDates(const std::string& text) {
  static const std::regex date(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\n)");
  return std::regex_replace(text, date, "");
}

class GCBatchCallTest : public TempFolderTest {
 protected:
  // Binds the words as the buffer (with room for `capacity` words) and sets the count.
  void Queue(std::vector<int32_t> words, size_t capacity = 256) {
    buffer_ = words;
    buffer_.resize(std::max(capacity, words.size()));
    batch_.BindInt32Buffer(buffer_.data(), static_cast<int32_t>(buffer_.size() * 4));
    batch_.SetWriteCnt(static_cast<int32_t>(words.size()));
  }
  // The log without its first line.
  std::string Log() const {
    std::string text = WithoutWarnDates(LogText());
    return text.substr(text.find('\n') + 1);
  }
  // A function of id k that reads n arguments and records them.
  void Record(int32_t k, int n) {
    batch_.SetFunction(k, GCDelegate::EmptyDelegate::Of(this, [this, k, n] {
      std::string call = std::to_string(k) + "(";
      for (int i = 0; i < n; ++i) call += (i ? "," : "") + std::to_string(batch_.ReadNextInt32());
      calls_ += call + ")";
    }));
  }

  GCBatchCall batch_;
  std::vector<int32_t> buffer_;
  std::string calls_;
};

TEST_F(GCBatchCallTest, FaultsStopTheRunAfterTheWordThatCausedThem) {
  struct Case {
    std::vector<int32_t> words;
    const char* log;
    int32_t read_cnt;
  };
  const Case cases[] = {
      {{0, -1}, "function id(0) is null\n", 1},
      {{3, -1}, "GE_EXC, find batch call serious error\n", 1},
      {{-12}, "function id(12) too big\n", 1},
      {{-10}, "function id(10) too big\n", 1},
      {{-1, 7, -5, 0}, "function id(5) is null\n", 3},
      {{-1, 7, 1}, "GE_EXC, find batch call serious error\n", 3},
      {{INT32_MIN}, "function id(2147483648) too big\n", 1},
  };
  for (const Case& c : cases) {
    GCBatchCall fresh;
    std::string before = Log();
    batch_.read_cnt = 0;
    batch_.function_list = fresh.function_list;
    Record(1, 1);
    Queue(c.words);
    batch_.Update();  // the per-frame step does not rewind, so the position shows
    EXPECT_EQ(Log().substr(before.size()), c.log) << c.log;
    EXPECT_EQ(batch_.read_cnt, c.read_cnt) << c.log;
  }
}

TEST_F(GCBatchCallTest, CallAllRunsEveryCallInOrderAndRewinds) {
  Record(0, 0);
  Record(4, 3);
  Record(9, 1);
  Queue({-4, 1, 2, 3, 0, -9, -5, -4, 7, 8, 9});
  batch_.CallAll();
  EXPECT_EQ(calls_, "4(1,2,3)0()9(-5)4(7,8,9)");
  EXPECT_EQ(batch_.read_cnt, 0);
  EXPECT_EQ(batch_.write_cnt, 11);
  EXPECT_EQ(Log(), "");
  // The next batch starts at offset 0; a count of 0 runs nothing.
  buffer_[0] = 0;
  batch_.SetWriteCnt(1);
  batch_.CallAll();
  EXPECT_EQ(calls_, "4(1,2,3)0()9(-5)4(7,8,9)0()");
  batch_.SetWriteCnt(0);
  batch_.CallAll();
  EXPECT_EQ(calls_, "4(1,2,3)0()9(-5)4(7,8,9)0()");
}

TEST_F(GCBatchCallTest, AFailingCallIsLoggedAndTheRunGoesOn) {
  batch_.SetFunction(2, GCDelegate::EmptyDelegate::Of(this, [this] {
    batch_.ReadNextInt32();
    throw GCError("map call refused");
  }));
  Record(3, 1);
  Queue({-2, 5, -3, 6});
  batch_.CallAll();
  EXPECT_EQ(calls_, "3(6)");
  EXPECT_NE(Log().find("GCError: map call refused\n"), std::string::npos) << Log();
}

TEST_F(GCBatchCallTest, ReadNextInt32RefusesWithoutBufferOrWords) {
  EXPECT_EQ(batch_.ReadNextInt32(), 0);
  EXPECT_EQ(Log(), "GE_EXC, ReadNextInt32 without buffer.\n");
  Queue({1, 2, 3, 4, 5, 6});
  batch_.SetWriteCnt(5);
  batch_.read_cnt = 5;
  EXPECT_EQ(batch_.ReadNextInt32(), 0);
  EXPECT_EQ(batch_.read_cnt, 5);
  EXPECT_NE(Log().find("GE_EXC, read cnt(5) > write cnt(5)\n"), std::string::npos);
  batch_.read_cnt = 4;
  EXPECT_EQ(batch_.ReadNextInt32(), 5);
  EXPECT_EQ(batch_.read_cnt, 5);
}

TEST_F(GCBatchCallTest, SetWriteCntMustFitTheBuffer) {
  Queue({}, 256);  // 1,024 bytes
  batch_.SetWriteCnt(256);
  EXPECT_EQ(batch_.write_cnt, 256);
  batch_.SetWriteCnt(300);
  batch_.SetWriteCnt(1 << 30);  // times 4 must not wrap around to 0
  EXPECT_EQ(batch_.write_cnt, 256);
  EXPECT_EQ(Log(),
            "GE_EXC, int cnt(300) * 4 > buffer_byte_size(1024)\n"
            "GE_EXC, int cnt(1073741824) * 4 > buffer_byte_size(1024)\n");
}

TEST_F(GCBatchCallTest, RebindingASmallerBufferNeverReadsPastIt) {
  Record(1, 1);
  Queue({-1, 1, -1, 2, -1, 3}, 6);
  std::vector<int32_t> small = {-1, 9};
  batch_.BindInt32Buffer(small.data(), 8);  // counts stay: write_cnt is still 6
  EXPECT_EQ(batch_.write_cnt, 6);
  batch_.CallAll();
  EXPECT_EQ(calls_, "1(9)");
  EXPECT_NE(Log().find("GE_EXC, read cnt(2) beyond buffer_byte_size(8)\n"), std::string::npos)
      << Log();
}

TEST_F(GCBatchCallTest, PerFrameStepRunsAShareAndCallAllTheRest) {
  Record(0, 0);
  Queue(std::vector<int32_t>(1000, 0), 1000);
  // max(left / 30, call_cnt_per_update) further words each frame.
  batch_.Update();
  EXPECT_EQ(batch_.read_cnt, 100);
  batch_.Update();
  EXPECT_EQ(batch_.read_cnt, 200);
  batch_.SetCallCntPerUpdate(10);
  batch_.Update();  // 800 left: 26
  EXPECT_EQ(batch_.read_cnt, 226);
  batch_.CallAll();
  EXPECT_EQ(batch_.read_cnt, 0);
  EXPECT_EQ(calls_.size(), 1000u * 3u);
  // The count stays after CallAll: the scripts set the next batch's count, 0 when there is
  // nothing new, and until then the step would take the old words as a new batch.
  batch_.SetWriteCnt(0);
  batch_.Update();
  EXPECT_EQ(calls_.size(), 1000u * 3u);
  EXPECT_EQ(Log(), "");
}

TEST_F(GCBatchCallTest, PerFrameStepFinishesACallThatStartsInItsShare) {
  Record(2, 3);
  batch_.SetCallCntPerUpdate(1);
  Queue({-2, 1, 2, 3, -2, 4, 5, 6});
  batch_.Update();
  EXPECT_EQ(calls_, "2(1,2,3)");
  EXPECT_EQ(batch_.read_cnt, 4);
  batch_.Update();
  EXPECT_EQ(calls_, "2(1,2,3)2(4,5,6)");
  batch_.Update();
  EXPECT_EQ(batch_.read_cnt, 8);
}

TEST_F(GCBatchCallTest, StartPutsTheStepOnTheFrameListOnce) {
  Record(0, 0);
  batch_.SetCallCntPerUpdate(1);
  Queue({0, 0, 0, 0});
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  GCTime::Instance().Start();
  batch_.Start();
  batch_.Start();
  GCTime::Instance().Update();  // the frame tick runs the per-frame list
  EXPECT_EQ(calls_, "0()");
  GCTime::Instance().Update();
  EXPECT_EQ(calls_, "0()0()");
}

TEST_F(GCBatchCallTest, SetFunctionRefusesTakenAndOutOfRangeIds) {
  EXPECT_TRUE(batch_.SetFunction(9, GCDelegate::EmptyDelegate::Of(this, [] {})));
  EXPECT_FALSE(batch_.SetFunction(9, GCDelegate::EmptyDelegate::Of(this, [] {})));
  EXPECT_FALSE(batch_.SetFunction(10, GCDelegate::EmptyDelegate::Of(this, [] {})));
  EXPECT_FALSE(batch_.SetFunction(-1, GCDelegate::EmptyDelegate::Of(this, [] {})));
  EXPECT_EQ(Log(),
            "GE_EXC, batch function id(9) already set\n"
            "GE_EXC, batch function id(10) out of range\n"
            "GE_EXC, batch function id(-1) out of range\n");
}

// Words holding text: n, then the UTF-8 bytes four to a word.
std::vector<int32_t> Text(const std::string& s) {
  std::vector<int32_t> words = {static_cast<int32_t>(s.size())};
  words.resize(1 + (s.size() + 3) / 4);
  std::memcpy(words.data() + 1, s.data(), s.size());
  return words;
}

TEST_F(GCBatchCallTest, NativeOperationsWriteTheLog) {
  batch_.RegisterNativeFunctions();
  std::vector<int32_t> words;
  auto add = [&](int32_t id, std::vector<int32_t> args) {
    words.push_back(-id);
    words.insert(words.end(), args.begin(), args.end());
  };
  add(GCBatchCall::WRITE_LINE, Text("march 12 \xE4\xB8\xAD"));
  add(GCBatchCall::WRITE_INTS, {3, 7, -1, 2147483647});
  add(GCBatchCall::WRITE_FILE_LINE, Text(""));
  add(GCBatchCall::WRITE_INTS, {0});
  add(GCBatchCall::WRITE_LINE, Text("abcd"));
  add(GCBatchCall::WRITE_LINE, {400, 0});  // longer than what is queued: refused, run goes on
  Queue(words);
  batch_.CallAll();
  std::string log = Log();
  EXPECT_EQ(log.substr(0, log.find("GCError")),
            "march 12 \xE4\xB8\xAD\n7 -1 2147483647\n\n\nabcd\n");
  EXPECT_NE(log.find("batch text of 400 bytes, 1 words queued"), std::string::npos) << log;
  EXPECT_NE(log.find("function id(0) is null"), std::string::npos) << log;
}

TEST_F(GCBatchCallTest, ScriptBytearrayIsBoundInPlace) {
  batch_.RegisterNativeFunctions();
  PyObject* buffer = RunPython(
      "import struct\n"
      "result = bytearray(64)\n"
      "struct.pack_into('<5i', result, 0, -3, 3, 10, 20, 30)\n");
  ASSERT_NE(buffer, nullptr);
  batch_.BindInt32Buffer(buffer);
  EXPECT_EQ(batch_.buffer_byte_size, 64);
  EXPECT_EQ(batch_.buffer_head, reinterpret_cast<uint8_t*>(PyByteArray_AS_STRING(buffer)));
  batch_.SetWriteCnt(5);
  batch_.CallAll();
  // The scripts write the next batch into the same bytes; the client reads them in place.
  PyObject* again = RunPython("struct.pack_into('<3i', result, 0, -3, 1, 99)\n");
  Py_XDECREF(again);
  batch_.SetWriteCnt(3);
  batch_.CallAll();

  PyObject* list = RunPython("result = [0] * 16\n");
  batch_.BindInt32Buffer(list);
  EXPECT_EQ(batch_.buffer_byte_size, 64) << "the previous binding stays";
  batch_.BindInt32Buffer(static_cast<PyObject*>(nullptr));
  EXPECT_EQ(Log(), "10 20 30\n99\nGE_EXC, buffer is not bytearray\nGE_EXC, buffer is not bytearray\n");
  Py_XDECREF(list);
  Py_DECREF(buffer);
}

}  // namespace
