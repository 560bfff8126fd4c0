// One decoration slot of a grid editor: the decoration's template (string id, 0 = empty
// slot), where in the grid it stands, and the grid object shown for it while there is one.
#pragma once

#include <cstdint>

#include "client/worldmap/GridObjectPos.h"

class GridObject;

struct GridDecorateInfo {
  int32_t grid_decorate_string_id = 0;
  int32_t grid_decorate_pos_enum = static_cast<int32_t>(GridObjectPos::zero);
  GridObject* grid_object = nullptr;

  void Set(int32_t string_id, GridObjectPos pos) {
    grid_decorate_string_id = string_id;
    grid_decorate_pos_enum = static_cast<int32_t>(pos);
  }
};
