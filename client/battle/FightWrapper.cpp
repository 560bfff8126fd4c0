/*
 * Turns the scripts' calls into a flat operation list and passes the stage's reports back to them.
 * A phase call opens a phase and a target call opens a target beneath it. HP and buff calls then
 * land either in the open target or directly in the list, so the order of calls decides where each
 * one goes. Closing the record parses the list entry by entry, unless an error is already marked.
 * Loads go from id to registered path to cache, and loader calls, parsing and script callbacks run
 * inside a guard so that a failure stays here.
 */
#include "client/battle/FightWrapper.h"

#include <utility>

#include "client/battle/FightAssets.h"
#include "client/battle/FightFormation.h"
#include "client/battle/FightMgr.h"
#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCLog.h"

namespace {

// Arguments are deduced by value; the string callbacks name const std::string& explicitly so that
// their text is passed by reference.
template <class D, class... A>
void InvokeWhenSet(const D& callback, A... args) {
  if (callback.empty()) return;
  GCGuard([&] { callback(args...); });
}

std::string Bracketed(const char* what, const std::string& value) {
  return std::string(what) + "[" + value + "]";
}

}  // namespace

FightWrapper& FightWrapper::Instance() {
  // Allocated once and never deleted, so the reference stays valid even while other statics are
  // torn down at exit.
  static FightWrapper* instance = new FightWrapper();
  return *instance;
}

FightWrapper::FightWrapper() { RegisterFightKinds(); }

// --- registries ---

void FightWrapper::RegisterPlay(int32_t id, const std::string& path) { play_config_dict[id] = path; }
// Registering an id again changes only the path: an object already cached under that id is still
// returned until Clear.
void FightWrapper::RegisterPrefab(int32_t id, const std::string& path) { prefab_config_dict[id] = path; }
void FightWrapper::RegisterFormation(int32_t id, const std::string& path) {
  formation_config_dict[id] = path;
}

// --- lookups ---

std::shared_ptr<engine::GameObject> FightWrapper::LoadPrefab(int32_t prefab_id) {
  // An id that was never registered gives null without a log line; only a registered path that
  // fails to load is logged.
  auto path = prefab_config_dict.find(prefab_id);
  if (path == prefab_config_dict.end()) return nullptr;
  auto cached = prefab_dict.find(prefab_id);
  // The engine can destroy an object while the cache still holds its pointer, so a dead entry is
  // loaded afresh.
  if (cached != prefab_dict.end() && engine::IsAlive(cached->second)) return cached->second;
  std::shared_ptr<engine::GameObject> prefab;
  GCGuard([&] { prefab = CurrentFightAssetLoader().load_prefab(path->second); });
  if (!prefab) {
    GCIO::Instance().WriteLine("GE_EXC [FightWrapper] " + Bracketed("UnknownPrefab", path->second));
    return nullptr;
  }
  prefab_dict[prefab_id] = prefab;
  return prefab;
}

template <class T>
std::shared_ptr<T> FightWrapper::LoadFirstAsset(const std::map<int32_t, std::string>& registry,
                                                std::map<int32_t, std::shared_ptr<T>>& cache, int32_t id,
                                                const char* unknown) {
  auto path = registry.find(id);
  if (path == registry.end()) return nullptr;
  auto cached = cache.find(id);
  // A hit counts even when the stored pointer is null. A failed load is not stored, so the next
  // call tries again.
  if (cached != cache.end()) return cached->second;
  std::shared_ptr<engine::Asset> asset;
  GCGuard([&] { asset = CurrentFightAssetLoader().load_first_asset(path->second); });
  if (!asset) {
    GCIO::Instance().WriteLine("GE_EXC [FightWrapper] " + Bracketed(unknown, path->second));
    return nullptr;
  }
  // A first asset of another kind is remembered as none: it is not loaded again.
  return cache[id] = engine::AssetCast<T>(asset);
}

std::shared_ptr<FightOperation> FightWrapper::LoadOperation(int32_t play_id) {
  auto tmpl = LoadFirstAsset(play_config_dict, play_dict, play_id, "UnknownOperation");
  // Callers write unit keys, positions and links into the operation, so each gets a clone and the
  // cached template stays unchanged.
  return tmpl ? tmpl->Clone() : nullptr;
}

