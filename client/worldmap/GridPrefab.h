// The pool of one object template's grid objects. The template is loaded once, by the
// string id of its asset path; a template that fails to load is logged once and its grid
// objects are empty scene objects. The pool only grows. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/worldmap/GridObject.h"

namespace engine {
class GameObject;
}

class GridPrefab {
 public:
  explicit GridPrefab(int32_t p_ab_path_string_id);
  GridPrefab(const GridPrefab&) = delete;
  GridPrefab& operator=(const GridPrefab&) = delete;

  // A new scene object: an instance of the template, or an empty object without one.
  std::shared_ptr<engine::GameObject> MakeGameObject() const;
  GridObject* GetGridObjectFromPool(int32_t ab_path_string_id, int32_t grid_x, int32_t grid_y,
                                    int32_t pos_enum);
  void BackGridObjectToPool(GridObject* grid_object);

  int32_t ab_path_string_id = 0;
  std::shared_ptr<engine::GameObject> prefab;  // none when loading failed
  std::vector<GridObject*> grid_object_pool;
  // Grid objects made so far, placed and idle.
  size_t GridObjectCnt() const { return made_.size(); }

 private:
  std::vector<std::unique_ptr<GridObject>> made_;
};
