/*
 * Turns one grid's terrain into pooled grid objects and hands them back. Reset asks GridEditorMgr
 * for the string ids, keeps them and takes an object for each. SetShowGridType returns the objects
 * or takes new ones while the ids stay, so hidden terrain comes back without another table lookup.
 * Clear returns the objects and wipes the ids. Reset releases nothing itself, so an editor in use
 * has to be cleared before it is reset.
 */
#include "client/worldmap/GridEditor.h"

#include "client/worldmap/GridEditorMgr.h"
#include "client/worldmap/GridObject.h"
#include "client/worldmap/GridObjectMgr.h"
#include "client/worldmap/GridObjectPos.h"

namespace {

constexpr int32_t kHalf = static_cast<int32_t>(GridObjectPos::half);

// Makes the object when it should be there and is not, gives it back when it should not.
void ShowObject(bool show, int32_t string_id, int32_t grid_x, int32_t grid_y, int32_t pos_enum,
                GridObject** object) {
  GridObjectMgr& objects = GridObjectMgr::Instance();
  // Repeating a call with the same flag leaves an existing object alone, so none is taken twice.
  if (show && !*object) {
    *object = objects.GetGridObjectFromPool(string_id, grid_x, grid_y, pos_enum);
  } else if (!show && *object) {
    objects.BackGridObjeToPool(*object);
    *object = nullptr;
  }
}

}  // namespace

void GridEditor::Reset(int32_t p_grid_x, int32_t p_grid_y) {
  const GridEditorMgr& mgr = GridEditorMgr::Instance();
  grid_x = p_grid_x;
  grid_y = p_grid_y;
  grid_type_shown = true;
  grid_type_string_id = mgr.GetGridTypeOfStringID(grid_x, grid_y);
  if (grid_type_string_id != 0) ShowObject(true, grid_type_string_id, grid_x, grid_y, kHalf, &grid_type_object);
  decorate_cnt = mgr.GetGridDecorateOfStringID(grid_x, grid_y, grid_decorate_info);
  // A link error answers 0 after filling some slots; those must not show up later when the
  // terrain is hidden and shown again.
  for (int32_t i = decorate_cnt; i < MAX_DECORATE; ++i) grid_decorate_info[i] = GridDecorateInfo{};
  for (int32_t i = 0; i < decorate_cnt; ++i) {
    GridDecorateInfo& slot = grid_decorate_info[i];
    ShowObject(true, slot.grid_decorate_string_id, grid_x, grid_y, slot.grid_decorate_pos_enum, &slot.grid_object);
  }
}

void GridEditor::Clear() {
  ShowObject(false, grid_type_string_id, grid_x, grid_y, kHalf, &grid_type_object);
  // Each object goes back before its slot is wiped, since wiping drops the only pointer kept here.
  for (GridDecorateInfo& slot : grid_decorate_info) {
    ShowObject(false, slot.grid_decorate_string_id, grid_x, grid_y, slot.grid_decorate_pos_enum, &slot.grid_object);
    slot = GridDecorateInfo{};
  }
  grid_type_string_id = 0;
  decorate_cnt = 0;
  grid_type_shown = true;
}

void GridEditor::SetShowGridType(bool b) {
  grid_type_shown = b;
  if (grid_type_string_id != 0) ShowObject(b, grid_type_string_id, grid_x, grid_y, kHalf, &grid_type_object);
  for (GridDecorateInfo& slot : grid_decorate_info) {
    // An id of 0 marks an empty slot, which has no template to show.
    if (slot.grid_decorate_string_id == 0) continue;
    ShowObject(b, slot.grid_decorate_string_id, grid_x, grid_y, slot.grid_decorate_pos_enum, &slot.grid_object);
  }
}
