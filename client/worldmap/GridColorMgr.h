// The colour layer of the map: the atlas layout and height of the views' colour overlays,
// the overlay's object template, and the root every overlay hangs under (lifted out of sight
// by WorldMapMgr::SetShowAll). Init comes before the first view is made. Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "client/worldmap/GridPrefab.h"

namespace engine {
class GameObject;
}

class GridColorMgr {
 public:
  static GridColorMgr& Instance();
  GridColorMgr();
  GridColorMgr(const GridColorMgr&) = delete;
  GridColorMgr& operator=(const GridColorMgr&) = delete;

  // The overlay template by string id, its height (y_10000 ÷ 10000) and the atlas of
  // uv_row × uv_column colour cells, numbered left to right from the top row.
  void Init(int32_t ab_path_string_id, int32_t y_10000, int32_t uv_row, int32_t uv_column);
  // A new overlay object: an instance of the template (an empty object before Init or when
  // the template failed to load).
  std::shared_ptr<engine::GameObject> MakeGameObject() const;

  float Y() const { return y; }
  int32_t UVRow() const { return uv_row; }
  int32_t UVColumn() const { return uv_column; }
  float UVFixOffset() const { return fix_offset; }
  engine::GameObject* GridColorRoot() const { return grid_color_root.get(); }

  float y = 0;
  int32_t uv_row = 0;
  int32_t uv_column = 0;
  float fix_offset = 0.001f;
  std::unique_ptr<GridPrefab> grid_prefab;
  std::shared_ptr<engine::GameObject> grid_color_root;
};
