/*
 * Runs calls that were queued as 32-bit words in a bound buffer. BindInt32Buffer sets the memory,
 * SetWriteCnt tells how many words are filled, and CallAll or the Update hooked to GCTime turns
 * them into calls through CallTo. A call is its function id negated, followed by arguments the
 * function reads itself. All readers share read_cnt, so each function must consume exactly its own
 * arguments or the next id is read from the wrong place.
 */
#include "client/script/GCBatchCall.h"

#include <Python.h>

#include <algorithm>
#include <climits>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCDelegate.h"

GCBatchCall& GCBatchCall::Instance() {
  // The built-in functions are registered before the instance becomes reachable, so they hold
  // their ids before other code can call SetFunction. RegisterNativeFunctions must not call
  // Instance() itself, as this initialiser is still running.
  static GCBatchCall* instance = [] {
    auto* channel = new GCBatchCall();
    channel->RegisterNativeFunctions();
    return channel;
  }();
  return *instance;
}

// Takes the interpreter lock itself, so the caller need not hold it. Only the address is kept, not
// a reference: the bytearray has to stay alive and keep its size while it is bound.
void GCBatchCall::BindInt32Buffer(PyObject* buffer) {
  PyGILState_STATE lock = PyGILState_Ensure();
  GCGuard([&] {
    if (!buffer || !PyByteArray_Check(buffer)) {
      GCIO::Instance().WriteLine("GE_EXC, buffer is not bytearray");
      return;
    }
    Py_ssize_t size = PyByteArray_GET_SIZE(buffer);
    BindInt32Buffer(PyByteArray_AS_STRING(buffer),
                    static_cast<int32_t>(std::min<Py_ssize_t>(size, INT32_MAX)));
  });
  PyGILState_Release(lock);
}

void GCBatchCall::BindInt32Buffer(const void* head, int32_t byte_size) {
  // The old binding is dropped first, so a refused one leaves no buffer. The counts are left as
  // they were.
  buffer_head = nullptr;
  buffer_byte_size = 0;
  if (!head || byte_size <= 0) return;
  buffer_head = static_cast<const uint8_t*>(head);
  buffer_byte_size = byte_size;
}

// Counts words, not bytes: 16 bytes allow up to 4. A refused count leaves the previous one in
// force.
void GCBatchCall::SetWriteCnt(int32_t int_cnt) {
  // In 64 bits: a huge count must not wrap around and pass the check.
  if (static_cast<int64_t>(int_cnt) * 4 > buffer_byte_size) {
    GCIO::Instance().WriteLine("GE_EXC, int cnt(" + std::to_string(int_cnt) +
                               ") * 4 > buffer_byte_size(" + std::to_string(buffer_byte_size) +
                               ")");
    return;
  }
  write_cnt = int_cnt;
}

int32_t GCBatchCall::ReadNextInt32Refused() {
  GCIO& io = GCIO::Instance();
  if (!buffer_head) {
    io.WriteLine("GE_EXC, ReadNextInt32 without buffer.");
  } else if (read_cnt >= write_cnt) {
    io.WriteLine("GE_EXC, read cnt(" + std::to_string(read_cnt) + ") > write cnt(" +
                 std::to_string(write_cnt) + ")");
  } else {
    // The count was set for a larger buffer than the one bound now: never read past it.
    io.WriteLine("GE_EXC, read cnt(" + std::to_string(read_cnt) + ") beyond buffer_byte_size(" +
                 std::to_string(buffer_byte_size) + ")");
  }
  return 0;
}

void GCBatchCall::Start() {
  auto step = GCDelegate::EmptyDelegate::Bind(this, &GCBatchCall::Update);
  GCTime& time = GCTime::Instance();
  // Removing first keeps a repeated Start from subscribing Update twice.
  time.update_driven -= step;
  time.update_driven += step;
}

// Rewinds even if CallTo stopped early, which drops the rest of that batch.
void GCBatchCall::CallAll() {
  if (read_cnt < write_cnt) CallTo(write_cnt);
  read_cnt = 0;
}

