/*
 * Hands out grid UI from per-component pools and keeps their countdowns running. A request pops an
 * idle grid UI or builds one, then Reset places it and, for an end time still ahead, registers it
 * through AddTimeGridUI. A return runs Clear, which ends the countdown, then hides the label and
 * stores it. Once per second the listed labels are refreshed and ask CountDownText for their text.
 * The sorting-layer methods write settings shared by the whole toolkit, so code that sets them has
 * to revert them after building.
 */
#include "client/worldmap/GridUIMgr.h"

#include "client/config/GCHelp.h"
#include "client/core/CompositeFormat.h"
#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCDelegate.h"
#include "client/worldmap/GridUI.h"
#include "client/worldmap/LayerRoot.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"
#include "platform/render/SortingLayer.h"
#include "platform/ui/UIConfig.h"

namespace {

// Supplies the end of a log line whose caller has written the opening bracket, such as "3, 7,
// name)".
std::string Grid(int32_t grid_x, int32_t grid_y, int32_t string_id) {
  return std::to_string(grid_x) + ", " + std::to_string(grid_y) + ", " + GCHelp::Instance().GetString(string_id) +
         ")";
}

void SetToolkitLayers(int32_t image, int32_t text) {
  ui::UIConfig::image_sorting_layer_id = image;
  ui::UIConfig::text_field_sorting_layer_id = text;
}

}  // namespace

GridUIMgr& GridUIMgr::Instance() {
  // Never deleted, so the pointer to the manager that its constructor binds into the clock's
  // callback stays valid.
  static GridUIMgr* instance = new GridUIMgr();
  return *instance;
}

GridUIMgr::GridUIMgr()
    : grid_ui_root(worldmap::MakeLayerRoot("GridUIRoot")),
      rotation(engine::Euler(50, 45, 0)),
      ImageSortingLayerID(engine::SortingLayer::NameToID("world_image")),
      TextFieldSortingLayerID(engine::SortingLayer::NameToID("world_text")),
      ImageFrontSortingLayerID(engine::SortingLayer::NameToID("world_image_1")),
      TextFieldFrontSortingLayerID(engine::SortingLayer::NameToID("world_text_1")) {
  GCTime& time = GCTime::Instance();
  // The new delegate is added to the current callback; setting it alone would drop the subscribers
  // already there.
  time.SetSecondCallback(time.SecondCallback() +
                         GCDelegate::EmptyDelegate::Bind(this, &GridUIMgr::CallPerSecond));
}

std::shared_ptr<GridUI> GridUIMgr::GetGridUIFromPool(int32_t ui_component_string_id, int32_t grid_x,
                                                     int32_t grid_y, float dx, float dz, int32_t end_time,
                                                     int32_t sorting_order) {
  // Creates an empty pool on the first request for a component, which is what lets
  // BackGridUIToPool find one later.
  std::vector<std::shared_ptr<GridUI>>& stack = grid_ui_pool[ui_component_string_id];
  std::shared_ptr<GridUI> grid_ui;
  if (stack.empty()) {
    grid_ui = std::make_shared<GridUI>(ui_component_string_id);
    ++made_;
  } else {
    grid_ui = std::move(stack.back());
    stack.pop_back();
    grid_ui->idle_ = false;
  }
  grid_ui->Reset(grid_x, grid_y, dx, dz, end_time, sorting_order);
  return grid_ui;
}

void GridUIMgr::BackGridUIToPool(const std::shared_ptr<GridUI>& grid_ui) {
  if (!grid_ui) return;
  if (grid_ui->idle_) {
    // Kept twice, it would be handed out twice and two grids would share one label.
    GCIO::Instance().WriteLine("GE_EXC GridUIMgr::BackGridUIToPool grid ui is in pool already");
    return;
  }
  grid_ui->Clear();
  // A label the scripts built themselves has no pool if its component was never requested here. It
  // is then logged and not kept, but Clear has already ended its countdown.
  auto it = grid_ui_pool.find(grid_ui->ui_component_string_id);
  if (it == grid_ui_pool.end()) {
    GCIO::Instance().WriteLine("GE_EXC GridUIMgr::BackGridUIToPool can not find pool");
    return;
  }
  // Idle, it waits at the root's origin, which is a corner of the map: hidden, or a stale
  // label would stand there. Reset shows it again.
  grid_ui->SetShown(false);
  grid_ui->idle_ = true;
  it->second.push_back(grid_ui);
}

