// The army march lines of the world map: the lines by id and a pool of released ones, the
// templates they are drawn with (lines and selection rings by colour index, troops by troop index,
// the destination and battle markers), the selection, and one destination marker per target grid
// however many lines head there.
//
// Scene objects of a line (line parts, troop, panel, markers) are made for each line and destroyed
// when it is removed; only the ArmyLine records are pooled. A line selected by player and army
// index before it exists comes up selected when it is Reset. Main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace engine {
class GameObject;
}

class ArmyLine;
class ArmyLineMgr;

// The marker on a target grid and the number of lines heading there.
struct ArmyLineDestination {
  int32_t tx = 0, ty = 0;
  int32_t count = 0;
  std::shared_ptr<engine::GameObject> go_destination;
  ArmyLineMgr* mgr = nullptr;  // makes the marker

  // Counts delta more lines. False when the count fell to 0 or below and the marker was destroyed.
  bool Alter(int32_t delta);
};

class ArmyLineMgr {
 public:
  static ArmyLineMgr& Instance();
  ArmyLineMgr();
  ArmyLineMgr(const ArmyLineMgr&) = delete;
  ArmyLineMgr& operator=(const ArmyLineMgr&) = delete;

  std::shared_ptr<engine::GameObject> army_line_root;
  std::map<int32_t, std::shared_ptr<engine::GameObject>> line_prefab;
  std::map<int32_t, std::shared_ptr<engine::GameObject>> select_troop_prefab;
  std::map<int32_t, std::shared_ptr<engine::GameObject>> troop_prefab;
  std::shared_ptr<engine::GameObject> destination_prefab, army_battle_prefab;
  std::vector<std::shared_ptr<ArmyLine>> army_line_pool;
  std::map<int64_t, std::shared_ptr<ArmyLine>> army_line_dict;
  std::map<int32_t, ArmyLineDestination> army_destination;
  bool is_show_troop = true;
  int32_t select_role_id = 0;
  int32_t select_army_index = -1;
  int64_t select_army_line_id = 0;

  std::string UIPackage, UIComponent;
  engine::Vector3 UIOffset{0, 0, 0};
  int32_t ArmyLineUISortingOrder = 0;
  int32_t ArmyLineUISelectSortingOrder = 0;
  bool ShowDestination = true;

  engine::GameObject* ArmyLineRoot() const { return army_line_root.get(); }
  bool IsShowTroop() const { return is_show_troop; }
  int64_t SelectArmyLineId() const { return select_army_line_id; }
  void SetSelectArmyLineId(int64_t id) { select_army_line_id = id; }

  // Template registration by string id of the asset path; a failed load is logged and leaves the
  // template missing.
  void Init(int32_t destination_ab_path_string_id, int32_t army_battle_ab_path_string_id);
  void RegTroopPrefabId(int32_t index, int32_t troop_ab_path_string_id);
  void RegColorIndexPrefabId(int32_t index, int32_t prefab_string_id);
  void RegSelectTroopIndexPrefabId(int32_t index, int32_t prefab_string_id);

  // New instances under the root; null when nothing is registered.
  std::shared_ptr<engine::GameObject> GetLineSceneObject(int32_t index);
  std::shared_ptr<engine::GameObject> GetSelectTroopSceneObject(int32_t index);
  std::shared_ptr<engine::GameObject> GetTroopSceneObject(int32_t index);
  std::shared_ptr<engine::GameObject> GetDestinationSceneObject();
  std::shared_ptr<engine::GameObject> GetArmyBattleSceneObject();
  // A troop panel: billboard, and a UI panel of UIPackage/UIComponent built at once in the front
  // world UI layer.
  std::shared_ptr<engine::GameObject> GetUISceneObject();

  std::shared_ptr<ArmyLine> Add(int64_t army_line_id);
  void Remove(int64_t army_line_id);
  std::shared_ptr<ArmyLine> GetArmyLine(int64_t army_line_id) const;
  std::shared_ptr<ArmyLine> GetArmyLineByTroopSceneObject(const engine::GameObject* go) const;

  std::shared_ptr<ArmyLine> SelectArmyLine(int64_t army_line_id);
  std::shared_ptr<ArmyLine> SelectArmyLineByRoleIdArmyIndex(int32_t role_id, int32_t army_index);
  std::shared_ptr<ArmyLine> SelectArmyLineByTroopSceneObject(const engine::GameObject* go);
  void CancelSelectArmyLine();
  bool IsSelectArmyLine(const ArmyLine& army_line) const;

  void ShowAllArmyTroop(bool show);
  void AlterDestination(int32_t tx, int32_t ty);
  // A slot in the table of the lines' due seconds (stable for the manager's life).
  int32_t& NewDueSlot() { return line_due_seconds_.emplace_back(INT32_MIN); }

  static int32_t DestinationKey(int32_t tx, int32_t ty) {
    return tx | static_cast<int32_t>(static_cast<uint32_t>(ty) << 16);
  }

 private:
  std::deque<int32_t> line_due_seconds_;  // one per ArmyLine made, never shrunk
  std::shared_ptr<engine::GameObject> LoadTemplate(int32_t string_id, const char* what);
  std::shared_ptr<engine::GameObject> MakeUnderRoot(const std::shared_ptr<engine::GameObject>& tmpl);
};
