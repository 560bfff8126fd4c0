// The world map as the scripts see it. Operations with out parameters return tuples:
// GridPosToWRLDXYZ → (wrld_x, wrld_y, wrld_z), RectIter.IterNext → (more, x, y),
// GridEditorMgr.GetGridDecorateOfStringID → (count, five (string id, position) slots).
// Scene objects (GridObject.GO, ScreenMgr.GetGridTypeObject) are the engine's GameObject, None
// when there is none.
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"
#include "client/worldmap/GridColorMgr.h"
#include "client/worldmap/GridEditor.h"
#include "client/worldmap/GridEditorMgr.h"
#include "client/worldmap/GridObject.h"
#include "client/worldmap/GridObjectMgr.h"
#include "client/worldmap/GridObjectPos.h"
#include "client/worldmap/RectIter.h"
#include "client/worldmap/ScreenMgr.h"
#include "client/worldmap/View.h"
#include "client/worldmap/ViewMgr.h"
#include "client/worldmap/WorldMapCamera.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/GComponent.h"

namespace script {

namespace py = pybind11;

namespace {

// A scene object as the scripts hold it: shared, and None once destroyed.
std::shared_ptr<engine::GameObject> Shared(engine::GameObject* go) {
  // Both tests are needed: there may be no object, and a destroyed one can still be in memory
  // while something holds it. shared_from_this joins the ownership that already exists, so a
  // script's reference keeps the memory valid; it requires an object that is already held by a
  // shared_ptr.
  return go && !go->IsDestroyed() ? go->shared_from_this() : nullptr;
}

// The strings are the names the scripts use, and nothing ties them to the C++ names at compile
// time. A member can be renamed freely as long as its string stays as it is; changing a string
// breaks the scripts that use it. Getters and data members are both exposed here, so both are part
// of the script interface.
void BindWorldMapMgr(py::module_& m) {
  Class<WorldMapMgr>(m, "WorldMapMgr")
      .Instance()
      .Method("Init", &WorldMapMgr::Init)
      .Method("InitScreen", &WorldMapMgr::InitScreen)
      .Method("IsInScreen", &WorldMapMgr::IsInScreen)
      .Method("UpdateCameraPosition", &WorldMapMgr::UpdateCameraPosition)
      .Method("GridPosToIndex", &WorldMapMgr::GridPosToIndex)
      .Method("GridToView", &WorldMapMgr::GridToView)
      .Method("ViewPosToIndex", &WorldMapMgr::ViewPosToIndex)
      .Method("GridPosToOffsetIndexInView", &WorldMapMgr::GridPosToOffsetIndexInView)
      .Method("GridObjectToKey", &WorldMapMgr::GridObjectToKey)
      .Method("GridPosToWRLDXYZ", [](const WorldMapMgr& self, int32_t grid_x, int32_t grid_y) {
        // The lambda settles on the call that takes just the two grid coordinates and returns its
        // result. A bare member pointer would bring any further parameters of the method into the
        // script signature.
        return self.GridPosToWRLDXYZ(grid_x, grid_y);
      })
      .Method("SetShowUI", &WorldMapMgr::SetShowUI)
      .Method("SetShowAll", &WorldMapMgr::SetShowAll)
      .Property("WorldMapSideGridCnt", &WorldMapMgr::WorldMapSideGridCnt)
      .Property("ViewSideGridCnt", &WorldMapMgr::ViewSideGridCnt)
      .Property("DeviceWidthPointCnt", &WorldMapMgr::DeviceWidthPointCnt)
      .Property("DeviceHeightPointCnt", &WorldMapMgr::DeviceHeightPointCnt)
      .Property("ScreenHalfWidthGridCnt", &WorldMapMgr::ScreenHalfWidthGridCnt)
      .Property("ScreenHalfHeightGridCnt", &WorldMapMgr::ScreenHalfHeightGridCnt)
      .Property("ScreenCenterGridX", &WorldMapMgr::ScreenCenterGridX)
      .Property("ScreenCenterGridY", &WorldMapMgr::ScreenCenterGridY)
      .Field("GridSize", &WorldMapMgr::GridSize)
      .Field("UnvisibleHeight", &WorldMapMgr::UnvisibleHeight)
      .Field("show_ui", &WorldMapMgr::show_ui)
      .Field("show_all", &WorldMapMgr::show_all)
      .Field("world_map_side_grid_cnt", &WorldMapMgr::world_map_side_grid_cnt)
      .Field("view_side_grid_cnt", &WorldMapMgr::view_side_grid_cnt)
      .Field("world_map_side_view_cnt", &WorldMapMgr::world_map_side_view_cnt)
      .Field("center_delta", &WorldMapMgr::center_delta)
      .Field("device_width_point_cnt", &WorldMapMgr::device_width_point_cnt)
      .Field("device_height_poing_cnt", &WorldMapMgr::device_height_poing_cnt)
      .Field("screen_half_width_grid_cnt", &WorldMapMgr::screen_half_width_grid_cnt)
      .Field("screen_half_height_grid_cnt", &WorldMapMgr::screen_half_height_grid_cnt)
      .Field("screen_grid_x", &WorldMapMgr::screen_grid_x)
      .Field("screen_grid_y", &WorldMapMgr::screen_grid_y);
}

// Scripts can use the shared instance or make iterators of their own. IterNext goes through a
// lambda so that the call without arguments is the one bound, and its result reaches the script as
// a return value.
void BindRectIter(py::module_& m) {
  Class<RectIter> cls(m, "RectIter");
  // Without a bound constructor pybind11 refuses to create the object from a script. def is called
  // on cls by itself because it returns pybind11's own class type, on which the Method and
  // Property chain cannot continue.
  cls.def(py::init<>());
  cls.Instance()
      .Method("IsEmpty", &RectIter::IsEmpty)
      .Method("SetEmpty", &RectIter::SetEmpty)
      .Method("IsInRange", &RectIter::IsInRange)
      .Method("Reset", &RectIter::Reset)
      .Method("ResetRing", &RectIter::ResetRing)
      .Method("BeginIter", &RectIter::BeginIter)
      .Method("IterNext", [](RectIter& self) { return self.IterNext(); })
      .Method("Assign", &RectIter::Assign)
      .Property("Left", &RectIter::Left)
      .Property("Right", &RectIter::Right)
      .Property("Top", &RectIter::Top)
      .Property("Bottom", &RectIter::Bottom);
  // Read-only for the scripts: the iterator relies on Reset's clamping of the bounds.
  cls.def_readonly("left", &RectIter::left)
      .def_readonly("top", &RectIter::top)
      .def_readonly("right", &RectIter::right)
      .def_readonly("bottom", &RectIter::bottom)
      .def_readonly("iter_x", &RectIter::iter_x)
      .def_readonly("iter_y", &RectIter::iter_y)
      .def_readonly("is_end", &RectIter::is_end);
}

// GetGridEditor is bound with the reference policy: the script gets a view of the manager's
// object, does not own it and does not keep it alive. GetGridTypeObject differs, since its result
// goes through Shared and takes part in the ownership.
void BindScreenMgr(py::module_& m) {
  Class<ScreenMgr> cls(m, "ScreenMgr");
  cls.Instance()
      .Method("UpdateScreen", &ScreenMgr::UpdateScreen)
      .Method("AddHiddenGridTypeRect", &ScreenMgr::AddHiddenGridTypeRect)
      .Method("RemoveHiddenGridTypeRect", &ScreenMgr::RemoveHiddenGridTypeRect)
      .Method("GetGridEditor", &ScreenMgr::GetGridEditor, py::return_value_policy::reference)
      .Method("GetGridTypeObject", [](const ScreenMgr& self, int32_t grid_x, int32_t grid_y) {
        return Shared(self.GetGridTypeObject(grid_x, grid_y));
      })
      .Method("HiddenGridTypeRefCnt", &ScreenMgr::HiddenGridTypeRefCnt)
      .Field("ExtendRingCnt", &ScreenMgr::ExtendRingCnt)
      .Field("screen_center_grid_x", &ScreenMgr::screen_center_grid_x)
      .Field("screen_center_grid_y", &ScreenMgr::screen_center_grid_y)
      .Property("GridEditorCnt", [](const ScreenMgr& self) {
        // size() is unsigned and wider; the cast gives this count the same int32_t type as the
        // other counts the scripts read.
        return static_cast<int32_t>(self.grid_editor_dict.size());
      });
  // def_readonly refuses assignment to these two attributes, so a script cannot replace the
  // rectangle or the reference counts behind the manager's back. Changes to the hidden types go
  // through AddHiddenGridTypeRect and RemoveHiddenGridTypeRect.
  cls.def_readonly("screen_rect", &ScreenMgr::screen_rect)
      .def_readonly("hidden_grid_type_ref_dict", &ScreenMgr::hidden_grid_type_ref_dict);
}

void BindGridEditor(py::module_& m) {
  // The values are bound by name, so each new enumerator needs its own line here before scripts
  // can use it. Decorates and GetGridDecorateOfStringID below return positions as plain integers,
  // not as members of this enum.
  py::enum_<GridObjectPos>(m, "GridObjectPos")
      .value("zero", GridObjectPos::zero)
      .value("half", GridObjectPos::half)
      .value("quad_0", GridObjectPos::quad_0)
      .value("quad_1", GridObjectPos::quad_1)
      .value("quad_2", GridObjectPos::quad_2)
      .value("quad_3", GridObjectPos::quad_3);

  // No constructor is bound, so scripts cannot make a GridEditor; they can only be given one, for
  // example by ScreenMgr.GetGridEditor.
  Class<GridEditor> editor(m, "GridEditor");
  editor.Constant("MAX_DECORATE", GridEditor::MAX_DECORATE)
      .Property("GridX", &GridEditor::GridX)
      .Property("GridY", &GridEditor::GridY)
      .Property("GridTypeShown", &GridEditor::GridTypeShown)
      .Property("DecorateCnt", &GridEditor::DecorateCnt)
      .Property("Decorates", [](const GridEditor& self) {
        // A new list is built on each read, with one (string id, position) tuple per entry of
        // grid_decorate_info, in its order and without filtering. Editing the list in a script
        // does not change the editor, and a loop should read the property once rather than on each
        // step.
        std::vector<std::tuple<int32_t, int32_t>> out;
        for (const GridDecorateInfo& s : self.grid_decorate_info)
          out.emplace_back(s.grid_decorate_string_id, s.grid_decorate_pos_enum);
        return out;
      });
  editor.def_readonly("grid_type_string_id", &GridEditor::grid_type_string_id);
  // The reference policy keeps Python from taking ownership of the returned object, which stays
  // with the C++ side.
  editor.def_property_readonly("GridTypeObject", &GridEditor::GridTypeObject, py::return_value_policy::reference);

  using Slots = std::tuple<int32_t, std::vector<std::tuple<int32_t, int32_t>>>;
  Class<GridEditorMgr>(m, "GridEditorMgr")
      .Instance()
      .Method("InitGridType", &GridEditorMgr::InitGridType)
      .Method("InitGridDecorate", &GridEditorMgr::InitGridDecorate)
      .Method("RegGridTypeToStringID", &GridEditorMgr::RegGridTypeToStringID)
      .Method("RegGridDecorateSingleToStringID", &GridEditorMgr::RegGridDecorateSingleToStringID)
      .Method("RegGridDecorateLinkToStringID", &GridEditorMgr::RegGridDecorateLinkToStringID)
      .Method("RegGridDecorateLinkExtraToStringID", &GridEditorMgr::RegGridDecorateLinkExtraToStringID)
      .Method("RegGridDecorateLink", &GridEditorMgr::RegGridDecorateLink)
      .Method("GetGridType", &GridEditorMgr::GetGridType)
      .Method("GetGridTypeByIndex", &GridEditorMgr::GetGridTypeByIndex)
      .Method("GetGridDecorate", &GridEditorMgr::GetGridDecorate)
      .Method("GetGridDecorateByIndex", &GridEditorMgr::GetGridDecorateByIndex)
      .Method("GetGridTypeOfStringID", &GridEditorMgr::GetGridTypeOfStringID)
      .Method("GetGridDecorateOfStringID",
              [](const GridEditorMgr& self, int32_t grid_x, int32_t grid_y) -> Slots {
                // The lambda's declared return type, Slots, is what pybind11 converts: a tuple of
                // the count and a list of pairs. Whatever GetGridDecorateOfStringID returns must
                // convert to it, so a change of its types shows up here as a compile error or has
                // to be carried over.
                return self.GetGridDecorateOfStringID(grid_x, grid_y);
              })
      .Property("GridEditorCnt", [](const GridEditorMgr& self) {
        return static_cast<int32_t>(self.GridEditorCnt());
      })
      .Method("InitSurface", &GridEditorMgr::InitSurface)
      .Property("SurfaceTileCnt", [](const GridEditorMgr& self) {
        return static_cast<int32_t>(self.SurfaceTileCnt());
      })
      .Field("grid_decorate_link", &GridEditorMgr::grid_decorate_link)
      .Field("square_grid", &GridEditorMgr::square_grid);
}

void BindGridObjects(py::module_& m) {
  // By default pybind11 takes ownership of a returned raw pointer and deletes the object when the
  // Python wrapper dies. The objects returned below belong to C++, such as the views owned by
  // ViewMgr::views_, so every method here that returns one needs this policy; leaving it out would
  // lead to a double delete.
  constexpr auto ref = py::return_value_policy::reference;
  // GridObject is registered ahead of the classes that hand it out, so the signatures pybind11
  // generates for them can show its Python name.
  Class<GridObject> object(m, "GridObject");
  object.Property("GridX", &GridObject::GridX)
      .Property("GridY", &GridObject::GridY)
      .Property("ABPathStringID", &GridObject::ABPathStringID)
      .Property("GO", [](const GridObject& self) { return Shared(self.GO()); })
      .Field("ParmInt", &GridObject::ParmInt);
  // Scripts can read init_pos_y but not assign it.
  object.def_readonly("init_pos_y", &GridObject::init_pos_y);

  // An object from GetGridObjectFromPool is only borrowed. After BackGridObjeToPool a script
  // should drop its reference, since the wrapper still points at the pooled object.
  Class<GridObjectMgr>(m, "GridObjectMgr")
      .Instance()
      .Method("GetGridObjectFromPool", &GridObjectMgr::GetGridObjectFromPool, ref)
      .Method("BackGridObjeToPool", &GridObjectMgr::BackGridObjeToPool)
      .Property("GridObjectCnt", [](const GridObjectMgr& self) { return static_cast<int32_t>(self.GridObjectCnt()); });

  // Init is the one way offered here to change the colour settings; the other entries are bound
  // through getters alone.
  Class<GridColorMgr>(m, "GridColorMgr")
      .Instance()
      .Method("Init", &GridColorMgr::Init)
      .Property("Y", &GridColorMgr::Y)
      .Property("UVRow", &GridColorMgr::UVRow)
      .Property("UVColumn", &GridColorMgr::UVColumn)
      .Property("UVFixOffset", &GridColorMgr::UVFixOffset);

  // Like GridEditor, View has no constructor for scripts; they get views from ViewMgr, which owns
  // them. AddGridObject and GetGridObject return borrowed objects, hence the reference policy on
  // both.
  Class<View>(m, "View")
      .Method("AddGridObject", &View::AddGridObject, ref)
      .Method("RemoveGridObject", &View::RemoveGridObject)
      .Method("GetGridObject", &View::GetGridObject, ref)
      .Method("AddGridColor", &View::AddGridColor)
      .Method("RemoveGridColor", &View::RemoveGridColor)
      .Method("AddGridUI", &View::AddGridUI)
      .Method("RemoveGridUI", &View::RemoveGridUI)
      .Property("GridUICnt", &View::GridUICnt)
      .Property("ViewX", &View::ViewX)
      .Property("ViewY", &View::ViewY)
      .Property("GridObjectCnt", &View::GridObjectCnt);

  // A wrapper kept after RemoveView goes on pointing at the same C++ view. If a script holds the
  // view of (1, 2), removes it and then adds (5, 6), the pool gives back that very view, and the
  // old variable now shows (5, 6). GetView returns None for an area without a view.
  Class<ViewMgr>(m, "ViewMgr")
      .Instance()
      .Method("AddView", &ViewMgr::AddView, ref)
      .Method("RemoveView", &ViewMgr::RemoveView)
      .Method("GetView", &ViewMgr::GetView, ref)
      .Property("ViewCnt", &ViewMgr::ViewCnt);
}

// The camera is added to the world map scene's camera object by the scripts
// (go.AddComponent(gcclient.WorldMapCamera)), which then give it its settings.
void BindWorldMapCamera(py::module_& m) {
  // pybind11 needs engine::Component to be registered before this line runs, because a base class
  // is looked up at registration. The shared_ptr holder matches what AddComponent returns below,
  // so the script and the game object share ownership of the camera.
  Class<WorldMapCamera, engine::Component, std::shared_ptr<WorldMapCamera>> cls(m, "WorldMapCamera");
  // The zoom heights are bound through their setters because each setter also rebuilds the plane
  // that Zoom tests; writing the bare field would leave the old limit in force. PinchCoe and
  // mouse_wheel_scale have nothing derived from them and are bound directly.
  cls.Constant("TOUCH_HANDLER_INDEX", WorldMapCamera::TOUCH_HANDLER_INDEX)
      .Property("DragRatio", &WorldMapCamera::DragRatio, &WorldMapCamera::SetDragRatio)
      .Property("CamZoomMin", &WorldMapCamera::CamZoomMin, &WorldMapCamera::SetCamZoomMin)
      .Property("CamZoomMax", &WorldMapCamera::CamZoomMax, &WorldMapCamera::SetCamZoomMax)
      .Property("CamPosMin", &WorldMapCamera::CamPosMin, &WorldMapCamera::SetCamPosMin)
      .Property("CamPosMax", &WorldMapCamera::CamPosMax, &WorldMapCamera::SetCamPosMax)
      .Field("PinchCoe", &WorldMapCamera::PinchCoe)
      .Field("mouse_wheel_scale", &WorldMapCamera::mouse_wheel_scale)
      .Method("Zoom", &WorldMapCamera::Zoom);
  // Write-only: reading it is an AttributeError.
  cls.def_property("Locked", nullptr, [](WorldMapCamera& self, bool locked) {
    // The assignment goes through SetLocked, not the flag, because the touch slot has to change
    // along with it.
    GCGuard([&] { self.SetLocked(locked); });
  });
  // A script cannot instantiate the AddComponent template, so this function does it for the kind
  // named here and hands the new camera back as a pointer to its base.
  AddComponentKind("WorldMapCamera", [](engine::GameObject& go) -> std::shared_ptr<engine::Component> {
    return go.AddComponent<WorldMapCamera>();
  });
}

}  // namespace

void BindGridUI(py::module_& m);  // GridUIBindings.cpp
// WorldMapText and WorldMapPreviewConfig (WorldMapPreviewBindings.cpp).
void BindWorldMapPreview(py::module_& m);
void BindArmyLines(py::module_& m);  // ArmyLineBindings.cpp

// Must run once per module: pybind11 raises an error when a type is registered a second time. The
// order of the calls is mostly free, since argument and return types are looked up when a script
// makes a call. Base classes are the exception, so engine::Component has to be registered before
// BindWorldMapCamera.
void BindWorldMap(py::module_& m) {
  BindWorldMapMgr(m);
  BindRectIter(m);
  BindScreenMgr(m);
  BindGridObjects(m);
  BindGridEditor(m);
  BindWorldMapCamera(m);
  BindGridUI(m);
  BindWorldMapPreview(m);
  BindArmyLines(m);
}

}  // namespace script