void GridUIMgr::AddTimeGridUI(int32_t grid_x, int32_t grid_y, int32_t ui_component_string_id,
                              const std::shared_ptr<GridUI>& grid_ui) {
  if (!grid_ui) return;
  const int64_t key = WorldMapMgr::Instance().GridObjectToKey(grid_x, grid_y, ui_component_string_id);
  auto it = time_grid_ui_dict.find(key);
  if (it != time_grid_ui_dict.end()) {
    GCIO::Instance().WriteLine("GE_EXC repeat add time grid ui(" + Grid(grid_x, grid_y, ui_component_string_id));
    // A copy, because RemoveTimeGridUI erases the map entry and a reference to its value would
    // dangle.
    const std::shared_ptr<GridUI> other = it->second;
    RemoveTimeGridUI(grid_x, grid_y, ui_component_string_id, other);
  }
  time_grid_ui_dict[key] = grid_ui;
  // Without this call a reused label would show its earlier text until the next second.
  grid_ui->CallPerSecond();
}

void GridUIMgr::RemoveTimeGridUI(int32_t grid_x, int32_t grid_y, int32_t ui_component_string_id,
                                 const std::shared_ptr<GridUI>& grid_ui) {
  const int64_t key = WorldMapMgr::Instance().GridObjectToKey(grid_x, grid_y, ui_component_string_id);
  auto it = time_grid_ui_dict.find(key);
  if (it == time_grid_ui_dict.end())
    GCIO::Instance().WriteLine("GE_EXC can not remove time grid ui(" + Grid(grid_x, grid_y, ui_component_string_id));
  // Only the grid UI holding the entry can remove it, so one that was replaced under the same key
  // cannot end its successor's countdown.
  if (it != time_grid_ui_dict.end() && it->second == grid_ui) {
    time_grid_ui_dict.erase(it);
  } else {
    GCIO::Instance().WriteLine("GE_EXC repeat remove time grid ui(" +
                               Grid(grid_x, grid_y, ui_component_string_id));
  }
}

void GridUIMgr::CallPerSecond() {
  // The clock lets a per-second failure escape to its caller; one label must not stop the
  // rest of the second's work.
  GCGuard([&] {
    for (const auto& entry : time_grid_ui_dict) entry.second->CallPerSecond();
  });
}

std::optional<std::string> GridUIMgr::CountDownText(int64_t s) {
  // For s = 3725 the numbers are 1, 2 and 5. Hours are not wrapped into days: s = 90000 gives 25,
  // 0 and 0.
  std::optional<std::string> text = FormatComposite(
      CountDownFormatTemp, {s / 3600, (s % 3600) / 60, s % 60});
  if (text) return text;
  // Labels ask every second, so a refused format is remembered to keep it from filling the log.
  // Only the latest one is held: a different bad format is logged again.
  if (bad_format_ != CountDownFormatTemp) {
    bad_format_ = CountDownFormatTemp;
    GCIO::Instance().WriteLine("GE_EXC GridUIMgr count down format can not be used: " + CountDownFormatTemp);
  }
  return std::nullopt;
}

void GridUIMgr::Set3DUISortingLayer() { SetToolkitLayers(ImageSortingLayerID, TextFieldSortingLayerID); }

void GridUIMgr::Set3DUIFrontSortingLayer() {
  SetToolkitLayers(ImageFrontSortingLayerID, TextFieldFrontSortingLayerID);
}

void GridUIMgr::Revert3DUISortingLayer() { SetToolkitLayers(0, 0); }
