/*
 * Loads one template and recycles the grid objects made from it. made_ owns the objects for the
 * pool's lifetime, while grid_object_pool holds plain pointers to the idle ones, reused last in,
 * first out. Each object handed out passes through Reset, so a reused one loses its earlier grid.
 */
#include "client/worldmap/GridPrefab.h"

#include "client/config/GCHelp.h"
#include "client/core/GCIO.h"
#include "client/worldmap/TemplateSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

GridPrefab::GridPrefab(int32_t p_ab_path_string_id) : ab_path_string_id(p_ab_path_string_id) {
  const std::string path = GCHelp::Instance().GetString(ab_path_string_id);
  prefab = worldmap::LoadTemplate(path);
  if (!prefab) {
    GCIO::Instance().WriteLine("GE_EXC, GridPrefab load perfab id(" + std::to_string(ab_path_string_id) +
                               ") path(" + path + ") is null");
  }
}

std::shared_ptr<engine::GameObject> GridPrefab::MakeGameObject() const {
  // Checked on each call, because the shared pointer can outlive the template's scene object: once
  // that is destroyed, new grid objects are empty ones.
  if (prefab && !prefab->IsDestroyed()) return engine::Instantiate(*prefab);
  return engine::GameObject::Create("GridObject");
}

GridObject* GridPrefab::GetGridObjectFromPool(int32_t p_ab_path_string_id, int32_t grid_x, int32_t grid_y,
                                              int32_t pos_enum) {
  GridObject* object;
  if (grid_object_pool.empty()) {
    made_.push_back(std::make_unique<GridObject>(p_ab_path_string_id, MakeGameObject()));
    object = made_.back().get();
  } else {
    object = grid_object_pool.back();
    grid_object_pool.pop_back();
  }
  object->Reset(grid_x, grid_y, pos_enum);
  return object;
}

void GridPrefab::BackGridObjectToPool(GridObject* grid_object) {
  grid_object->Clear();
  grid_object_pool.push_back(grid_object);
}
