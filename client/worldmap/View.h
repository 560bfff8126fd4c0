// One block of V × V grids as the game scripts fill it: grid objects and grid UI keyed by
// grid-object key (one of each template or UI component per grid), and the view's colour
// overlay. The scripts pass grid
// coordinates inside the view; the view does not check them. Views are pooled by ViewMgr and
// reused for any coordinates. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "client/worldmap/GridColor.h"

class GridObject;
class GridUI;

namespace ui {
class GComponent;
}

class View {
 public:
  View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  void Reset(int32_t p_view_x, int32_t p_view_y);
  // Everything back to the pools; terrain hidden by the view's objects is shown again.
  void Clear();

  // The placed object, or none when the grid already holds one of this template (logged).
  // ring_cnt ≥ 0 hides the terrain of the (2 ring_cnt + 1)² grids around it while it stands.
  GridObject* AddGridObject(int32_t grid_x, int32_t grid_y, int32_t ab_path_string_id, int32_t pos_enum,
                            int32_t ring_cnt);
  void RemoveGridObject(int32_t grid_x, int32_t grid_y, int32_t ab_path_string_id);
  // The placed UI component (offset by dx_10000 ÷ 10000, dz_10000 ÷ 10000 world units), or
  // none when the grid already holds this component (logged).
  std::shared_ptr<ui::GComponent> AddGridUI(int32_t grid_x, int32_t grid_y, int32_t ui_component_string_id,
                                            int32_t dx_10000, int32_t dz_10000, int32_t end_time,
                                            int32_t sorting_order);
  void RemoveGridUI(int32_t grid_x, int32_t grid_y, int32_t ui_component_string_id);
  void AddGridColor(int32_t grid_x, int32_t grid_y, int32_t color_index);
  void RemoveGridColor(int32_t grid_x, int32_t grid_y);

  int32_t ViewX() const { return view_x; }
  int32_t ViewY() const { return view_y; }
  int32_t GridObjectCnt() const { return static_cast<int32_t>(grid_object_dict.size()); }
  GridObject* GetGridObject(int32_t grid_x, int32_t grid_y, int32_t ab_path_string_id) const;
  int32_t GridUICnt() const { return static_cast<int32_t>(grid_ui_dict.size()); }

  int32_t view_x = 0;
  int32_t view_y = 0;
  std::unique_ptr<GridColor> grid_color;
  std::unordered_map<int64_t, std::shared_ptr<GridUI>> grid_ui_dict;
  std::unordered_map<int64_t, GridObject*> grid_object_dict;
};
