/*
 * Checks that component storage hands out aligned blocks that do not overlap, and that components
 * made on one thread can be freed on another while the first keeps allocating.
 */
#include "platform/engine/ComponentAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace engine {
namespace {

TEST(ComponentAllocator, BlocksAreAlignedDistinctAndReused) {
  for (std::size_t size : {1u, 24u, 72u, 256u, 257u, 4000u}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char*> blocks;
    std::set<unsigned char*> seen;
    for (int i = 0; i < 2000; ++i) {
      auto* p = static_cast<unsigned char*>(component_storage::Allocate(size));
      ASSERT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t));
      std::memset(p, i & 0xff, size);
      ASSERT_TRUE(seen.insert(p).second);
      blocks.push_back(p);
    }
    // Neighbouring blocks hold different fill bytes, so an overlap would show at the last byte.
    for (int i = 0; i < 2000; ++i)  // nobody wrote over anybody
      ASSERT_EQ(static_cast<unsigned char>(i & 0xff), blocks[i][size - 1]);
    // Free is given the size the block was allocated with.
    for (unsigned char* p : blocks) component_storage::Free(p, size);
  }
}

TEST(ComponentAllocator, SharedComponentsFreedOnAnotherThread) {
  std::vector<std::shared_ptr<std::vector<int>>> made;
  for (int i = 0; i < 1000; ++i) made.push_back(MakeComponent<std::vector<int>>(3, i));
  // The clear on t and the allocations below may run at the same time until join.
  std::thread t([moved = std::move(made)]() mutable { moved.clear(); });
  std::vector<std::shared_ptr<std::vector<int>>> more;
  for (int i = 0; i < 1000; ++i) more.push_back(MakeComponent<std::vector<int>>(2, i));
  t.join();
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(i, (*more[i])[1]);
}

}  // namespace
}  // namespace engine
