// Something standing on a grid of the map: a pooled scene object made from an object
// template, placed at a grid and one of six positions inside it (GridObjectPos). Its height
// is the one its scene object had when it was made, for ever. Never destroyed: between uses
// it waits at the object root's origin. Main thread.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {
class GameObject;
}

class GridObject {
 public:
  GridObject(int32_t p_ab_path_string_id, std::shared_ptr<engine::GameObject> p_go);

  // Places the object at the grid, under the object root.
  void Reset(int32_t p_grid_x, int32_t p_grid_y, int32_t pos_enum);
  // Parks the object at the root's origin, keeping its height.
  void Clear();

  int32_t GridX() const { return grid_x; }
  int32_t GridY() const { return grid_y; }
  int32_t ABPathStringID() const { return ab_path_string_id; }
  engine::GameObject* GO() const { return go.get(); }

  int32_t grid_x = 0;
  int32_t grid_y = 0;
  int32_t ab_path_string_id = 0;
  float init_pos_y = 0;
  std::shared_ptr<engine::GameObject> go;
  // Free for the owner: views keep the terrain-hiding ring count here.
  int32_t ParmInt = 0;
};
