// A UI component floating over a grid of the map: its own scene object under the grid UI
// root, turned towards the camera once by a billboard, with a UI panel that draws the
// component in the grid UI sorting layers. It may show a countdown to a server time, which
// GridUIMgr refreshes once per second. Pooled by GridUIMgr per component and reused; the
// scene object, panel and component live as long as the grid UI. Main thread.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {
class GameObject;
}

namespace ui {
class GComponent;
class UIPanel;
}  // namespace ui

class GridUI : public std::enable_shared_from_this<GridUI> {
 public:
  // Builds the scene object, panel and component at once with GridUIMgr's settings.
  explicit GridUI(int32_t p_ui_component_string_id);
  // Only one the scripts made and let go is ever destroyed (the pools keep theirs): its scene
  // object goes with it, or its label would stay on the map.
  ~GridUI();
  GridUI(const GridUI&) = delete;
  GridUI& operator=(const GridUI&) = delete;

  // Shows it at the grid, offset by (dx, dz) world units, in front of panels of lower
  // sorting order. end_time > 0 starts a countdown to that server second; one already past
  // hides the UI and registers nothing.
  void Reset(int32_t p_grid_x, int32_t p_grid_y, float dx, float dz, int32_t p_end_time, int32_t sorting_order);
  // Parks it at the root's origin (keeping its height) and ends its countdown. Visibility
  // is left as it is.
  void Clear();
  // The countdown's second: the remaining time into the child named RemainingTimeName, or
  // the UI hidden once the time is up.
  void CallPerSecond();

  std::shared_ptr<ui::GComponent> UI() const;
  int32_t UIComponentStringID() const { return ui_component_string_id; }

  int32_t grid_x = 0;
  int32_t grid_y = 0;
  int32_t ui_component_string_id = 0;
  int32_t end_time = 0;
  std::shared_ptr<engine::GameObject> go;
  std::shared_ptr<ui::UIPanel> ui_panel;

 private:
  friend class GridUIMgr;
  void SetShown(bool shown);
  bool idle_ = false;  // waiting in its pool
};
