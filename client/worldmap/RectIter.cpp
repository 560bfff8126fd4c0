#include "client/worldmap/RectIter.h"

#include <algorithm>
#include <limits>

#include "client/core/GCIO.h"
#include "client/worldmap/WorldMapMgr.h"

namespace {

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

RectIter& RectIter::Instance() {
  static RectIter* instance = new RectIter();
  return *instance;
}

void RectIter::SetEmpty() {
  left = top = EMPTY;
  right = bottom = 0;
}

void RectIter::Reset(int32_t center_x, int32_t center_y, int32_t half_width, int32_t half_height) {
  const int64_t last = static_cast<int64_t>(WorldMapMgr::Instance().WorldMapSideGridCnt()) - 1;
  // In 64 bits so that a far centre or a large half size cannot wrap around the map.
  left = ClampToInt32(std::max<int64_t>(int64_t{center_x} - half_width, 0));
  top = ClampToInt32(std::max<int64_t>(int64_t{center_y} - half_height, 0));
  right = ClampToInt32(std::min<int64_t>(int64_t{center_x} + half_width, last));
  bottom = ClampToInt32(std::min<int64_t>(int64_t{center_y} + half_height, last));
  is_end = true;
}

void RectIter::BeginIter() {
  iter_x = left;
  iter_y = top;
  is_end = false;
}

bool RectIter::IterNext(int32_t* x, int32_t* y) {
  *x = -1;
  *y = -1;
  if (is_end) {
    GCIO::Instance().WriteLine("RectIter::MoveNext is end");
    return false;
  }
  // A rectangle turned inside out (a centre beyond the map's edge) holds no grid; stepping
  // through it row by row would yield grids outside the map.
  if (iter_y > bottom || HoldsNoGrid()) {
    is_end = true;
    return false;
  }
  *x = iter_x;
  *y = iter_y;
  if (iter_x >= right) {
    iter_x = left;
    ++iter_y;  // Reset keeps bottom below N, so this never wraps
  } else {
    ++iter_x;
  }
  return true;
}

std::tuple<bool, int32_t, int32_t> RectIter::IterNext() {
  int32_t x, y;
  bool more = IterNext(&x, &y);
  return {more, x, y};
}

void RectIter::Assign(const RectIter& another) {
  left = another.left;
  right = another.right;
  top = another.top;
  bottom = another.bottom;
}
