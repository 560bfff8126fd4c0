// A rectangle of grids clamped to the map, with a row-by-row iterator: rows from top
// (smallest grid_y) to bottom, and within a row from left (smallest grid_x) to right, all
// inclusive. The empty rectangle has left = top = 2147483647 and right = bottom = 0.
//
//   RectIter r;
//   r.Reset(cx, cy, half_w, half_h);      // clamped to 0 … N − 1 of WorldMapMgr
//   r.BeginIter();
//   int32_t x, y;
//   while (r.IterNext(&x, &y)) ...
//
// The shared Instance() is a scratch rectangle: not reentrant. Main thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <tuple>

class RectIter {
 public:
  static constexpr int32_t EMPTY = 2147483647;

  static RectIter& Instance();
  RectIter() = default;

  bool IsEmpty() const { return left == EMPTY && top == EMPTY; }
  void SetEmpty();
  bool IsInRange(int32_t x, int32_t y) const {
    return left <= x && x <= right && top <= y && y <= bottom;
  }
  void Reset(int32_t center_x, int32_t center_y, int32_t half_width, int32_t half_height);
  void ResetRing(int32_t center_x, int32_t center_y, int32_t ring_cnt) {
    Reset(center_x, center_y, ring_cnt, ring_cnt);
  }
  void BeginIter();
  // The next grid, or false (x = y = −1) when the iteration is over. Asking again after the
  // end, or after Reset without BeginIter, logs "RectIter::MoveNext is end".
  bool IterNext(int32_t* x, int32_t* y);
  // For the scripts: (more, x, y).
  std::tuple<bool, int32_t, int32_t> IterNext();
  // Copies the bounds, not the iteration state.
  void Assign(const RectIter& another);

  int32_t Left() const { return left; }
  int32_t Right() const { return right; }
  int32_t Top() const { return top; }
  int32_t Bottom() const { return bottom; }

  // Whether the rectangle holds no grid (empty, or turned inside out by a far centre).
  bool HoldsNoGrid() const { return left > right || top > bottom; }

  int32_t left = EMPTY;
  int32_t top = EMPTY;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t iter_x = 0;
  int32_t iter_y = 0;
  bool is_end = true;
};

// Calls f(x, y) for every grid of `a` that lies outside `b`, in a's row-by-row order, the
// order IterNext gives. Only those grids are visited: rows of a beside b whole, rows that
// b shares only left and right of it, so the cost follows the difference of the two.
namespace worldmap {

template <class F>
void ForEachGridOutside(const RectIter& a, const RectIter& b, F&& f) {
  if (a.HoldsNoGrid()) return;
  const bool b_holds_none = b.HoldsNoGrid();
  for (int64_t y = a.top; y <= a.bottom; ++y) {
    int64_t first_skip = a.right + int64_t{1}, last_skip = a.right;  // nothing skipped
    if (!b_holds_none && y >= b.top && y <= b.bottom) {
      first_skip = std::max<int64_t>(a.left, b.left);
      last_skip = std::min<int64_t>(a.right, b.right);
    }
    for (int64_t x = a.left; x <= a.right; ++x) {
      if (x == first_skip && first_skip <= last_skip) {
        x = last_skip;
        continue;
      }
      f(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
  }
}

}  // namespace worldmap
