// Every grid object of the map, by template: one pool (GridPrefab) per template string id,
// made when the template is first asked for, and the root scene object the grid objects hang
// under (lifted out of sight by WorldMapMgr::SetShowAll). Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "client/worldmap/GridPrefab.h"

namespace engine {
class GameObject;
}

class GridObject;

class GridObjectMgr {
 public:
  static GridObjectMgr& Instance();
  GridObjectMgr();
  GridObjectMgr(const GridObjectMgr&) = delete;
  GridObjectMgr& operator=(const GridObjectMgr&) = delete;

  // A grid object of the template placed at the grid; from the pool when one is idle.
  GridObject* GetGridObjectFromPool(int32_t ab_path_string_id, int32_t grid_x, int32_t grid_y,
                                    int32_t pos_enum);
  // Back to its template's pool; one of no known template is logged and stays where it is.
  void BackGridObjeToPool(GridObject* grid_object);

  engine::GameObject* GridObjectRoot() const { return grid_object_root.get(); }
  // Grid objects made so far over every template.
  size_t GridObjectCnt() const;

  std::shared_ptr<engine::GameObject> grid_object_root;
  std::unordered_map<int32_t, std::unique_ptr<GridPrefab>> grid_prefab_pool;
};
