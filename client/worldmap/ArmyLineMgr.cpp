/*
 * Keeps the march lines by id and supplies them with scene objects cloned from registered
 * templates. Templates are loaded through Init and the Reg methods, which must run before a line
 * asks for its objects, since an unregistered index yields null. Add hands out a pooled or new
 * record, and Remove clears it and returns it to the pool. Marches to one grid share a destination
 * marker that is counted up and down. The selection is held as a line id or as a role id with an
 * army index, with the line id taking precedence.
 */
#include "client/worldmap/ArmyLineMgr.h"

#include "client/config/GCHelp.h"
#include "client/core/GCIO.h"
#include "client/worldmap/ArmyLine.h"
#include "client/worldmap/Billboard.h"
#include "client/worldmap/GridUIMgr.h"
#include "client/worldmap/LayerRoot.h"
#include "client/worldmap/TemplateSource.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPanel.h"

namespace {

// While a troop panel is built, the toolkit gives what it makes the front world UI layers (above
// every grid UI) and the grid UI's image shader; its settings come back however the build ends.
class FrontWorldUIBuild {
 public:
  // The shader name is copied in the initialiser, before the body overwrites it; saving it any
  // later would restore the wrong one.
  FrontWorldUIBuild() : shader_(ui::UIConfig::image_shader_name) {
    GridUIMgr& grid_ui = GridUIMgr::Instance();
    ui::UIConfig::image_shader_name = grid_ui.ImageShaderName;
    grid_ui.Set3DUIFrontSortingLayer();
  }
  ~FrontWorldUIBuild() {
    GridUIMgr::Instance().Revert3DUISortingLayer();
    ui::UIConfig::image_shader_name = shader_;
  }

 private:
  std::string shader_;
};

// A marker's place on a grid: the grid's centre, at the height its template stands.
void PlaceOnGrid(engine::GameObject& go, int32_t grid_x, int32_t grid_y) {
  engine::Vector3 p = ArmyLine::GridCentre(grid_x, grid_y);
  p.y = go.transform().Position().y;
  go.transform().SetPosition(p);
}

}  // namespace

// Returns false only when it has just destroyed a live marker, which tells Remove to erase the
// entry. With two marches to a grid the count goes 1, 2; the first removal leaves 1 and the marker
// stands, the second reaches 0, destroys it and returns false.
bool ArmyLineDestination::Alter(int32_t delta) {
  count += delta;
  if (count > 0) {
    // Tested on every change that leaves a positive count, a decrease included, so a marker the
    // scene has destroyed meanwhile is made again.
    if (!engine::IsAlive(go_destination) && mgr) {
      go_destination = mgr->GetDestinationSceneObject();
      if (go_destination) PlaceOnGrid(*go_destination, tx, ty);
    }
    return true;
  }
  if (engine::IsAlive(go_destination)) {
    engine::Destroy(go_destination);
    go_destination.reset();
    return false;
  }
  go_destination.reset();
  return true;
}

// Allocated once and not deleted, so no destructor runs at program exit and the raw manager
// pointers held by lines and destinations stay valid.
ArmyLineMgr& ArmyLineMgr::Instance() {
  static ArmyLineMgr* instance = new ArmyLineMgr();
  return *instance;
}

ArmyLineMgr::ArmyLineMgr() : army_line_root(worldmap::MakeLayerRoot("ArmyLineRoot")) {}

// A failed load is logged with both the string id and the path it resolved to, then returned as
// null for the caller to handle.
std::shared_ptr<engine::GameObject> ArmyLineMgr::LoadTemplate(int32_t string_id, const char* what) {
  const std::string path = GCHelp::Instance().GetString(string_id);
  auto tmpl = worldmap::LoadTemplate(path);
  if (!tmpl) {
    GCIO::Instance().WriteLine(std::string("GE_EXC, ArmyLineMgr ") + what + " perfab id(" +
                               std::to_string(string_id) + ") path(" + path + ") is null");
  }
  return tmpl;
}

void ArmyLineMgr::Init(int32_t destination_ab_path_string_id, int32_t army_battle_ab_path_string_id) {
  // Both results are stored even when null, so a failed load here replaces an earlier template,
  // unlike in the Reg methods.
  destination_prefab = LoadTemplate(destination_ab_path_string_id, "destination");
  army_battle_prefab = LoadTemplate(army_battle_ab_path_string_id, "army battle");
}