std::shared_ptr<FightFormation> FightWrapper::LoadFormation(int32_t formation_id) {
  // Unlike an operation, a formation is not cloned: every caller shares the cached object.
  return LoadFirstAsset(formation_config_dict, formation_dict, formation_id, "UnknownFormation");
}

// --- the battle record ---

void FightWrapper::SetErrorIndex(int32_t index) {
  ignore_phase = false;
  data_error_index = index;
  GCLog::Instance().LogError("[FightWrapper::FightCheck] " + Bracketed("ErrorIndex", std::to_string(index)));
}

template <class T>
std::shared_ptr<T> FightWrapper::PlayOfKind(int32_t play_id, const char* call) {
  // The cast gives null both for an operation that did not load and for one of another kind, so
  // both are reported as an unknown id.
  auto op = std::dynamic_pointer_cast<T>(LoadOperation(play_id));
  if (op) return op;
  // This is the index the next appended entry would take: with five operations recorded, the error
  // index is 5.
  SetErrorIndex(static_cast<int32_t>(operations.size()));
  GCLog::Instance().LogError(std::string("[FightWrapper::") + call + "] " +
                             Bracketed("UnknownId", std::to_string(play_id)));
  return nullptr;
}

// The argument file points to one of the target's member vectors, which lets HP changes, new buffs
// and removed buffs share this routine. An operation filed there does not enter the flat list
// itself.
template <class T, class File>
void FightWrapper::AppendOrFile(const std::shared_ptr<T>& op, File file) {
  op->op_phase = cur_phase_op;
  op->op_target = cur_target_op;
  if (cur_target_op)
    (cur_target_op.get()->*file).push_back(op);
  else
    operations.push_back(op);
}

void FightWrapper::BeginFightFun() {
  round_index = 0;
  phase_index = 0;
  cur_phase_op.reset();
  cur_target_op.reset();
  ignore_phase = false;
  operations.clear();
  buff_2_unit.clear();
  // Must be reset before the marker check below, which may set it to 0 at once.
  data_error_index = -1;
  // The four marker ids have to be set before this call, since they are read only here.
  my_grid_prefab = LoadPrefab(my_grid_effect);
  enemy_grid_prefab = LoadPrefab(enemy_grid_effect);
  my_grid_select_prefab = LoadPrefab(my_grid_effect_select);
  enemy_grid_select_prefab = LoadPrefab(enemy_grid_effect_select);
  if (!my_grid_prefab || !enemy_grid_prefab || !my_grid_select_prefab || !enemy_grid_select_prefab)
    SetErrorIndex(0);
}

// Units, rounds and removals are recorded even inside an ignored phase; only target, HP and buff
// calls are skipped there.
void FightWrapper::CreateUnitFun(int32_t unit_key, int32_t pos, int32_t max_hp, int32_t play_str_id) {
  auto op = PlayOfKind<FightOperationCreateTeam>(play_str_id, "CreateUnitFun");
  if (!op) return;
  op->max_hp = max_hp;
  op->team_id = unit_key;
  op->pos = pos;
  operations.push_back(op);
}

void FightWrapper::BeginPhaseFun(int32_t unit_key, int32_t play_id, int32_t skill_phase_id) {
  // Whatever was open belongs to no phase from here on: an ignored or unknown phase must not
  // collect a neighbour's targets.
  cur_phase_op.reset();
  cur_target_op.reset();
  // Play id 0 marks a phase with nothing to show. Its target, HP and buff calls are dropped until
  // EndPhaseFun lifts the flag.
  if (play_id == 0) {
    ignore_phase = true;
    return;
  }
  auto phase = PlayOfKind<FightOperationBeginPhase>(play_id, "BeginPhaseFun");
  if (!phase) return;
  // Ignored and unknown phases take no number: a valid, an ignored and another valid phase give 0,
  // none and 1.
  phase->phase_index = phase_index++;
  phase->unit_key = unit_key;
  phase->skill_phase_id = skill_phase_id;
  // A move comes first only once ChangeRoundFun has set a round other than 0. In round 1 the list
  // gains move, skill show and phase, in that order.
  if (round_index != 0) operations.push_back(std::make_shared<FightOperationMove>());
  auto show = std::make_shared<FightOperationSkillShow>();
  show->op_phase = phase;
  phase->skill_show_op = show;
  operations.push_back(show);
  operations.push_back(phase);
  cur_phase_op = phase;
}

