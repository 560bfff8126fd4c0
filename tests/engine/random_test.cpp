/*
 * Checks that a seed fixes the sequence and that Range keeps to its bounds; the integer form
 * leaves out the upper one, the float form may return it.
 */
#include "platform/engine/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Random, ASeedGivesTheSameSequenceAndOtherSeedsOtherOnes) {
  engine::Random a(42), b(42), c(43), zero(0);
  std::vector<uint32_t> sa, sb, sc;
  for (int i = 0; i < 100; ++i) {
    sa.push_back(a.Next());
    sb.push_back(b.Next());
    sc.push_back(c.Next());
    EXPECT_NE(zero.Next(), 0u);  // a zero seed does not give a stuck state
  }
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, sc);
  a.Seed(42);
  EXPECT_EQ(a.Next(), sa[0]);
}

TEST(Random, RangesStayInsideTheirBoundsAndReachEveryInteger) {
  engine::Random r(7);
  std::vector<int> seen(6);
  for (int i = 0; i < 6000; ++i) {
    int32_t v = r.Range(1, 7);
    ASSERT_GE(v, 1);
    ASSERT_LT(v, 7);
    ++seen[v - 1];
    float f = r.Range(-2.f, 3.f);
    ASSERT_GE(f, -2.f);
    ASSERT_LE(f, 3.f);
  }
  for (int n : seen) EXPECT_GT(n, 800);  // about 1000 each
  // Equal or reversed bounds give back the first one.
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Range(5, 1), 5);
  EXPECT_EQ(r.Range(INT32_MIN, INT32_MIN + 1), INT32_MIN);
  // The width, 4294967295, does not fit in int32_t, so Range must not compute it there.
  int32_t wide = r.Range(INT32_MIN, INT32_MAX);
  EXPECT_LT(wide, INT32_MAX);
}

}  // namespace
