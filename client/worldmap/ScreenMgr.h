// The screen window: the terrain of every grid inside a rectangle around the grid under the
// screen's centre, one grid editor per grid, rebuilt only where the rectangle moved. It also
// counts, per grid, the placed objects whose footprint hides the grid's terrain; a count
// outlives the window and is applied when the grid enters it. Main thread.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "client/worldmap/RectIter.h"

class GridEditor;

namespace engine {
class GameObject;
}

class ScreenMgr {
 public:
  static ScreenMgr& Instance();
  ScreenMgr() = default;
  ScreenMgr(const ScreenMgr&) = delete;
  ScreenMgr& operator=(const ScreenMgr&) = delete;

  int32_t ExtendRingCnt = 1;

  // Follows WorldMapMgr's centre grid; one comparison while it stays the same.
  void UpdateScreen();
  // The same, for the camera's per-frame call: the comparison inline, with the centre grid
  // the caller has just worked out.
  void FollowCentre(int32_t center_grid_x, int32_t center_grid_y) {
    if (center_grid_x != screen_center_grid_x || center_grid_y != screen_center_grid_y) UpdateScreen();
  }
  void AddHiddenGridTypeRect(int32_t center_grid_x, int32_t center_grid_y, int32_t ring_cnt);
  void RemoveHiddenGridTypeRect(int32_t center_grid_x, int32_t center_grid_y, int32_t ring_cnt);

  // The scene object of the grid's terrain type; none outside the window, for a grid with no
  // type object, or while its terrain is hidden.
  engine::GameObject* GetGridTypeObject(int32_t grid_x, int32_t grid_y) const;
  // The editor of a grid inside the window, or null.
  GridEditor* GetGridEditor(int32_t grid_x, int32_t grid_y) const;
  // How many placed objects hide the grid's terrain (0: none).
  int32_t HiddenGridTypeRefCnt(int32_t grid_x, int32_t grid_y) const;

  int32_t screen_center_grid_x = -1;
  int32_t screen_center_grid_y = -1;
  RectIter screen_rect;
  RectIter temp_rect;
  std::unordered_map<int32_t, int32_t> hidden_grid_type_ref_dict;
  std::unordered_map<int32_t, GridEditor*> grid_editor_dict;

 private:
  // f(map index, editor or null) for every grid of the ring's square, through the shared
  // RectIter, so both hiding counts walk the same grids.
  template <class F>
  void ForEachGridOfRing(int32_t center_grid_x, int32_t center_grid_y, int32_t ring_cnt, F&& f);
};
