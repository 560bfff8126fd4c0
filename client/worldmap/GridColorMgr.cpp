/*
 * Holds the atlas layout, height and template that GridColor reads when it builds an overlay or
 * colours a grid.
 */
#include "client/worldmap/GridColorMgr.h"

#include "client/worldmap/LayerRoot.h"
#include "platform/engine/GameObject.h"

GridColorMgr& GridColorMgr::Instance() {
  // Never deleted, so it outlives static destruction at exit.
  static GridColorMgr* instance = new GridColorMgr();
  return *instance;
}

GridColorMgr::GridColorMgr() : grid_color_root(worldmap::MakeLayerRoot("GridColorRoot")) {}

void GridColorMgr::Init(int32_t ab_path_string_id, int32_t y_10000, int32_t p_uv_row, int32_t p_uv_column) {
  // For example, 500 gives 0.05.
  y = static_cast<float>(y_10000) / 10000.0f;
  uv_row = p_uv_row;
  uv_column = p_uv_column;
  grid_prefab = std::make_unique<GridPrefab>(ab_path_string_id);
}

std::shared_ptr<engine::GameObject> GridColorMgr::MakeGameObject() const {
  if (grid_prefab) return grid_prefab->MakeGameObject();
  return engine::GameObject::Create("GridColor");
}
