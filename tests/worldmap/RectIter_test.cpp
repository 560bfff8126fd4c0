/*
 * Checks the grid rectangle that is clamped to the map, walked grid by grid and subtracted from
 * another. Bounds are inclusive and come from a centre and half sizes, limited by the map size
 * given to WorldMapMgr, so Init must run before a rectangle is set. A walk needs BeginIter first,
 * then IterNext until it returns false. The plain walk also serves as the reference for the
 * difference of two rectangles.
 */
#include "client/worldmap/RectIter.h"

#include <utility>
#include <vector>

#include "client/worldmap/WorldMapMgr.h"
#include "tests/worldmap/support/MapFixture.h"

namespace {

using Grids = std::vector<std::pair<int32_t, int32_t>>;

// Runs one full walk. BeginIter makes it repeatable on the same rectangle. The final, failing
// IterNext must set both outputs to -1, even when the rectangle is empty and x and y were never
// written before.
Grids All(RectIter& r) {
  Grids out;
  r.BeginIter();
  int32_t x, y;
  while (r.IterNext(&x, &y)) out.emplace_back(x, y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
  return out;
}

}  // namespace

TEST(RectIterBounds, ResetClampsToTheMap) {
  struct Case {
    int32_t cx, cy, hw, hh;
    int32_t left, top, right, bottom;
  };
  // Each side is clamped by itself: centre 1 with half size 3 spans -2 to 4 and becomes 0 to 4, so
  // the rectangle shrinks and is not shifted.
  const Case cases[] = {
      {1, 1, 3, 3, 0, 0, 4, 4},
      {98, 98, 3, 3, 95, 95, 99, 99},
      {50, 40, 2, 5, 48, 35, 52, 45},
      {0, 99, 0, 0, 0, 99, 0, 99},
      {2147483647, 5, 2147483647, 1, 0, 4, 99, 6},  // no wrap-around in the sums
  };
  WorldMapMgr::Instance().Init(100, 10);
  RectIter r;
  EXPECT_TRUE(r.IsEmpty());
  for (const Case& c : cases) {
    r.Reset(c.cx, c.cy, c.hw, c.hh);
    EXPECT_EQ((std::vector<int32_t>{r.Left(), r.Top(), r.Right(), r.Bottom()}),
              (std::vector<int32_t>{c.left, c.top, c.right, c.bottom}))
        << "centre " << c.cx << ", " << c.cy;
    EXPECT_FALSE(r.IsEmpty());
  }
  r.ResetRing(10, 20, 1);
  // Ring 1 around (10, 20) spans 9 to 11 and 19 to 21, and both end corners belong to it.
  EXPECT_TRUE(r.IsInRange(9, 19) && r.IsInRange(11, 21));
  EXPECT_FALSE(r.IsInRange(12, 20) || r.IsInRange(10, 18));
  RectIter copy;
  copy.Assign(r);
  EXPECT_EQ(copy.Left(), 9);
  EXPECT_EQ(copy.Bottom(), 21);
  r.SetEmpty();
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_FALSE(r.IsInRange(0, 0));
}

TEST_F(MapTest, IteratesRowByRowThenEndsAndLogsAskingAgain) {
  WorldMapMgr::Instance().Init(100, 10);
  RectIter r;
  r.Reset(2, 5, 0, 0);
  // The bounds are widened by hand to 2 by 2, since a centre with equal half sizes gives an odd
  // width away from the map's edges.
  r.right = 3;
  r.bottom = 6;
  EXPECT_EQ(All(r), (Grids{{2, 5}, {3, 5}, {2, 6}, {3, 6}}));
  // The call that ends the walk is silent; only asking again after it is logged.
  EXPECT_EQ(LogCount("RectIter::MoveNext is end"), 0);
  int32_t x = 0, y = 0;
  EXPECT_FALSE(r.IterNext(&x, &y));
  EXPECT_EQ(LogCount("RectIter::MoveNext is end"), 1);

  // Reset without BeginIter yields nothing, with the same line.
  r.ResetRing(5, 5, 1);
  EXPECT_FALSE(r.IterNext(&x, &y));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(-1, -1));
  EXPECT_EQ(LogCount("RectIter::MoveNext is end"), 2);
  EXPECT_EQ(All(r).size(), 9u);
}

TEST_F(MapTest, EmptyAndInsideOutRectanglesYieldNothing) {
  WorldMapMgr::Instance().Init(100, 10);
  RectIter r;
  EXPECT_TRUE(All(r).empty());
  // A centre beyond the map's edge: left 197 > right 99. No grid outside the map comes out.
  r.ResetRing(200, 50, 3);
  EXPECT_GT(r.Left(), r.Right());
  EXPECT_TRUE(All(r).empty());
  // Rows -13 to -7 lie wholly above the map.
  r.ResetRing(50, -10, 3);
  EXPECT_TRUE(All(r).empty());
  EXPECT_EQ(LogCount("RectIter::MoveNext is end"), 0);
}

TEST(RectIterDifference, VisitsExactlyTheGridsOutsideInIterationOrder) {
  WorldMapMgr::Instance().Init(100, 10);
  struct Case {
    int32_t ax, ay, ahw, ahh, bx, by, bhw, bhh;
  };
  // In the first case a spans grid_x 7 to 13 and b 8 to 14, both over the same five rows, so just
  // the five grids of column 7 are visited.
  const Case cases[] = {
      {10, 10, 3, 2, 11, 10, 3, 2},   // one step along grid_x
      {10, 10, 3, 2, 10, 9, 3, 2},    // one step along grid_y
      {10, 10, 3, 2, 12, 12, 3, 2},   // diagonal
      {10, 10, 3, 3, 10, 10, 1, 1},   // b inside a: a ring
      {10, 10, 1, 1, 10, 10, 3, 3},   // a inside b: nothing
      {10, 10, 2, 2, 50, 50, 2, 2},   // disjoint: all of a
      {0, 0, 3, 3, 1, 99, 3, 3},      // clamped at the map's corners
      {10, 10, 2, 2, 200, 10, 2, 2},  // b inside out: all of a
      {200, 10, 2, 2, 10, 10, 2, 2},  // a inside out: nothing
  };
  for (const Case& c : cases) {
    RectIter a, b;
    a.Reset(c.ax, c.ay, c.ahw, c.ahh);
    b.Reset(c.bx, c.by, c.bhw, c.bhh);
    Grids expected;
    // The slow but obvious answer: walk all of a and drop what b contains. Comparing vectors, not
    // sets, checks the visiting order and rules out duplicates too.
    for (const auto& g : All(a))
      if (!b.IsInRange(g.first, g.second)) expected.push_back(g);
    Grids visited;
    worldmap::ForEachGridOutside(a, b, [&](int32_t x, int32_t y) { visited.emplace_back(x, y); });
    EXPECT_EQ(visited, expected) << "a at " << c.ax << ", " << c.ay << "; b at " << c.bx << ", " << c.by;
  }
  RectIter empty, some;
  some.ResetRing(5, 5, 1);
  int n = 0;
  worldmap::ForEachGridOutside(empty, some, [&](int32_t, int32_t) { ++n; });
  EXPECT_EQ(n, 0);
  // Subtracting an empty rectangle leaves all 3 * 3 grids.
  worldmap::ForEachGridOutside(some, empty, [&](int32_t, int32_t) { ++n; });
  EXPECT_EQ(n, 9);
}
