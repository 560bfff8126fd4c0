#include "platform/engine/Random.h"

#include <chrono>

namespace engine {

Random& Random::Instance() {
  static auto* instance = new Random(static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  return *instance;
}

void Random::Seed(uint64_t seed) {
  // splitmix64 spreads any seed, 0 included, over a state that is never all zero.
  uint64_t x = seed;
  for (int k = 0; k < 2; ++k) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    s_[2 * k] = static_cast<uint32_t>(z);
    s_[2 * k + 1] = static_cast<uint32_t>(z >> 32);
  }
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t Random::Next() {
  uint32_t t = s_[0] ^ (s_[0] << 11);
  s_[0] = s_[1];
  s_[1] = s_[2];
  s_[2] = s_[3];
  s_[3] = s_[3] ^ (s_[3] >> 19) ^ t ^ (t >> 8);
  return s_[3];
}

float Random::Value() {
  // 24 bits over 2^24 - 1 steps: 0 and 1 both reachable, every step the same size.
  return static_cast<float>(Next() >> 8) / static_cast<float>((1u << 24) - 1);
}

int32_t Random::Range(int32_t min, int32_t max) {
  if (max <= min) return min;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  // Rejection keeps every value equally likely.
  uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
  uint64_t x;
  do {
    x = Next();
  } while (x >= limit);
  return static_cast<int32_t>(min + static_cast<int64_t>(x % span));
}

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

}  // namespace engine
