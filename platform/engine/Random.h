// A seedable source of random numbers. The engine keeps one process-wide source
// (Random::Instance(), seeded from the clock at first use) for code that wants "some random
// number"; code whose runs must repeat (a battle replay, a test) makes its own and seeds it.
//
//   engine::Random r(42);
//   int die = r.Range(1, 7);        // 1 .. 6: the upper bound of integers is excluded
//   float x = r.Range(-1.f, 1.f);   // -1 .. 1, both included
//
// The sequence for a seed is fixed (xorshift128 state filled by splitmix64 from the seed), so
// it is the same on every machine and build. Not for secrets. Main thread, or one per thread.
#pragma once

#include <cstdint>

namespace engine {

class Random {
 public:
  static Random& Instance();
  explicit Random(uint64_t seed = 0) { Seed(seed); }

  void Seed(uint64_t seed);
  // The next 32 random bits.
  uint32_t Next();
  // [0, 1], both ends included.
  float Value();
  // min .. max - 1; min when max <= min.
  int32_t Range(int32_t min, int32_t max);
  // min .. max, both included; the bounds may come in either order.
  float Range(float min, float max);

 private:
  uint32_t s_[4];
};

}  // namespace engine
