// The grid UI of the map: the settings every grid UI is built with, one pool of idle grid UI
// per UI component, and the grid UI with a running countdown, refreshed once per second from
// the clock's per-second list (subscribed when the manager is made). Building a UI component
// is the expensive step, so every grid UI ever made is kept and reused; none is destroyed.
// The scripts set the package, the countdown child's name, the format and the shader before
// the first grid UI is built. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"

namespace engine {
class GameObject;
}

class GridUI;

class GridUIMgr {
 public:
  static GridUIMgr& Instance();
  GridUIMgr();
  GridUIMgr(const GridUIMgr&) = delete;
  GridUIMgr& operator=(const GridUIMgr&) = delete;

  // A grid UI of the component standing at the grid, offset by (dx, dz) world units: an idle
  // one of the pool, or a new one.
  std::shared_ptr<GridUI> GetGridUIFromPool(int32_t ui_component_string_id, int32_t grid_x, int32_t grid_y,
                                            float dx, float dz, int32_t end_time, int32_t sorting_order);
  // Clears it and keeps it for its component; one already idle is not kept twice.
  void BackGridUIToPool(const std::shared_ptr<GridUI>& grid_ui);

  // The countdown list, one grid UI per grid and component. Adding refreshes it at once; a
  // second one under the same grid and component replaces the first (logged).
  void AddTimeGridUI(int32_t grid_x, int32_t grid_y, int32_t ui_component_string_id,
                     const std::shared_ptr<GridUI>& grid_ui);
  void RemoveTimeGridUI(int32_t grid_x, int32_t grid_y, int32_t ui_component_string_id,
                        const std::shared_ptr<GridUI>& grid_ui);
  // Refreshes every countdown; run by the clock once per second.
  void CallPerSecond();

  // The UI toolkit's sorting layers for what it builds next: the grid UI layers, the
  // front-most layers (army line panels), or back to the default layer.
  void Set3DUISortingLayer();
  void Set3DUIFrontSortingLayer();
  void Revert3DUISortingLayer();

  engine::GameObject* GridUIRoot() const { return grid_ui_root.get(); }
  const engine::Quaternion& Rotation() const { return rotation; }
  // Grid UI the pools have made so far, in use and idle.
  size_t GridUIMade() const { return made_; }
  size_t TimeGridUICnt() const { return time_grid_ui_dict.size(); }
  // Text of a countdown of s > 0 seconds in CountDownFormatTemp; a format that does not take
  // the three numbers gives nullopt and is logged once (it comes from downloaded tables).
  std::optional<std::string> CountDownText(int64_t s);

  std::shared_ptr<engine::GameObject> grid_ui_root;
  engine::Quaternion rotation;
  std::unordered_map<int32_t, std::vector<std::shared_ptr<GridUI>>> grid_ui_pool;
  // By key, so a second's refresh runs in one fixed order.
  std::map<int64_t, std::shared_ptr<GridUI>> time_grid_ui_dict;
  std::string GridUIPackageName;
  std::string RemainingTimeName;
  // Countdown text of grid UIs and army lines: {0} hours, {1} minutes, {2} seconds (see CompositeFormat.h).
  std::string CountDownFormatTemp;
  std::string ImageShaderName;
  int32_t ImageSortingLayerID = 0;
  int32_t TextFieldSortingLayerID = 0;
  int32_t ImageFrontSortingLayerID = 0;
  int32_t TextFieldFrontSortingLayerID = 0;

 private:
  friend class GridUI;
  size_t made_ = 0;
  std::string bad_format_;  // the last format refused, logged once
};
