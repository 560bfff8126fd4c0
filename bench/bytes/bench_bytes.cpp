// One batched call with three integer arguments against the same operation called directly
// through its C++ function, measured side by side in one run. The batched figure is the whole
// per-call cost on the native side: the call word, the table look-up, the protected call and
// three ReadNextInt32.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "client/script/GCBatchCall.h"
#include "client/script/GCDelegate.h"

namespace {

volatile int64_t g_sink = 0;

// The operation: stands for a map or animation call taking three integers.
__attribute__((noinline)) void Operation(int32_t a, int32_t b, int32_t c) {
  g_sink = g_sink + a * static_cast<int64_t>(b) + c;
}

template <class F>
double BestNanosPerCall(int calls, F&& run) {
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    auto start = std::chrono::steady_clock::now();
    run();
    auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count() / calls);
  }
  return best;
}

}  // namespace

int main() {
  constexpr int kCalls = 1000000;
  constexpr int32_t kId = 4;

  std::vector<int32_t> args(static_cast<size_t>(kCalls) * 3);
  for (size_t i = 0; i < args.size(); ++i) args[i] = static_cast<int32_t>(i % 1000);

  double direct = BestNanosPerCall(kCalls, [&] {
    for (int i = 0; i < kCalls; ++i) Operation(args[3 * i], args[3 * i + 1], args[3 * i + 2]);
  });

  GCBatchCall batch;
  batch.SetFunction(kId, GCDelegate::EmptyDelegate::Of(&batch, [&batch] {
    int32_t a = batch.ReadNextInt32();
    int32_t b = batch.ReadNextInt32();
    int32_t c = batch.ReadNextInt32();
    Operation(a, b, c);
  }));
  std::vector<int32_t> words;
  words.reserve(static_cast<size_t>(kCalls) * 4);
  for (int i = 0; i < kCalls; ++i)
    words.insert(words.end(), {-kId, args[3 * i], args[3 * i + 1], args[3 * i + 2]});
  batch.BindInt32Buffer(words.data(), static_cast<int32_t>(words.size() * 4));
  batch.SetWriteCnt(static_cast<int32_t>(words.size()));
  double batched = BestNanosPerCall(kCalls, [&] { batch.CallAll(); });

  std::printf("direct C++ call, 3 int args:  %8.2f ns/call\n", direct);
  std::printf("batched call, 3 int args:     %8.2f ns/call\n", batched);
  std::printf("ratio batched / direct:       %8.2f x\n", batched / direct);
  std::printf("result: batched_vs_direct_call %.3f\n", batched / direct);
  return 0;
}
