// The army march lines as the scripts see them: ArmyLineMgr (gcclient.ArmyLineMgr.Instance),
// ArmyLine records handed out by Add, and ArmyLineDuiBai. Scene objects are the engine's
// GameObject, None when there is none; TroopShowSelf is write-only.
#include "client/script/ScriptBind.h"
#include "client/worldmap/ArmyLine.h"
#include "client/worldmap/ArmyLineMgr.h"
#include "platform/engine/GameObject.h"

namespace script {

namespace py = pybind11;

namespace {

// A line's field can still hold a pointer to an object the engine has already destroyed, so the
// pointer alone does not tell whether there is anything to use. Handing out null for it gives the
// scripts None instead of a dead object.
std::shared_ptr<engine::GameObject> Alive(const std::shared_ptr<engine::GameObject>& go) {
  return engine::IsAlive(go) ? go : nullptr;
}

// For raw pointers, such as the troop and the root object. shared_from_this joins the ownership
// the object already has; a new shared_ptr built from the raw pointer would count separately and
// delete the object a second time. The liveness test has to come first because the call goes
// through the pointer.
std::shared_ptr<engine::GameObject> Shared(engine::GameObject* go) {
  return engine::IsAlive(go) ? go->shared_from_this() : nullptr;
}

// The member pointer is a template argument, so each field gets its own plain function whose
// address can be given to Property, and every one of them passes through the liveness test.
template <std::shared_ptr<engine::GameObject> ArmyLine::*field>
std::shared_ptr<engine::GameObject> ObjectOf(const ArmyLine& line) {
  return Alive(line.*field);
}

}  // namespace

// The bubble record has to be registered by the time a script reads now_duibai, since py::cast
// looks up the Python type when the getter runs.
void BindArmyLines(py::module_& m) {
  Class<ArmyLineDuiBai>(m, "ArmyLineDuiBai")
      .Field("duibai_str", &ArmyLineDuiBai::duibai_str)
      .Field("duibai_time", &ArmyLineDuiBai::duibai_time);

  // The shared_ptr holder lets a script's reference share ownership with the manager's table and
  // pool. Remove puts the record in the pool and a later Add may hand the same object out under
  // another id, so a reference kept after Remove can come to describe a different march.
  Class<ArmyLine, std::shared_ptr<ArmyLine>> line(m, "ArmyLine");
  line.Field("fx", &ArmyLine::fx)
      .Field("fy", &ArmyLine::fy)
      .Field("tx", &ArmyLine::tx)
      .Field("ty", &ArmyLine::ty)
      .Field("start_time", &ArmyLine::start_time)
      .Field("end_time", &ArmyLine::end_time)
      .Field("need_update_line", &ArmyLine::need_update_line)
      .Field("role_id", &ArmyLine::role_id)
      .Field("color_index", &ArmyLine::color_index)
      .Field("troop_index", &ArmyLine::troop_index)
      .Field("is_self_battle_army_line", &ArmyLine::is_self_battle_army_line)
      .Field("hidden_time", &ArmyLine::hidden_time)
      .Property("ArmyLineId", &ArmyLine::ArmyLineId)
      .Property("TroopSceneObject", [](const ArmyLine& l) { return Shared(l.TroopSceneObject()); })
      .Property("go_line_pass", &ObjectOf<&ArmyLine::go_line_pass>)
      .Property("go_line_remain", &ObjectOf<&ArmyLine::go_line_remain>)
      .Property("go_troop", &ObjectOf<&ArmyLine::go_troop>)
      .Property("go_select", &ObjectOf<&ArmyLine::go_select>)
      .Property("go_battle", &ObjectOf<&ArmyLine::go_battle>)
      .Property("go_ui", &ObjectOf<&ArmyLine::go_ui>)
      .Property("now_duibai", [](const ArmyLine& l) -> py::object {
        // Casting the dereferenced bubble makes a copy, so a script that changes the result does
        // not alter the bubble on display, and its copy stays valid after the line moves on to the
        // next one. No bubble gives None.
        return l.now_duibai ? py::cast(*l.now_duibai) : py::none();
      })
      .Property("DuiBaiQueueCnt", [](const ArmyLine& l) {
        // The queue is a pointer that may be null, which counts as 0. The bubble on show has left
        // the queue and is not included: with one shown and two waiting the result is 2.
        return l.army_duibai_queue ? static_cast<int32_t>(l.army_duibai_queue->size()) : 0;
      })
      .Method("Reset", &ArmyLine::Reset)
      .Method("Clear", &ArmyLine::Clear)
      .Method("AppendDuiBai", &ArmyLine::AppendDuiBai)
      .Method("SetDuiBaiHeadTexture", &ArmyLine::SetDuiBaiHeadTexture)
      .Method("SetHiddenArmyline", &ArmyLine::SetHiddenArmyline)
      .Method("UpdateSelect", &ArmyLine::UpdateSelect)
      .Method("ShowArmyBattle", &ArmyLine::ShowArmyBattle)
      .Method("OnSyncServerUnixTime", &ArmyLine::OnSyncServerUnixTime)
      .Method("Update", &ArmyLine::Update)
      .Method("GetArmyIndex", &ArmyLine::GetArmyIndex);
  // The line works these out itself, so scripts may read them but an assignment raises an
  // AttributeError. The inputs they follow from, such as the grids and times, are in the list
  // above.
  line.def_readonly("army_line_id", &ArmyLine::army_line_id)
      .def_readonly("time_update_time", &ArmyLine::time_update_time)
      .def_readonly("section", &ArmyLine::section)
      .def_readonly("section_update_interval", &ArmyLine::section_update_interval)
      .def_readonly("section_update_time", &ArmyLine::section_update_time)
      .def_readonly("angle", &ArmyLine::angle)
      .def_readonly("is_update", &ArmyLine::is_update)
      .def_readonly("troop_show_self", &ArmyLine::troop_show_self)
      .def_readonly("animation_index", &ArmyLine::animation_index);
  // Write-only: reading it is an AttributeError.
  line.def_property("TroopShowSelf", nullptr, [](ArmyLine& self, bool show) {
    GCGuard([&] { self.SetTroopShowSelf(show); });
  });

  Class<ArmyLineMgr>(m, "ArmyLineMgr")
      .Instance()
      .Method("Init", &ArmyLineMgr::Init)
      .Method("RegTroopPrefabId", &ArmyLineMgr::RegTroopPrefabId)
      .Method("RegColorIndexPrefabId", &ArmyLineMgr::RegColorIndexPrefabId)
      .Method("RegSelectTroopIndexPrefabId", &ArmyLineMgr::RegSelectTroopIndexPrefabId)
      .Method("GetLineSceneObject", &ArmyLineMgr::GetLineSceneObject)
      .Method("GetSelectTroopSceneObject", &ArmyLineMgr::GetSelectTroopSceneObject)
      .Method("GetTroopSceneObject", &ArmyLineMgr::GetTroopSceneObject)
      .Method("GetDestinationSceneObject", &ArmyLineMgr::GetDestinationSceneObject)
      .Method("GetArmyBattleSceneObject", &ArmyLineMgr::GetArmyBattleSceneObject)
      .Method("GetUISceneObject", &ArmyLineMgr::GetUISceneObject)
      .Method("Add", &ArmyLineMgr::Add)
      .Method("Remove", &ArmyLineMgr::Remove)
      .Method("GetArmyLine", &ArmyLineMgr::GetArmyLine)
      .Method("GetArmyLineByTroopSceneObject",
              [](const ArmyLineMgr& self, const std::shared_ptr<engine::GameObject>& go) {
                // None arrives as an empty pointer, so get() yields null and the manager answers
                // with no line. Only the address is compared there, so the object's liveness does
                // not matter.
                return self.GetArmyLineByTroopSceneObject(go.get());
              })
      .Method("SelectArmyLine", &ArmyLineMgr::SelectArmyLine)
      .Method("SelectArmyLineByRoleIdArmyIndex", &ArmyLineMgr::SelectArmyLineByRoleIdArmyIndex)
      .Method("SelectArmyLineByTroopSceneObject",
              [](ArmyLineMgr& self, const std::shared_ptr<engine::GameObject>& go) {
                // None finds no line, as in the lookup above, so nothing is marked and the script
                // receives None.
                return self.SelectArmyLineByTroopSceneObject(go.get());
              })
      .Method("CancelSelectArmyLine", &ArmyLineMgr::CancelSelectArmyLine)
      .Method("IsSelectArmyLine",
              [](const ArmyLineMgr& self, const std::shared_ptr<ArmyLine>& line) {
                // The manager takes a reference, so None must be caught before the dereference; it
                // answers False.
                return line && self.IsSelectArmyLine(*line);
              })
      .Method("ShowAllArmyTroop", &ArmyLineMgr::ShowAllArmyTroop)
      .Method("AlterDestination", &ArmyLineMgr::AlterDestination)
      .Property("ArmyLineRoot", [](const ArmyLineMgr& self) { return Shared(self.ArmyLineRoot()); })
      .Property("IsShowTroop", &ArmyLineMgr::IsShowTroop)
      .Property("SelectArmyLineId", &ArmyLineMgr::SelectArmyLineId, &ArmyLineMgr::SetSelectArmyLineId)
      .Property("ArmyLineCnt", [](const ArmyLineMgr& self) { return static_cast<int32_t>(self.army_line_dict.size()); })
      .Property("DestinationCnt", [](const ArmyLineMgr& self) {
        // Counts grids, not marches, because marches to the same grid share an entry: three
        // marches to two grids can give at most 2.
        return static_cast<int32_t>(self.army_destination.size());
      })
      .Field("UIPackage", &ArmyLineMgr::UIPackage)
      .Field("UIComponent", &ArmyLineMgr::UIComponent)
      .Field("UIOffset", &ArmyLineMgr::UIOffset)
      .Field("ArmyLineUISortingOrder", &ArmyLineMgr::ArmyLineUISortingOrder)
      .Field("ArmyLineUISelectSortingOrder", &ArmyLineMgr::ArmyLineUISelectSortingOrder)
      .Field("ShowDestination", &ArmyLineMgr::ShowDestination)
      .Field("select_role_id", &ArmyLineMgr::select_role_id)
      .Field("select_army_index", &ArmyLineMgr::select_army_index)
      .Field("select_army_line_id", &ArmyLineMgr::select_army_line_id);
}

}  // namespace script
