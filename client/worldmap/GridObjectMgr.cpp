/*
 * Routes grid objects to one pool per template string id. Taking an object creates its pool on
 * first demand and lets that pool place it; returning one finds the pool through the id stored in
 * the object. The pools own the objects, so callers hold plain pointers and must not delete them.
 */
#include "client/worldmap/GridObjectMgr.h"

#include "client/core/GCIO.h"
#include "client/worldmap/GridObject.h"
#include "client/worldmap/LayerRoot.h"
#include "platform/engine/GameObject.h"

GridObjectMgr& GridObjectMgr::Instance() {
  static GridObjectMgr* instance = new GridObjectMgr();
  return *instance;
}

GridObjectMgr::GridObjectMgr() : grid_object_root(worldmap::MakeLayerRoot("GridObjectRoot")) {}

GridObject* GridObjectMgr::GetGridObjectFromPool(int32_t ab_path_string_id, int32_t grid_x, int32_t grid_y,
                                                 int32_t pos_enum) {
  // operator[] adds a null entry for an id not seen before, which the next line replaces with a
  // pool.
  std::unique_ptr<GridPrefab>& prefab = grid_prefab_pool[ab_path_string_id];
  if (!prefab) prefab = std::make_unique<GridPrefab>(ab_path_string_id);
  return prefab->GetGridObjectFromPool(ab_path_string_id, grid_x, grid_y, pos_enum);
}

void GridObjectMgr::BackGridObjeToPool(GridObject* grid_object) {
  if (!grid_object) return;
  auto it = grid_prefab_pool.find(grid_object->ab_path_string_id);
  if (it == grid_prefab_pool.end()) {
    GCIO::Instance().WriteLine("GE_EXC GridPrefabMgr::BackGameObjeToPool can not find ab_path_string_id(" +
                               std::to_string(grid_object->ab_path_string_id) + ")");
    return;
  }
  it->second->BackGridObjectToPool(grid_object);
}

size_t GridObjectMgr::GridObjectCnt() const {
  size_t n = 0;
  for (const auto& entry : grid_prefab_pool) n += entry.second->GridObjectCnt();
  return n;
}