void FightWrapper::BeginTargetFun(int32_t unit_key) {
  if (ignore_phase) return;
  auto target = std::make_shared<FightOperationBeginTarget>();
  target->unit_key = unit_key;
  target->op_phase = cur_phase_op;
  // The target is reached through its phase and is not appended to the flat list.
  if (cur_phase_op) cur_phase_op->AddTarget(target);
  cur_target_op = target;
}

void FightWrapper::ChangeHPFun(int32_t unit_key, int32_t delta, int32_t /*remain*/) {
  if (ignore_phase) return;
  auto op = std::make_shared<FightOperationUpdateHP>();
  op->team_id = unit_key;
  op->delta = delta;
  AppendOrFile(op, &FightOperationBeginTarget::update_hp_phases);
}

void FightWrapper::CreateBuffFun(int32_t buff_key, int32_t unit_key, int32_t play_id) {
  // A buff without a play is not entered in buff_2_unit either, so its later removal finds no
  // unit.
  if (play_id == 0 || ignore_phase) return;
  auto op = PlayOfKind<FightOperationCreateBuff>(play_id, "CreateBuffFun");
  if (!op) return;
  buff_2_unit[buff_key] = unit_key;
  op->buff_key = buff_key;
  op->unit_key = unit_key;
  AppendOrFile(op, &FightOperationBeginTarget::create_buff_phases);
}

void FightWrapper::RemoveBuffFun(int32_t buff_key) {
  if (ignore_phase) return;
  auto op = std::make_shared<FightOperationRemoveBuff>();
  op->buff_key = buff_key;
  auto unit = buff_2_unit.find(buff_key);
  // Unit 0 stands for a buff that was never recorded: CreateBuffFun(7, 3, 0) followed by
  // RemoveBuffFun(7) gives unit 0, not 3.
  op->unit_key = unit == buff_2_unit.end() ? 0 : unit->second;
  AppendOrFile(op, &FightOperationBeginTarget::remove_buff_phases);
}

void FightWrapper::EndTargetFun() {
  if (ignore_phase) return;
  operations.push_back(std::make_shared<FightOperationEndTarget>());
  // With the target closed, later HP and buff changes go straight to the flat list.
  cur_target_op.reset();
}

void FightWrapper::EndPhaseFun() {
  ignore_phase = false;
  auto op = std::make_shared<FightOperationEndPhase>();
  // After an ignored phase this is null, yet the entry is still appended.
  op->op_phase = cur_phase_op;
  operations.push_back(op);
  cur_phase_op.reset();
  cur_target_op.reset();
}

void FightWrapper::ChangeRoundFun(int32_t round) {
  round_index = round;
  auto op = std::make_shared<FightOperationChangeRound>();
  op->round = round;
  operations.push_back(op);
}

void FightWrapper::RemoveUnitFun(int32_t unit_key) {
  auto op = std::make_shared<FightOperationRemoveTeam>();
  op->team_id = unit_key;
  operations.push_back(op);
}

void FightWrapper::EndFightFun(int32_t result) {
  operations.push_back(std::make_shared<FightOperationPrepareEnd>());
  auto end = std::make_shared<FightOperationEnd>();
  end->result = result;
  operations.push_back(end);
  // The check runs only on a record without errors, so it cannot overwrite an index noted while
  // recording.
  if (data_error_index == -1) FightCheck();
}

// Appends directly even while a target is open and sets no phase or target links. A null operation
// is logged but does not mark the record faulty.
void FightWrapper::AddOperation(const std::shared_ptr<FightOperation>& op) {
  if (!op) {
    GCLog::Instance().LogError("[FightWrapper::AddOperation] None");
    return;
  }
  operations.push_back(op);
}

