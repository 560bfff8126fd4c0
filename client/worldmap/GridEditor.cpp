#include "client/worldmap/GridEditor.h"

#include "client/worldmap/GridEditorMgr.h"

void GridEditor::Reset(int32_t p_grid_x, int32_t p_grid_y) {
  const GridEditorMgr& mgr = GridEditorMgr::Instance();
  grid_x = p_grid_x;
  grid_y = p_grid_y;
  grid_type_string_id = mgr.GetGridTypeOfStringID(grid_x, grid_y);
  grid_type_shown = true;
  decorate_cnt = mgr.GetGridDecorateOfStringID(grid_x, grid_y, grid_decorate_info);
  // A link error answers 0 after filling some slots; those must not show up later when the
  // terrain is hidden and shown again.
  for (int32_t i = decorate_cnt; i < MAX_DECORATE; ++i) grid_decorate_info[i] = GridDecorateInfo{};
}

void GridEditor::Clear() {
  grid_type_object = nullptr;
  for (GridDecorateInfo& slot : grid_decorate_info) slot = GridDecorateInfo{};
  grid_type_string_id = 0;
  decorate_cnt = 0;
  grid_type_shown = true;
}

void GridEditor::SetShowGridType(bool b) { grid_type_shown = b; }
