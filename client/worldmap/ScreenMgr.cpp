/*
 * Keeps one grid editor for each grid of the window and swaps only the grids that differ when the
 * centre moves. UpdateScreen works out the new bounds in temp_rect, returns the editors that
 * dropped out, takes new ones and then adopts the bounds, so screen_rect and grid_editor_dict must
 * change together. The hiding counts share the map index as key but are kept apart from the
 * editors.
 */
#include "client/worldmap/ScreenMgr.h"

#include "client/core/GCIO.h"
#include "client/worldmap/GridEditor.h"
#include "client/worldmap/GridEditorMgr.h"
#include "client/worldmap/GridObject.h"
#include "client/worldmap/MapArithmetic.h"
#include "client/worldmap/WorldMapMgr.h"

ScreenMgr& ScreenMgr::Instance() {
  static ScreenMgr* instance = new ScreenMgr();
  return *instance;
}

void ScreenMgr::UpdateScreen() {
  const WorldMapMgr& map = WorldMapMgr::Instance();
  // A changed half size or ExtendRingCnt alone rebuilds nothing; it counts from the next centre
  // move.
  if (map.screen_grid_x == screen_center_grid_x && map.screen_grid_y == screen_center_grid_y) return;
  screen_center_grid_x = map.screen_grid_x;
  screen_center_grid_y = map.screen_grid_y;
  // With centre column 10, half width 5 and one extra ring the columns run from 4 to 16; moving to
  // 11 gives 5 to 17, so only column 4 is returned and column 17 built.
  temp_rect.Reset(screen_center_grid_x, screen_center_grid_y,
                  worldmap::WrapAdd(ExtendRingCnt, map.screen_half_width_grid_cnt),
                  worldmap::WrapAdd(ExtendRingCnt, map.screen_half_height_grid_cnt));

  GridEditorMgr& editors = GridEditorMgr::Instance();
  // The first window has an empty predecessor: every grid of the new one is built.
  worldmap::ForEachGridOutside(screen_rect, temp_rect, [&](int32_t x, int32_t y) {
    auto it = grid_editor_dict.find(map.GridPosToIndex(x, y));
    if (it == grid_editor_dict.end()) {
      GCIO::Instance().WriteLine("GE_EXC ScreenMgr::UpdateScreen iter screen_rect has error");
      return;
    }
    editors.BackGridEditorToPool(it->second);
    grid_editor_dict.erase(it);
  });
  worldmap::ForEachGridOutside(temp_rect, screen_rect, [&](int32_t x, int32_t y) {
    const int32_t index = map.GridPosToIndex(x, y);
    GridEditor* editor = editors.GetGridEditorFromPool(x, y);
    grid_editor_dict[index] = editor;
    // Entries are erased at zero, so a key that is present means the grid is still hidden.
    if (hidden_grid_type_ref_dict.count(index)) editor->SetShowGridType(false);
  });
  screen_rect.Assign(temp_rect);
  editors.ShowSurface(screen_rect);
}

// f must not walk RectIter::Instance() itself, since this loop keeps its position there. The
// square is clipped to the map: ring 1 around grid (0, 0) yields 4 grids, not 9.
template <class F>
void ScreenMgr::ForEachGridOfRing(int32_t center_grid_x, int32_t center_grid_y, int32_t ring_cnt, F&& f) {
  const WorldMapMgr& map = WorldMapMgr::Instance();
  RectIter& rect = RectIter::Instance();
  rect.ResetRing(center_grid_x, center_grid_y, ring_cnt);
  rect.BeginIter();
  int32_t x, y;
  while (rect.IterNext(&x, &y)) f(map.GridPosToIndex(x, y), GetGridEditor(x, y));
}

void ScreenMgr::AddHiddenGridTypeRect(int32_t center_grid_x, int32_t center_grid_y, int32_t ring_cnt) {
  ForEachGridOfRing(center_grid_x, center_grid_y, ring_cnt, [&](int32_t index, GridEditor* editor) {
    ++hidden_grid_type_ref_dict[index];
    if (editor) editor->SetShowGridType(false);
  });
}

void ScreenMgr::RemoveHiddenGridTypeRect(int32_t center_grid_x, int32_t center_grid_y, int32_t ring_cnt) {
  ForEachGridOfRing(center_grid_x, center_grid_y, ring_cnt, [&](int32_t index, GridEditor* editor) {
    bool show = true;
    auto it = hidden_grid_type_ref_dict.find(index);
    if (it != hidden_grid_type_ref_dict.end()) {
      // Two overlapping squares give a shared grid count 2: the first removal leaves 1 and keeps
      // it hidden, the second erases the entry and shows it.
      if (--it->second > 0) {
        show = false;
      } else {
        hidden_grid_type_ref_dict.erase(it);
      }
    }
    if (editor) editor->SetShowGridType(show);
  });
}

engine::GameObject* ScreenMgr::GetGridTypeObject(int32_t grid_x, int32_t grid_y) const {
  GridEditor* editor = GetGridEditor(grid_x, grid_y);
  if (!editor || !editor->GridTypeObject()) return nullptr;
  return editor->GridTypeObject()->GO();
}

GridEditor* ScreenMgr::GetGridEditor(int32_t grid_x, int32_t grid_y) const {
  auto it = grid_editor_dict.find(WorldMapMgr::Instance().GridPosToIndex(grid_x, grid_y));
  return it == grid_editor_dict.end() ? nullptr : it->second;
}

int32_t ScreenMgr::HiddenGridTypeRefCnt(int32_t grid_x, int32_t grid_y) const {
  auto it = hidden_grid_type_ref_dict.find(WorldMapMgr::Instance().GridPosToIndex(grid_x, grid_y));
  return it == hidden_grid_type_ref_dict.end() ? 0 : it->second;
}
