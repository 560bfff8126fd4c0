// The scripts' single entry point for a battle replay. The scripts describe one battle as an
// ordered stream of calls (the battle record: BeginFightFun ... EndFightFun); FightWrapper
// turns it into one flat list of operations, checks it, and the stage (FightMgr) plays that
// very list. It also owns the id-to-path registries the record refers to, the caches of what
// was loaded from them, the four grid marker templates, and the fourteen callbacks through
// which the stage reports back.
//
// A record is outside data: every id may be unknown and every call may come out of order.
// Nothing here throws; a faulty record is marked by its error index (IsFightDataError) and
// the stage refuses to play it. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/battle/FightOperations.h"
#include "client/script/GCDelegate.h"

class FightFormation;
class FightMgr;

class FightWrapper {
 public:
  static FightWrapper& Instance();
  FightWrapper();

  // --- registries (entries stay for the life of the process) ---
  void RegisterPlay(int32_t id, const std::string& path);
  void RegisterPrefab(int32_t id, const std::string& path);
  void RegisterFormation(int32_t id, const std::string& path);

  // --- the battle record ---
  void BeginFightFun();
  void CreateUnitFun(int32_t unit_key, int32_t pos, int32_t max_hp, int32_t play_str_id);
  void BeginPhaseFun(int32_t unit_key, int32_t play_id, int32_t skill_phase_id);
  void BeginTargetFun(int32_t unit_key);
  void ChangeHPFun(int32_t unit_key, int32_t delta, int32_t remain);
  void CreateBuffFun(int32_t buff_key, int32_t unit_key, int32_t play_id);
  void RemoveBuffFun(int32_t buff_key);
  void EndTargetFun();
  void EndPhaseFun();
  void ChangeRoundFun(int32_t round);
  void RemoveUnitFun(int32_t unit_key);
  void EndFightFun(int32_t result);
  void AddOperation(const std::shared_ptr<FightOperation>& op);

  // --- playback ---
  void PlayStart();
  void PlayEnd();
  bool GetPause() const { return pause; }
  void SetPause(bool value);
  void SetTimeScale(float speed);
  void Clear();
  bool IsFightDataError() const { return data_error_index != -1; }
  int32_t DataErrorIndex() const { return data_error_index; }

  // --- lookups (none on failure) ---
  std::shared_ptr<engine::GameObject> LoadPrefab(int32_t prefab_id);
  std::shared_ptr<FightOperation> LoadOperation(int32_t play_id);
  std::shared_ptr<FightFormation> LoadFormation(int32_t formation_id);

  // --- callbacks, each invoked only when set ---
  void OPFightStart();
  void OPAddTeam(int32_t pos, int32_t max_hp);
  void OPSetTeamHP(int32_t pos, int32_t cur_hp);
  void OPMoveEnd();
  void OPPlaySkillShow(const std::string& param);
  void OPSelectGridEnd();
  void OPCreateBuff(int32_t pos, int32_t buff_key, int32_t effect_id);
  void OPRemoveBuff(int32_t pos, int32_t buff_key);
  void OPRound(int32_t round);
  void OPPlaySound(int32_t sound_id);
  void OPGetFightDistance(int32_t init_pos);
  void OPPhaseEnd(int32_t phase_index);
  void OPFightPrepareEnd();
  void OPFightEnd(int32_t result);

  // The current stage, or null when there is none (or it was destroyed).
  std::shared_ptr<FightMgr> Stage() const;
  void SetStage(const std::shared_ptr<FightMgr>& stage) { fight_mgr = stage; }

  bool show_log = false;
  std::vector<std::shared_ptr<FightOperation>> operations;
  int32_t inc_hp_effect = 0;
  int32_t dec_hp_effect = 0;
  int32_t my_grid_effect = 0;
  int32_t enemy_grid_effect = 0;
  int32_t my_grid_effect_select = 0;
  int32_t enemy_grid_effect_select = 0;
  std::weak_ptr<FightMgr> fight_mgr;
  int32_t cur_fight_distance = 0;
  std::shared_ptr<engine::GameObject> my_grid_prefab;
  std::shared_ptr<engine::GameObject> enemy_grid_prefab;
  std::shared_ptr<engine::GameObject> my_grid_select_prefab;
  std::shared_ptr<engine::GameObject> enemy_grid_select_prefab;

  GCDelegate::EmptyDelegate start_delegate;
  GCDelegate::LongLongParamDelegate add_team_delegate;
  GCDelegate::LongLongParamDelegate set_team_hp_delegate;
  GCDelegate::EmptyDelegate move_end_delegate;
  GCDelegate::StringParamDelegate skill_show_delegate;
  GCDelegate::EmptyDelegate select_grid_end_delegate;
  GCDelegate::StringParamDelegate create_buff_delegate;
  GCDelegate::StringParamDelegate remove_buff_delegate;
  GCDelegate::IntParamDelegate round_delegate;
  GCDelegate::IntParamDelegate play_sound_delegate;
  GCDelegate::IntParamDelegate get_distance_delegate;
  GCDelegate::IntParamDelegate phase_end_delegate;
  GCDelegate::EmptyDelegate prepare_end_delegate;
  GCDelegate::IntParamDelegate end_delegate;

 private:
  // Marks the record faulty at index (a later error overwrites an earlier one).
  void SetErrorIndex(int32_t index);
  // A clone of play_id of kind T, or null after recording the unknown-id error of `call`.
  template <class T>
  std::shared_ptr<T> PlayOfKind(int32_t play_id, const char* call);
  // Appends, or files op under the open target with `file`.
  template <class T, class File>
  void AppendOrFile(const std::shared_ptr<T>& op, File file);
  void FightCheck();
  // The cached first asset of the bundle registered under id, as a T (none for another kind).
  template <class T>
  std::shared_ptr<T> LoadFirstAsset(const std::map<int32_t, std::string>& registry,
                                    std::map<int32_t, std::shared_ptr<T>>& cache, int32_t id, const char* unknown);

  int32_t data_error_index = -1;
  std::shared_ptr<FightOperationBeginPhase> cur_phase_op;
  std::shared_ptr<FightOperationBeginTarget> cur_target_op;
  bool ignore_phase = false;
  int32_t round_index = 0;
  int32_t phase_index = 0;
  std::map<int32_t, std::string> play_config_dict;
  std::map<int32_t, std::string> prefab_config_dict;
  std::map<int32_t, std::string> formation_config_dict;
  std::map<int32_t, std::shared_ptr<FightOperation>> play_dict;
  std::map<int32_t, std::shared_ptr<engine::GameObject>> prefab_dict;
  std::map<int32_t, std::shared_ptr<FightFormation>> formation_dict;
  std::map<int32_t, int32_t> buff_2_unit;
  bool pause = false;
};
