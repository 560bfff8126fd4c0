// The batched call channel. Crossing the script bridge costs time on every call, so the
// scripts queue many native calls in one buffer of 32-bit integers that they own (a
// bytearray) and the client reads in place, and the client runs them later: a share each
// frame, or all at once with CallAll.
//
// Buffer layout: little-endian signed 32-bit words at byte offsets 0, 4, 8, ... A call is a
// call word -k (k >= 0 is the function id; a positive call word is invalid) followed by the
// integer arguments function k reads with ReadNextInt32. The scripts write a batch from
// offset 0, set its length with SetWriteCnt and flush it with CallAll, which runs what is left
// and rewinds the read position to 0. CallAll leaves the count as it was: until the scripts set
// the next batch's count (0 when there is nothing new), the per-frame step takes the old words
// for a new batch.
//
// Function table (FUNCTION_CNT slots, slot k holds function id k). Native subsystems place
// their operations with SetFunction in RegisterNativeFunctions, one visible list; the ids are
// the FunctionId constants below. Chosen where one bridge crossing for many calls pays: calls
// that take only integers, return nothing and come in runs (log lines of a frame, and the
// map and animation calls as they arrive):
//   WRITE_LINE (1)      n, then (n + 3) / 4 words holding n UTF-8 bytes, first byte lowest:
//                       GCIO::WriteLine of that text
//   WRITE_FILE_LINE (2) the same through GCIO::WriteFileLine (the log file only)
//   WRITE_INTS (3)      n, then n integers: GCIO::WriteLine of them in decimal, joined by " "
// Getters do not belong here: a queued call has nowhere to put a result.
//
// Faults are logged ("GE_EXC, ...") and end the current run of calls; nothing reaches the
// scripts. A fault leaves the read position after the word that caused it. Main thread only;
// the buffer's bytes are read in place without locks, and the scripts must keep the bound
// bytearray alive and unresized while it is bound.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "client/script/GCDelegate.h"

struct _object;
typedef struct _object PyObject;

class GCBatchCall {
 public:
  static constexpr int32_t FUNCTION_CNT = 10;
  enum FunctionId : int32_t {
    WRITE_LINE = 1,
    WRITE_FILE_LINE = 2,
    WRITE_INTS = 3,
  };

  // The service, with the native operations in its table.
  static GCBatchCall& Instance();
  // A channel with an empty table.
  GCBatchCall() = default;
  GCBatchCall(const GCBatchCall&) = delete;
  GCBatchCall& operator=(const GCBatchCall&) = delete;

  // Binds a script bytearray as the buffer; anything else logs "GE_EXC, buffer is not
  // bytearray" and keeps the previous binding. Takes the interpreter lock itself; keeps no
  // reference to the object, only its address and size. Counts are not changed.
  void BindInt32Buffer(PyObject* buffer);
  // Binds size bytes at head (none unbinds). Counts are not changed.
  void BindInt32Buffer(const void* head, int32_t byte_size);
  void SetWriteCnt(int32_t int_cnt);
  // The word at the read position, which advances by one; 0 (logged) when there is none.
  int32_t ReadNextInt32() {
    if (buffer_head && read_cnt < write_cnt &&
        (static_cast<int64_t>(read_cnt) + 1) * 4 <= buffer_byte_size) {
      uint32_t u;
      std::memcpy(&u, buffer_head + static_cast<size_t>(read_cnt) * 4, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      u = __builtin_bswap32(u);
#endif
      ++read_cnt;
      return static_cast<int32_t>(u);
    }
    return ReadNextInt32Refused();
  }
  // Puts the per-frame step on GCTime's per-frame list (once, however often it is called).
  void Start();
  // Runs every queued call now, then rewinds the read position to 0.
  void CallAll();
  // The per-frame step: runs max(p / 30, call_cnt_per_update) further words of the batch,
  // where p is what is left of it, so a large batch drains over about 30 frames and a small
  // one in the next frame. A call that starts within the share runs whole.
  void Update();
  void SetCallCntPerUpdate(int32_t v) { call_cnt_per_update = v; }

  // Places f in slot id; refuses (logged, false) an id outside the table or a taken slot.
  bool SetFunction(int32_t id, const GCDelegate::EmptyDelegate& f);
  // Fills the table with the native operations listed above.
  void RegisterNativeFunctions();

  int32_t read_cnt = 0;
  int32_t write_cnt = 0;
  int32_t call_cnt_per_update = 100;
  const uint8_t* buffer_head = nullptr;
  int32_t buffer_byte_size = 0;
  std::array<GCDelegate::EmptyDelegate, FUNCTION_CNT> function_list;

 private:
  void CallTo(int64_t to_cnt);
  int32_t ReadNextInt32Refused();
  // n bytes from the next (n + 3) / 4 words; raises GCError when fewer words are queued.
  std::string ReadNextText(int32_t n);
  void WriteLineCall();
  void WriteFileLineCall();
  void WriteIntsCall();
};