// Spreads a backlog over several updates: with 900 words left and a minimum of 10 it aims for 30
// words, with 60 left for 10.
void GCBatchCall::Update() {
  int64_t left = static_cast<int64_t>(write_cnt) - read_cnt;
  if (left <= 0) return;
  CallTo(read_cnt + std::max<int64_t>(left / 30, call_cnt_per_update));
}

// The target counts words and is checked only between calls, so the last call may read its
// arguments beyond it.
void GCBatchCall::CallTo(int64_t to_cnt) {
  const int64_t target = std::min<int64_t>(write_cnt, to_cnt);
  GCIO& io = GCIO::Instance();
  while (read_cnt < target) {
    int32_t word = ReadNextInt32();
    // Ids are queued as zero or negative, so a positive word means the position is not at the
    // start of a call.
    if (word >= 1) {
      io.WriteLine("GE_EXC, find batch call serious error");
      return;
    }
    // Widened first, because the smallest 32-bit value has no positive counterpart in 32 bits.
    int64_t k = -static_cast<int64_t>(word);
    if (k >= FUNCTION_CNT) {
      io.WriteLine("function id(" + std::to_string(k) + ") too big");
      return;
    }
    const GCDelegate::EmptyDelegate& function = function_list[static_cast<size_t>(k)];
    if (function.empty()) {
      io.WriteLine("function id(" + std::to_string(k) + ") is null");
      return;
    }
    GCGuard([&] { function(); });
  }
}

// An id can be set once; the first function stays.
bool GCBatchCall::SetFunction(int32_t id, const GCDelegate::EmptyDelegate& f) {
  if (id < 0 || id >= FUNCTION_CNT) {
    GCIO::Instance().WriteLine("GE_EXC, batch function id(" + std::to_string(id) +
                               ") out of range");
    return false;
  }
  if (!function_list[static_cast<size_t>(id)].empty()) {
    GCIO::Instance().WriteLine("GE_EXC, batch function id(" + std::to_string(id) +
                               ") already set");
    return false;
  }
  function_list[static_cast<size_t>(id)] = f;
  return true;
}

void GCBatchCall::RegisterNativeFunctions() {
  using D = GCDelegate::EmptyDelegate;
  SetFunction(WRITE_LINE, D::Bind(this, &GCBatchCall::WriteLineCall));
  SetFunction(WRITE_FILE_LINE, D::Bind(this, &GCBatchCall::WriteFileLineCall));
  SetFunction(WRITE_INTS, D::Bind(this, &GCBatchCall::WriteIntsCall));
}

// Text fills whole words: 5 bytes take 2 words, the last 3 bytes being padding. The length is
// checked before read_cnt moves.
std::string GCBatchCall::ReadNextText(int32_t n) {
  int64_t words = (static_cast<int64_t>(n) + 3) / 4;
  int64_t queued = std::min<int64_t>(write_cnt, buffer_byte_size / 4) - read_cnt;
  if (n < 0 || words > queued)
    throw GCError("batch text of " + std::to_string(n) + " bytes, " + std::to_string(queued) +
                  " words queued");
  if (n == 0) return std::string();
  std::string text(reinterpret_cast<const char*>(buffer_head) + static_cast<size_t>(read_cnt) * 4,
                   static_cast<size_t>(n));
  read_cnt += static_cast<int32_t>(words);
  return text;
}

void GCBatchCall::WriteLineCall() { GCIO::Instance().WriteLine(ReadNextText(ReadNextInt32())); }

void GCBatchCall::WriteFileLineCall() {
  GCIO::Instance().WriteFileLine(ReadNextText(ReadNextInt32()));
}

// The words 3, 7, 8, 9 write "7 8 9"; a count of 0 writes an empty line.
void GCBatchCall::WriteIntsCall() {
  int32_t n = ReadNextInt32();
  int64_t queued = static_cast<int64_t>(write_cnt) - read_cnt;
  if (n < 0 || n > queued)
    throw GCError("batch ints count " + std::to_string(n) + ", " + std::to_string(queued) +
                  " words queued");
  std::string line;
  for (int32_t i = 0; i < n; ++i) {
    if (i) line += ' ';
    line += std::to_string(ReadNextInt32());
  }
  GCIO::Instance().WriteLine(line);
}