void ArmyLineMgr::RegTroopPrefabId(int32_t index, int32_t troop_ab_path_string_id) {
  // Stored only on success: a failed load leaves the template already registered for this index in
  // place.
  if (auto t = LoadTemplate(troop_ab_path_string_id, "troop")) troop_prefab[index] = t;
}

void ArmyLineMgr::RegColorIndexPrefabId(int32_t index, int32_t prefab_string_id) {
  if (auto t = LoadTemplate(prefab_string_id, "line")) line_prefab[index] = t;
}

void ArmyLineMgr::RegSelectTroopIndexPrefabId(int32_t index, int32_t prefab_string_id) {
  if (auto t = LoadTemplate(prefab_string_id, "line select troop")) select_troop_prefab[index] = t;
}

// A missing template gives null, which passes through the Get methods below, so their callers must
// check the result.
std::shared_ptr<engine::GameObject> ArmyLineMgr::MakeUnderRoot(const std::shared_ptr<engine::GameObject>& tmpl) {
  if (!tmpl) return nullptr;
  return engine::Instantiate(tmpl, &army_line_root->transform());
}

namespace {
std::shared_ptr<engine::GameObject> Registered(const std::map<int32_t, std::shared_ptr<engine::GameObject>>& table,
                                               int32_t index) {
  // find leaves the table as it is, whereas operator[] would add an empty entry for an unknown
  // index.
  auto it = table.find(index);
  return it == table.end() ? nullptr : it->second;
}
}  // namespace

std::shared_ptr<engine::GameObject> ArmyLineMgr::GetLineSceneObject(int32_t index) {
  return MakeUnderRoot(Registered(line_prefab, index));
}

std::shared_ptr<engine::GameObject> ArmyLineMgr::GetSelectTroopSceneObject(int32_t index) {
  return MakeUnderRoot(Registered(select_troop_prefab, index));
}

std::shared_ptr<engine::GameObject> ArmyLineMgr::GetTroopSceneObject(int32_t index) {
  return MakeUnderRoot(Registered(troop_prefab, index));
}

std::shared_ptr<engine::GameObject> ArmyLineMgr::GetDestinationSceneObject() { return MakeUnderRoot(destination_prefab); }

std::shared_ptr<engine::GameObject> ArmyLineMgr::GetArmyBattleSceneObject() { return MakeUnderRoot(army_battle_prefab); }

std::shared_ptr<engine::GameObject> ArmyLineMgr::GetUISceneObject() {
  auto go = engine::GameObject::Create("ArmyLineUI");
  // It must be a named local, made before CreateUI: a temporary would restore the settings at the
  // end of its own statement, and the panel would be built without them.
  FrontWorldUIBuild front;
  auto billboard = go->AddComponent<Billboard>();
  billboard->forward = true;
  billboard->once = true;
  auto panel = go->AddComponent<ui::UIPanel>();
  panel->packageName = UIPackage;
  panel->componentName = UIComponent;
  panel->CreateUI();
  return go;
}

std::shared_ptr<ArmyLine> ArmyLineMgr::Add(int64_t army_line_id) {
  // A line still stored under the id is released first: left behind it would keep its scene
  // objects and its clock subscriptions with no way to reach it.
  if (army_line_dict.count(army_line_id)) Remove(army_line_id);
  std::shared_ptr<ArmyLine> line;
  if (!army_line_pool.empty()) {
    line = std::move(army_line_pool.back());
    army_line_pool.pop_back();
  } else {
    line = std::make_shared<ArmyLine>(this);
  }
  line->army_line_id = army_line_id;
  army_line_dict[army_line_id] = line;
  return line;
}

void ArmyLineMgr::Remove(int64_t army_line_id) {
  auto it = army_line_dict.find(army_line_id);
  if (it == army_line_dict.end()) {
    // An unknown positive id is logged; zero and negative ids are ignored silently.
    if (army_line_id > 0)
      GCIO::Instance().WriteLine("GE_EXC, ArmyLineMgr unknown line " + std::to_string(army_line_id));
    return;
  }
  // This copy keeps the record alive once the table entry is erased, until the pool holds it.
  std::shared_ptr<ArmyLine> line = it->second;
  // Only a line that was counted at a destination is taken off it: a line reset twice, or whose
  // target changed since, would otherwise leave a marker behind or take another line's away.
  if (line->destination_counted_) {
    auto dest = army_destination.find(DestinationKey(line->destination_tx_, line->destination_ty_));
    if (dest != army_destination.end() && !dest->second.Alter(-1)) army_destination.erase(dest);
    line->destination_counted_ = false;
  }
  line->Clear();
  army_line_dict.erase(army_line_id);
  army_line_pool.push_back(line);
  // Only the id is dropped. If the selection was made by role and army index, that pair remains,
  // and a later line of the same army still counts as selected.
  if (select_army_line_id == army_line_id) select_army_line_id = 0;
}