void FightWrapper::FightCheck() {
  for (size_t i = 0; i < operations.size(); ++i) {
    bool ok = false;
    // The local copy keeps the operation alive even if Parse changes the list.
    std::shared_ptr<FightOperation> op = operations[i];
    // A check that fails natively counts as a failed check, never as a passed one.
    GCGuard([&] { ok = op->Parse(); });
    if (!ok) {
      SetErrorIndex(static_cast<int32_t>(i));
      return;
    }
  }
}

// --- playback ---

std::shared_ptr<FightMgr> FightWrapper::Stage() const {
  auto stage = fight_mgr.lock();
  return engine::IsAlive(stage) ? stage : nullptr;
}

void FightWrapper::PlayStart() {
  auto stage = Stage();
  if (!stage) return;
  // The scripts hear of the start before the stage begins, and not at all when there is no stage.
  OPFightStart();
  stage->PlayStart();
}

void FightWrapper::PlayEnd() {
  if (auto stage = Stage()) stage->PlayEnd();
}

void FightWrapper::SetPause(bool value) {
  // Pausing only sets the flag that GetPause reports; resuming also reaches the stage directly.
  pause = value;
  if (!value)
    if (auto stage = Stage()) stage->Pause(false);
}

void FightWrapper::SetTimeScale(float speed) {
  // The speed is not stored, so a call made without a stage has no later effect.
  if (auto stage = Stage()) stage->SetTimeScale(speed);
}

// Registries, the recorded operations and the four marker templates stay; only the caches and the
// link to the stage go.
void FightWrapper::Clear() {
  play_dict.clear();
  prefab_dict.clear();
  formation_dict.clear();
  fight_mgr.reset();
}

// --- callbacks ---

void FightWrapper::OPFightStart() { InvokeWhenSet(start_delegate); }
void FightWrapper::OPAddTeam(int32_t pos, int32_t max_hp) {
  InvokeWhenSet(add_team_delegate, int64_t{pos}, int64_t{max_hp});
}
void FightWrapper::OPSetTeamHP(int32_t pos, int32_t cur_hp) {
  InvokeWhenSet(set_team_hp_delegate, int64_t{pos}, int64_t{cur_hp});
}
void FightWrapper::OPMoveEnd() { InvokeWhenSet(move_end_delegate); }
void FightWrapper::OPPlaySkillShow(const std::string& param) {
  InvokeWhenSet<GCDelegate::StringParamDelegate, const std::string&>(skill_show_delegate, param);
}
void FightWrapper::OPSelectGridEnd() { InvokeWhenSet(select_grid_end_delegate); }
void FightWrapper::OPCreateBuff(int32_t pos, int32_t buff_key, int32_t effect_id) {
  // Fields are joined with bars: position 3, buff 12 and effect 5 give "3|12|5".
  std::string text = std::to_string(pos) + "|" + std::to_string(buff_key) + "|" + std::to_string(effect_id);
  InvokeWhenSet<GCDelegate::StringParamDelegate, const std::string&>(create_buff_delegate, text);
}
void FightWrapper::OPRemoveBuff(int32_t pos, int32_t buff_key) {
  std::string text = std::to_string(pos) + "|" + std::to_string(buff_key);
  InvokeWhenSet<GCDelegate::StringParamDelegate, const std::string&>(remove_buff_delegate, text);
}
void FightWrapper::OPRound(int32_t round) { InvokeWhenSet(round_delegate, round); }
void FightWrapper::OPPlaySound(int32_t sound_id) { InvokeWhenSet(play_sound_delegate, sound_id); }
void FightWrapper::OPGetFightDistance(int32_t init_pos) { InvokeWhenSet(get_distance_delegate, init_pos); }
void FightWrapper::OPPhaseEnd(int32_t phase_index) { InvokeWhenSet(phase_end_delegate, phase_index); }
void FightWrapper::OPFightPrepareEnd() { InvokeWhenSet(prepare_end_delegate); }
void FightWrapper::OPFightEnd(int32_t result) { InvokeWhenSet(end_delegate, result); }
