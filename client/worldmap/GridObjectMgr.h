// The layer of the world map that carries grid objects (terrain pieces and what the views place). For now it holds the layer's root, which
// WorldMapMgr lifts out of sight and brings back; the pools of the layer join it here.
// Main thread.
#pragma once

#include <memory>

namespace engine {
class GameObject;
}

class GridObjectMgr {
 public:
  static GridObjectMgr& Instance();
  GridObjectMgr();
  GridObjectMgr(const GridObjectMgr&) = delete;
  GridObjectMgr& operator=(const GridObjectMgr&) = delete;

  engine::GameObject* GridObjectRoot() const { return grid_object_root.get(); }

  std::shared_ptr<engine::GameObject> grid_object_root;
};