std::shared_ptr<ArmyLine> ArmyLineMgr::GetArmyLine(int64_t army_line_id) const {
  auto it = army_line_dict.find(army_line_id);
  return it == army_line_dict.end() ? nullptr : it->second;
}

std::shared_ptr<ArmyLine> ArmyLineMgr::GetArmyLineByTroopSceneObject(const engine::GameObject* go) const {
  // Without this test a null argument would match the first line that has no troop.
  if (!go) return nullptr;
  for (const auto& [id, line] : army_line_dict)
    if (line->go_troop.get() == go) return line;
  return nullptr;
}

// The id decides alone when it is set; otherwise both parts of the pair must match, with role 0 or
// index -1 meaning none. The index comes from the line id: 0x03000007 shifted right by 24 bits
// gives army 3.
bool ArmyLineMgr::IsSelectArmyLine(const ArmyLine& army_line) const {
  if (select_army_line_id != 0) return army_line.army_line_id == select_army_line_id;
  if (select_role_id != 0 && select_army_index != -1)
    return army_line.role_id == select_role_id && army_line.GetArmyIndex() == select_army_index;
  return false;
}

std::shared_ptr<ArmyLine> ArmyLineMgr::SelectArmyLine(int64_t army_line_id) {
  // Cancelling comes first because it resets all three selection fields and would wipe the new
  // choice.
  if (select_army_line_id != 0) CancelSelectArmyLine();
  // Stored before the lookup and kept even if no such line exists, so a line added later under
  // this id counts as selected.
  select_army_line_id = army_line_id;
  select_role_id = 0;
  select_army_index = -1;
  auto line = GetArmyLine(army_line_id);
  if (line) line->UpdateSelect(true);
  return line;
}

std::shared_ptr<ArmyLine> ArmyLineMgr::SelectArmyLineByRoleIdArmyIndex(int32_t role_id, int32_t army_index) {
  if (select_army_line_id != 0) CancelSelectArmyLine();
  // The pair is remembered even when no line matches, which leaves the id at 0 and lets
  // IsSelectArmyLine recognise the army's line once it is added.
  select_role_id = role_id;
  select_army_index = army_index;
  for (const auto& [id, line] : army_line_dict) {
    if (line->role_id == role_id && line->GetArmyIndex() == army_index) {
      select_army_line_id = id;
      line->UpdateSelect(true);
      return line;
    }
  }
  return nullptr;
}

std::shared_ptr<ArmyLine> ArmyLineMgr::SelectArmyLineByTroopSceneObject(const engine::GameObject* go) {
  auto line = GetArmyLineByTroopSceneObject(go);
  if (line) line->UpdateSelect(true);
  return line;
}

void ArmyLineMgr::CancelSelectArmyLine() {
  // The id is copied before the fields are cleared, since it is still needed to find the line
  // whose ring goes off.
  const int64_t selected = select_army_line_id;
  select_army_line_id = 0;
  select_role_id = 0;
  select_army_index = -1;
  if (selected == 0) return;
  if (auto line = GetArmyLine(selected)) line->UpdateSelect(false);
}

void ArmyLineMgr::ShowAllArmyTroop(bool show) {
  // Set before the loop, so a line that reads the flag while updating sees the new value.
  is_show_troop = show;
  for (const auto& [id, line] : army_line_dict) line->UpdateTroopShow();
}

// Only counts up; the matching decrease is made in Remove, for lines marked as counted. While
// ShowDestination is off nothing is counted.
void ArmyLineMgr::AlterDestination(int32_t tx, int32_t ty) {
  if (!ShowDestination) return;
  const int32_t key = DestinationKey(tx, ty);
  auto it = army_destination.find(key);
  if (it == army_destination.end()) {
    // The entry carries its grid and the manager because Alter needs them to create and place the
    // marker.
    ArmyLineDestination d;
    d.tx = tx;
    d.ty = ty;
    d.mgr = this;
    it = army_destination.emplace(key, std::move(d)).first;
  }
  it->second.Alter(1);
}
