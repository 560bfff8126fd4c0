// Grid UI as the scripts see it: GridUIMgr (settings, pools, countdowns), GridUI, the UI
// panel that draws one, and UIPointHelp's conversions (returning Vector3). A grid UI's scene
// object is the engine's GameObject; its UI is the toolkit's GComponent.
#include "client/script/ScriptBind.h"
#include "client/worldmap/GridUI.h"
#include "client/worldmap/GridUIMgr.h"
#include "client/worldmap/UIPointHelp.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/GComponent.h"
#include "platform/ui/UIPanel.h"

namespace script {

namespace py = pybind11;

namespace {

void BindUIPanel(py::module_& m) {
  // pybind11 throws when a type is registered twice, so this leaves a panel class that is already
  // bound as it is.
  if (IsBound<ui::UIPanel>()) return;
  // The base class engine::Component has to be registered before this runs, since pybind11 refuses
  // a class whose base it does not know. sortingOrder is read from the field but written through
  // SetSortingOrder, the same call GridUI::Reset makes.
  Class<ui::UIPanel, engine::Component, std::shared_ptr<ui::UIPanel>>(m, "UIPanel")
      .Field("packageName", &ui::UIPanel::packageName)
      .Field("componentName", &ui::UIPanel::componentName)
      .Field("sortingLayerName", &ui::UIPanel::sortingLayerName)
      .Property("sortingOrder", [](const ui::UIPanel& p) { return p.sortingOrder; },
                [](ui::UIPanel& p, int order) { p.SetSortingOrder(order); })
      .Property("ui", &ui::UIPanel::ui)
      .Method("CreateUI", &ui::UIPanel::CreateUI);
}

void BindGridUIClasses(py::module_& m) {
  // The shared_ptr holder is required: Reset and Clear call shared_from_this, which needs an
  // object already owned by a shared_ptr.
  Class<GridUI, std::shared_ptr<GridUI>> grid_ui(m, "GridUI");
  // A grid UI made here is not counted by GridUIMade and belongs to no pool until BackGridUIToPool
  // accepts it.
  grid_ui.def(py::init([](int32_t ui_component_string_id) {
    return Guarded<std::shared_ptr<GridUI>>([&] { return std::make_shared<GridUI>(ui_component_string_id); });
  }));
  // Writing grid_x, grid_y or end_time changes only the stored number; placing the label and
  // starting a countdown take a Reset. Scripts should leave the three alone while a countdown
  // runs, because Clear uses end_time to decide whether there is an entry to remove and the grid
  // to find it.
  grid_ui.Method("Reset", &GridUI::Reset)
      .Method("Clear", &GridUI::Clear)
      .Method("CallPerSecond", &GridUI::CallPerSecond)
      .Property("UI", &GridUI::UI)
      .Property("UIComponentStringID", &GridUI::UIComponentStringID)
      .Property("go", [](const GridUI& self) {
        // The shared pointer can outlive the engine's object, so a destroyed one is handed out as
        // null.
        return self.go && !self.go->IsDestroyed() ? self.go : nullptr;
      })
      .Property("ui_panel", [](const GridUI& self) { return self.ui_panel; })
      .Field("grid_x", &GridUI::grid_x)
      .Field("grid_y", &GridUI::grid_y)
      .Field("end_time", &GridUI::end_time);
  // Read-only because the id selects both the pool and the countdown entry; changed, the label
  // would go back to another component's pool.
  grid_ui.def_readonly("ui_component_string_id", &GridUI::ui_component_string_id);

  // The root is bound through its shared_ptr field, as the C++ getter returns a raw pointer and a
  // script reference should share ownership. The rotation lambdas return by value, so changing the
  // result in a script does not turn the manager's own rotation.
  Class<GridUIMgr>(m, "GridUIMgr")
      .Instance()
      .Method("GetGridUIFromPool", &GridUIMgr::GetGridUIFromPool)
      .Method("BackGridUIToPool", &GridUIMgr::BackGridUIToPool)
      .Method("AddTimeGridUI", &GridUIMgr::AddTimeGridUI)
      .Method("RemoveTimeGridUI", &GridUIMgr::RemoveTimeGridUI)
      .Method("CallPerSecond", &GridUIMgr::CallPerSecond)
      .Method("Set3DUISortingLayer", &GridUIMgr::Set3DUISortingLayer)
      .Method("Set3DUIFrontSortingLayer", &GridUIMgr::Set3DUIFrontSortingLayer)
      .Method("Revert3DUISortingLayer", &GridUIMgr::Revert3DUISortingLayer)
      .Property("GridUIRoot", [](const GridUIMgr& self) { return self.grid_ui_root; })
      .Property("grid_ui_root", [](const GridUIMgr& self) { return self.grid_ui_root; })
      .Property("Rotation", [](const GridUIMgr& self) { return self.Rotation(); })
      .Property("rotation", [](const GridUIMgr& self) { return self.rotation; })
      .Property("GridUIMade", [](const GridUIMgr& self) { return static_cast<int32_t>(self.GridUIMade()); })
      .Property("TimeGridUICnt", [](const GridUIMgr& self) { return static_cast<int32_t>(self.TimeGridUICnt()); })
      .Field("GridUIPackageName", &GridUIMgr::GridUIPackageName)
      .Field("RemainingTimeName", &GridUIMgr::RemainingTimeName)
      .Field("CountDownFormatTemp", &GridUIMgr::CountDownFormatTemp)
      .Field("ImageShaderName", &GridUIMgr::ImageShaderName)
      .Field("ImageSortingLayerID", &GridUIMgr::ImageSortingLayerID)
      .Field("TextFieldSortingLayerID", &GridUIMgr::TextFieldSortingLayerID)
      .Field("ImageFrontSortingLayerID", &GridUIMgr::ImageFrontSortingLayerID)
      .Field("TextFieldFrontSortingLayerID", &GridUIMgr::TextFieldFrontSortingLayerID);

  using Angles = engine::Vector3 (*)(float, float, float, float, float, float, float, float);
  using ByCamera = engine::Vector3 (*)(const engine::Camera*, float, float);
  // The casts pick one C++ overload each, as the bare name would be ambiguous. For UIToWorld,
  // pybind11 then chooses by the arguments: a camera and two floats, or eight floats.
  Class<UIPointHelp>(m, "UIPointHelp")
      .StaticMethod("WorldToUI", static_cast<Angles>(&UIPointHelp::WorldToUI))
      .StaticMethod("UIToWorld", static_cast<ByCamera>(&UIPointHelp::UIToWorld))
      .StaticMethod("UIToWorld", static_cast<Angles>(&UIPointHelp::UIToWorld));
}

}  // namespace

void BindGridUI(py::module_& m) {
  BindUIPanel(m);
  BindGridUIClasses(m);
}

}  // namespace script
