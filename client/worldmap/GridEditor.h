// The terrain of one grid while the grid is inside the screen window: its type object and up
// to MAX_DECORATE decoration objects, grid objects from the template pools. A building
// standing over the grid hides them (they go back to their pools) until it is gone. Editors
// come from GridEditorMgr's pool and are rebuilt for another grid when the window moves.
// Main thread.
#pragma once

#include <array>
#include <cstdint>

#include "client/worldmap/GridDecorateInfo.h"

class GridObject;

class GridEditor {
 public:
  static constexpr int32_t MAX_DECORATE = 5;

  // Builds the editor for the grid from the terrain tables.
  void Reset(int32_t p_grid_x, int32_t p_grid_y);
  // Forgets the grid: every slot back to empty.
  void Clear();
  // Shows or hides the type and the decorations.
  void SetShowGridType(bool b);

  int32_t GridX() const { return grid_x; }
  int32_t GridY() const { return grid_y; }
  GridObject* GridTypeObject() const { return grid_type_object; }
  bool GridTypeShown() const { return grid_type_shown; }
  // Slots filled by the last Reset (0, 1, 4 or 5).
  int32_t DecorateCnt() const { return decorate_cnt; }

  int32_t grid_x = 0;
  int32_t grid_y = 0;
  int32_t grid_type_string_id = 0;
  GridObject* grid_type_object = nullptr;
  std::array<GridDecorateInfo, MAX_DECORATE> grid_decorate_info{};

 private:
  bool grid_type_shown = true;
  int32_t decorate_cnt = 0;
};
