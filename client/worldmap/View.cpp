/*
 * Ties the objects, UI components and colours placed on one block of grids to their pools and to
 * the terrain hiding counts. An add builds a key from grid and string id, refuses a repeat, takes
 * an item from the pool and stores it; a remove finds it by the same key and gives it back. An
 * object with a ring count of 0 or more also raises the counts in ScreenMgr, and its removal must
 * lower them over the same square.
 */
#include "client/worldmap/View.h"

#include "client/config/GCHelp.h"
#include "client/core/GCIO.h"
#include "client/worldmap/GridObject.h"
#include "client/worldmap/GridObjectMgr.h"
#include "client/worldmap/GridUI.h"
#include "client/worldmap/GridUIMgr.h"
#include "client/worldmap/ScreenMgr.h"
#include "client/worldmap/WorldMapMgr.h"

namespace {

// Text for the log lines: "3, 4," and then the string GCHelp gives for the id.
std::string Grid(int32_t grid_x, int32_t grid_y, int32_t string_id) {
  return std::to_string(grid_x) + ", " + std::to_string(grid_y) + "," + GCHelp::Instance().GetString(string_id);
}

}  // namespace

// One overlay is made for the view's lifetime and reused, so Reset and Clear call it without a
// null test.
View::View() : grid_color(std::make_unique<GridColor>()) {}

void View::Reset(int32_t p_view_x, int32_t p_view_y) {
  view_x = p_view_x;
  view_y = p_view_y;
  grid_color->Reset(view_x, view_y);
}

void View::Clear() {
  grid_color->Clear();
  GridUIMgr& uis = GridUIMgr::Instance();
  for (const auto& entry : grid_ui_dict) uis.BackGridUIToPool(entry.second);
  grid_ui_dict.clear();
  GridObjectMgr& objects = GridObjectMgr::Instance();
  ScreenMgr& screen = ScreenMgr::Instance();
  for (const auto& entry : grid_object_dict) {
    GridObject* object = entry.second;
    objects.BackGridObjeToPool(object);
    // A negative ring count needs no test here: ring -1 around grid (5, 5) gives bounds from 6 to
    // 4, which hold no grid, so no count changes.
    screen.RemoveHiddenGridTypeRect(object->grid_x, object->grid_y, object->ParmInt);
  }
  grid_object_dict.clear();
}

GridObject* View::AddGridObject(int32_t grid_x, int32_t grid_y, int32_t ab_path_string_id, int32_t pos_enum,
                                int32_t ring_cnt) {
  const int64_t key = WorldMapMgr::Instance().GridObjectToKey(grid_x, grid_y, ab_path_string_id);
  // Tested before the pool is asked, so a repeat takes no object and does not raise the hiding
  // counts twice.
  if (grid_object_dict.count(key)) {
    GCIO::Instance().WriteLine("GE_EXC View::AddGridObject repeat grid object(" + std::to_string(key) + ", " +
                               Grid(grid_x, grid_y, ab_path_string_id) + ")");
    return nullptr;
  }
  GridObject* object = GridObjectMgr::Instance().GetGridObjectFromPool(ab_path_string_id, grid_x, grid_y, pos_enum);
  // Kept on the object so that a removal can cover the same square without being told the ring
  // count.
  object->ParmInt = ring_cnt;
  grid_object_dict[key] = object;
  // Ring 0 hides just the object's own grid, ring 1 a square of 3 by 3; a negative ring hides
  // nothing.
  if (ring_cnt >= 0) ScreenMgr::Instance().AddHiddenGridTypeRect(grid_x, grid_y, ring_cnt);
  return object;
}

void View::RemoveGridObject(int32_t grid_x, int32_t grid_y, int32_t ab_path_string_id) {
  const int64_t key = WorldMapMgr::Instance().GridObjectToKey(grid_x, grid_y, ab_path_string_id);
  auto it = grid_object_dict.find(key);
  if (it == grid_object_dict.end()) {
    GCIO::Instance().WriteLine("GE_EXC View::RemoveGridObject not find grid object(" +
                               Grid(grid_x, grid_y, ab_path_string_id) + ")");
    return;
  }
  GridObject* object = it->second;
  grid_object_dict.erase(it);
  GridObjectMgr::Instance().BackGridObjeToPool(object);
  if (object->ParmInt >= 0) ScreenMgr::Instance().RemoveHiddenGridTypeRect(grid_x, grid_y, object->ParmInt);
}

std::shared_ptr<ui::GComponent> View::AddGridUI(int32_t grid_x, int32_t grid_y, int32_t ui_component_string_id,
                                                int32_t dx_10000, int32_t dz_10000, int32_t end_time,
                                                int32_t sorting_order) {
  const int64_t key = WorldMapMgr::Instance().GridObjectToKey(grid_x, grid_y, ui_component_string_id);
  if (grid_ui_dict.count(key)) {
    GCIO::Instance().WriteLine("GE_EXC View::AddGridUI repeat grid ui(" +
                               Grid(grid_x, grid_y, ui_component_string_id) + ")");
    return nullptr;
  }
  // The divisor is a double, so fractions survive: 15000 becomes 1.5, where an integer division
  // would give 1.
  std::shared_ptr<GridUI> grid_ui = GridUIMgr::Instance().GetGridUIFromPool(
      ui_component_string_id, grid_x, grid_y, static_cast<float>(dx_10000 / 10000.0),
      static_cast<float>(dz_10000 / 10000.0), end_time, sorting_order);
  grid_ui_dict[key] = grid_ui;
  return grid_ui->UI();
}

void View::RemoveGridUI(int32_t grid_x, int32_t grid_y, int32_t ui_component_string_id) {
  const int64_t key = WorldMapMgr::Instance().GridObjectToKey(grid_x, grid_y, ui_component_string_id);
  auto it = grid_ui_dict.find(key);
  if (it == grid_ui_dict.end()) {
    GCIO::Instance().WriteLine("GE_EXC View::RemoveGridUI not find grid ui(" +
                               Grid(grid_x, grid_y, ui_component_string_id) + ")");
    return;
  }
  // Moved out first, so that the erase does not drop the view's reference before the pool gets it.
  std::shared_ptr<GridUI> grid_ui = std::move(it->second);
  grid_ui_dict.erase(it);
  GridUIMgr::Instance().BackGridUIToPool(grid_ui);
}

void View::AddGridColor(int32_t grid_x, int32_t grid_y, int32_t color_index) {
  grid_color->AddColor(grid_x, grid_y, color_index);
}

void View::RemoveGridColor(int32_t grid_x, int32_t grid_y) { grid_color->RemoveColor(grid_x, grid_y); }

GridObject* View::GetGridObject(int32_t grid_x, int32_t grid_y, int32_t ab_path_string_id) const {
  auto it = grid_object_dict.find(WorldMapMgr::Instance().GridObjectToKey(grid_x, grid_y, ab_path_string_id));
  return it == grid_object_dict.end() ? nullptr : it->second;
}
