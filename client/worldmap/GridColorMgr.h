// The layer of the world map that carries the views' colour overlay meshes. For now it holds the layer's root, which
// WorldMapMgr lifts out of sight and brings back; the pools of the layer join it here.
// Main thread.
#pragma once

#include <memory>

namespace engine {
class GameObject;
}

class GridColorMgr {
 public:
  static GridColorMgr& Instance();
  GridColorMgr();
  GridColorMgr(const GridColorMgr&) = delete;
  GridColorMgr& operator=(const GridColorMgr&) = delete;

  engine::GameObject* GridColorRoot() const { return grid_color_root.get(); }

  std::shared_ptr<engine::GameObject> grid_color_root;
};
