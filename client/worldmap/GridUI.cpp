/*
 * Builds and drives one label over a map grid. The constructor makes the scene object, panel and
 * component under temporary toolkit settings. Reset then shows and places the label and registers
 * it with GridUIMgr when its end time lies ahead; the manager calls CallPerSecond until Clear
 * takes it off the list. An end_time above zero marks a countdown that Clear has to remove, so an
 * end time already past is set back to zero.
 */
#include "client/worldmap/GridUI.h"

#include <string>

#include "client/config/GCHelp.h"
#include "client/core/GCTime.h"
#include "client/worldmap/Billboard.h"
#include "client/worldmap/GridUIMgr.h"
#include "client/worldmap/MapArithmetic.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPanel.h"

namespace {

// The toolkit settings a grid UI is built with, put back however the build ends.
class BuildSettings {
 public:
  explicit BuildSettings(GridUIMgr& mgr) : mgr_(mgr), shader_(ui::UIConfig::image_shader_name) {
    ui::UIConfig::image_shader_name = mgr.ImageShaderName;
    mgr.Set3DUISortingLayer();
  }
  // The shader name returns to the saved value, the sorting layers to 0 whatever they were before.
  ~BuildSettings() {
    mgr_.Revert3DUISortingLayer();
    ui::UIConfig::image_shader_name = shader_;
  }

 private:
  GridUIMgr& mgr_;
  std::string shader_;
};

void SetText(ui::GObject& child, const std::string& text) {
  if (auto* field = dynamic_cast<ui::GTextField*>(&child)) field->SetText(text);
  else if (auto* button = dynamic_cast<ui::GButton*>(&child)) button->SetTitle(text);
}

}  // namespace

GridUI::GridUI(int32_t p_ui_component_string_id) : ui_component_string_id(p_ui_component_string_id) {
  GridUIMgr& mgr = GridUIMgr::Instance();
  go = engine::GameObject::Create("GridUI");
  go->transform().SetParent(&mgr.GridUIRoot()->transform(), false);
  go->transform().SetRotation(mgr.Rotation());

  BuildSettings settings(mgr);
  ui_panel = go->AddComponent<ui::UIPanel>();
  ui_panel->packageName = mgr.GridUIPackageName;
  ui_panel->componentName = GCHelp::Instance().GetString(ui_component_string_id);
  ui_panel->CreateUI();
  auto billboard = go->AddComponent<Billboard>();
  billboard->forward = true;
  billboard->once = true;
}

GridUI::~GridUI() {
  if (go && !go->IsDestroyed()) engine::Destroy(go.get());
}

std::shared_ptr<ui::GComponent> GridUI::UI() const { return ui_panel ? ui_panel->ui() : nullptr; }

void GridUI::SetShown(bool shown) {
  if (auto com = UI()) com->SetVisible(shown);
}

void GridUI::Reset(int32_t p_grid_x, int32_t p_grid_y, float dx, float dz, int32_t p_end_time,
                   int32_t sorting_order) {
  end_time = p_end_time;
  grid_x = p_grid_x;
  grid_y = p_grid_y;
  SetShown(true);
  if (ui_panel) ui_panel->SetSortingOrder(sorting_order);
  const int32_t g = WorldMapMgr::Instance().GridSize;
  // With g = 3, grid_y = 4 and dx = 0.5, x is 3 × 4 + 0.5 = 12.5.
  go->transform().SetLocalPosition({static_cast<float>(worldmap::WrapMul(g, grid_y)) + dx, 0,
                                    static_cast<float>(worldmap::WrapMul(g, grid_x)) + dz});
  if (end_time <= 0) return;
  if (GCTime::Instance().ServerUnixTime() < end_time) {
    GridUIMgr::Instance().AddTimeGridUI(grid_x, grid_y, ui_component_string_id, shared_from_this());
  } else {
    end_time = 0;
    SetShown(false);
  }
}

void GridUI::Clear() {
  go->transform().SetLocalPosition({0, go->transform().LocalPosition().y, 0});
  if (end_time > 0) {
    end_time = 0;
    // The entry is looked up by these three values, so they must still be the ones it was added
    // under.
    GridUIMgr::Instance().RemoveTimeGridUI(grid_x, grid_y, ui_component_string_id, shared_from_this());
  }
}

void GridUI::CallPerSecond() {
  const int64_t s = int64_t{end_time} - GCTime::Instance().ServerUnixTime();
  // An expired label is only hidden, not taken off the list: the manager is walking that list
  // during this call, and erasing the current entry would invalidate its iterator. end_time keeps
  // its value, so Clear still removes the entry.
  if (s <= 0) {
    SetShown(false);
    return;
  }
  GridUIMgr& mgr = GridUIMgr::Instance();
  auto com = UI();
  if (!com) return;
  auto child = com->GetChild(mgr.RemainingTimeName);
  if (!child) return;
  if (std::optional<std::string> text = mgr.CountDownText(s)) SetText(*child, *text);
}
