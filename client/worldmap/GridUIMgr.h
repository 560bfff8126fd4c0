// The layer of the world map that carries the grid UI components. For now it holds the layer's root, which
// WorldMapMgr lifts out of sight and brings back; the pools of the layer join it here.
// Main thread.
#pragma once

#include <memory>
#include <string>

namespace engine {
class GameObject;
}

class GridUIMgr {
 public:
  static GridUIMgr& Instance();
  GridUIMgr();
  GridUIMgr(const GridUIMgr&) = delete;
  GridUIMgr& operator=(const GridUIMgr&) = delete;

  engine::GameObject* GridUIRoot() const { return grid_ui_root.get(); }

  std::shared_ptr<engine::GameObject> grid_ui_root;
  // Countdown text of grid UIs and army lines: {0} hours, {1} minutes, {2} seconds (see CompositeFormat.h).
  std::string CountDownFormatTemp;
};
