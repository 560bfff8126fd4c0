/*
 * Drives a battle from a list of operations held by FightWrapper. PlayStart puts the cursor at the
 * first entry and ExecuteOP starts entries until one keeps running; that one usually waits on a
 * delay call, which Update counts down, and its end event comes back through OnOperationEnd to
 * move the cursor on. op_index and running_op_ together say where the list stands and whether it
 * may advance, so they have to change together. Operations add teams, markers and delay calls to
 * the stage, and PlayEnd removes the teams, drops the pending calls and empties the list.
 */
#include "client/battle/FightMgr.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "client/battle/FightOperations.h"
#include "client/battle/FightTeam.h"
#include "client/battle/FightWrapper.h"
#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCLog.h"
#include "client/script/GCPython.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/tween/Scheduler.h"

namespace {
// Identity of the shared no-op handler.
const char kNoOpTag = 0;
}  // namespace

namespace {

// Allocated once and never destroyed, so configs can still copy from it while the process shuts
// down.
const GCDelegate::EmptyDelegate& NoOpDelayCall() {
  static const auto* noop = new GCDelegate::EmptyDelegate(GCDelegate::EmptyDelegate::Of(&kNoOpTag, [] {}));
  return *noop;
}

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

const std::map<int32_t, std::shared_ptr<engine::GameObject>> kNoMarkers;

}  // namespace

// A config that is never given a callback runs the shared no-op when its time is up.
FightMgr::DelayCallConfig::DelayCallConfig() : delay_call_eh(NoOpDelayCall()) {}

FightMgr::FightMgr() = default;
// Copies only the tuning values. Teams, markers, pending calls and the cursor start out fresh, so
// a copy is an idle stage with op_index -1. A new tuning field has to be added here as well as in
// VisitTuning, or copies fall back to its default.
FightMgr::FightMgr(const FightMgr& other)
    : engine::Copyable<FightMgr>(other),
      design_width(other.design_width),
      design_height(other.design_height),
      grid_gap(other.grid_gap),
      scale_factor(other.scale_factor),
      format_distance_factor(other.format_distance_factor),
      soldier_scale(other.soldier_scale),
      specified_soldier_scale(other.specified_soldier_scale),
      action_move_time(other.action_move_time),
      back_time(other.back_time),
      action_speed(other.action_speed),
      action_forward_distance(other.action_forward_distance),
      action_forward_time(other.action_forward_time),
      action_backward_distance(other.action_backward_distance),
      action_backward_time(other.action_backward_time),
      corpse_stay_time(other.corpse_stay_time),
      soldier_gray(other.soldier_gray),
      change_hp_delay_time(other.change_hp_delay_time),
      move_time(other.move_time),
      end_phase_time(other.end_phase_time) {}

// Script positions count from the rear, slots from the front: 1 gives 4, 4 gives 1 and -2 gives
// -3. Past 4 the sign flips, so 7 gives -2. The arithmetic is 64-bit because the magnitude of
// INT32_MIN does not fit in 32 bits.
int32_t FightMgr::SlotOfScriptPos(int32_t pos) {
  if (pos == 0) return 5;
  int64_t slot = Sign(pos) * (5 - Abs(pos));
  return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, slot)));
}

std::vector<std::shared_ptr<FightOperation>>& FightMgr::Operations() const {
  return FightWrapper::Instance().operations;
}

// --- start-up ---

void FightMgr::Awake() {
  FightWrapper::Instance().SetStage(std::static_pointer_cast<FightMgr>(shared_from_this()));
  auto camera_object = engine::Scene::Instance().FindWithTag("MainCamera");
  if (camera_object) main_camera = camera_object->GetComponent<engine::Camera>();
}

void FightMgr::Start() {
  const auto& app = engine::Application::Instance();
  float h = static_cast<float>(app.screen_height), w = static_cast<float>(app.screen_width);
  float design = design_width > 0 ? static_cast<float>(design_height) / static_cast<float>(design_width) : 0;
  // Widens the view on screens taller than the design ratio. With the default 1334x750 the design
  // ratio is about 0.562, so a 1024x768 screen (0.75) multiplies the field of view by about 1.19,
  // and a screen of the design ratio leaves it unchanged.
  if (w > 0 && main_camera) main_camera->field_of_view *= (h / w - design + 1);
  if (auto floor = engine::Scene::Instance().Find("s_05_floor"); floor && w > 0 && design > 0) {
    engine::Vector3 s = floor->transform().LocalScale();
    s.y *= (h / w) / design;
    floor->transform().SetLocalScale(s);
  }
  BuildMarkers();
}

void FightMgr::BuildMarkers() {
  if (!game_object()) return;
  FightWrapper& wrapper = FightWrapper::Instance();
  struct Set {
    std::map<int32_t, std::shared_ptr<engine::GameObject>>* markers;
    const std::shared_ptr<engine::GameObject>* prefab;
  };
  const Set sets[] = {{&blue_grids, &wrapper.my_grid_prefab},
                      {&red_grids, &wrapper.enemy_grid_prefab},
                      {&blue_select_grids, &wrapper.my_grid_select_prefab},
                      {&red_select_grids, &wrapper.enemy_grid_select_prefab}};
  for (int32_t k = -GRID_MAX; k <= GRID_MAX; ++k) {
    if (k == 0) continue;
    for (const Set& set : sets) {
      // Made once per stage; a set whose template was not loaded yet is made when it is.
      if (set.markers->count(k) || !engine::IsAlive(*set.prefab)) continue;
      auto marker = engine::Instantiate(**set.prefab, &transform());
      if (!marker) continue;
      // The marker is a child of the stage, so its local position is the same GetGridPos value a
      // team in that slot gets. It stays hidden until a phase or a target selection shows it.
      marker->transform().SetLocalPosition(GetGridPos(k));
      marker->SetActive(false);
      (*set.markers)[k] = marker;
    }
  }
}

// --- playing the list ---

void FightMgr::PlayStart() {
  FightWrapper& wrapper = FightWrapper::Instance();
  if (wrapper.IsFightDataError()) {
    GCIO::Instance().WriteLine("GE_EXC [FightMgr] FightDataError");
    return;
  }
  BuildMarkers();  // a stage that first ran before any record had no templates to make them from
  running_op_ = nullptr;
  // Reseeded before the first operation runs, since operations draw from this source as they
  // execute.
  random_.Seed(kRandomSeed);
  op_index = 0;
  ExecuteOP();
}

void FightMgr::ExecuteOP() {
  // An operation that ends inside this loop only moves the cursor; the loop starts the next.
  if (in_step_) return;
  in_step_ = true;
  FightWrapper& wrapper = FightWrapper::Instance();
  // Holds the stage for the whole loop, even if an operation lets go of the last other reference
  // to it.
  auto self = std::static_pointer_cast<FightMgr>(shared_from_this());
  while (!wrapper.GetPause() && !running_op_ && op_index >= 0 &&
         op_index < static_cast<int32_t>(Operations().size())) {
    // A copy, not a reference into the list: Execute may reach PlayEnd, which clears the list
    // while this operation is still on the call stack.
    std::shared_ptr<FightOperation> op = Operations()[static_cast<size_t>(op_index)];
    if (!op) {
      ++op_index;
      continue;
    }
    cur_operation = op;
    if (wrapper.show_log) {
      std::string param;
      // Guarded apart from Execute, so a failure while building the log text costs only that text
      // and the operation still runs.
      GCGuard([&] { param = op->Param(); });
      GCLog::Instance().Log(std::string(op->ClassName()) + " " + param);
    }
    op->SetMgr(self);
    op->end_eh += FightOperation::EndEvent::Bind(this, &FightMgr::OnOperationEnd);
    // Set before Execute because an operation with end_time 0 ends inside it, and OnOperationEnd
    // ignores any operation that is not the running one.
    running_op_ = op.get();
    // The second test covers an operation that ended first and failed afterwards: the cursor has
    // already moved, and ending it again would skip an entry.
    if (!GCGuard([&] { op->Execute(); }) && running_op_ == op.get()) {
      // A run that failed natively will never end by itself: end it here, so the replay goes on.
      op->end_eh -= FightOperation::EndEvent::Bind(this, &FightMgr::OnOperationEnd);
      OnOperationEnd(op.get());
    }
  }
  in_step_ = false;
}

// Each draw advances the one shared source, so adding, dropping or reordering a draw changes the
// picks that follow it in a replay.
int32_t FightMgr::RandomIndex(int32_t n) {
  return random_.Range(0, n);
}

void FightMgr::OnOperationEnd(FightOperation* op) {
  if (!op) return;
  op->end_eh -= FightOperation::EndEvent::Bind(this, &FightMgr::OnOperationEnd);
  // Only the running operation advances the stage, and only once.
  if (op != running_op_) return;
  // Cleared before ExecuteOP, whose loop starts nothing while an operation is marked as running.
  // When the end came from inside that loop, the call below returns at once and the outer loop
  // carries on.
  running_op_ = nullptr;
  if (op_index >= 0) ++op_index;
  ExecuteOP();
}

// Pausing needs no work here: the running operation plays on, and the loop checks the wrapper's
// flag before starting the next. Resuming restarts the loop, so the wrapper's flag must already be
// cleared when this is called with false.
void FightMgr::Pause(bool pause) {
  if (!pause) ExecuteOP();
}

// Goes by the cursor, so it gives null once the list has played out, while cur_operation still
// holds the last operation started.
std::shared_ptr<FightOperation> FightMgr::GetCurOP() const {
  const auto& ops = Operations();
  if (op_index < 0 || op_index >= static_cast<int32_t>(ops.size())) return nullptr;
  return ops[static_cast<size_t>(op_index)];
}

void FightMgr::PlayEnd(int32_t result) {
  // The teardown comes before the report, so whatever the callback sets up on the stage is not
  // wiped by it.
  PlayEnd();
  FightWrapper::Instance().OPFightEnd(result);
}

void FightMgr::PlayEnd() {
  // Taken out first: releasing a script callback may not run into a list being emptied.
  std::vector<DelayCallConfig> dropped;
  dropped.swap(delay_calls);
  for (const auto& call : dropped) GCPython::Instance().TryDisposePythonHandle(call.delay_call_eh);
  for (const auto& team : team_order_) {
    // Tweens aimed at the team are stopped before its object is destroyed, so none goes on driving
    // a team that has left the stage.
    tween::Scheduler::Instance().KillTarget(team.get());
    if (engine::IsAlive(team) && team->game_object()) engine::Scene::Instance().Destroy(team->game_object());
  }
  teams.clear();
  team_order_.clear();
  for (auto* set : {&blue_grids, &red_grids})
    for (auto& entry : *set)
      if (engine::IsAlive(entry.second)) entry.second->SetActive(false);
  select_grids.clear();
  select_grid_interval = select_grid_tick = 0;
  select_grid_loop = 0;
  // A negative cursor stops an ExecuteOP loop that is still on the stack, and with running_op_
  // cleared a late end event from the old list moves nothing.
  op_index = -1;
  running_op_ = nullptr;
  Operations().clear();
}

// --- per frame ---

void FightMgr::Update() {
  float dt = engine::Time::Instance().DeltaTime();
  RunDelayCalls(dt);
  StepBlink(dt);
}

// Calls that fall due in the same frame run in list order. One appended by a callback also loses
// this frame's dt: a 0.5 s wait added during a 0.1 s frame has 0.4 s left when the walk ends.
void FightMgr::RunDelayCalls(float dt) {
  // By index: a callback may append (reached in this walk) or clear the list.
  size_t i = 0;
  while (i < delay_calls.size()) {
    delay_calls[i].delay_seconds -= dt;
    if (delay_calls[i].delay_seconds > 0) {
      ++i;
      continue;
    }
    GCDelegate::EmptyDelegate callback = delay_calls[i].delay_call_eh;
    // Removed before it runs, because the callback may empty the list and leave this index
    // meaningless. The next call slides into place i, so i is not advanced.
    delay_calls.erase(delay_calls.begin() + static_cast<std::ptrdiff_t>(i));
    GCGuard([&] { callback(); });
    GCPython::Instance().TryDisposePythonHandle(callback);
  }
}

// Each time the interval runs out, the lit marker goes dark, the next lights up and one loop is
// used. With three markers and loop 3 the index goes 0, 1, 2, 0, and then the end is reported with
// the first marker lit. An empty list still counts down and reports.
void FightMgr::StepBlink(float dt) {
  if (select_grid_loop <= 0) return;
  select_grid_tick -= dt;
  if (select_grid_tick >= 0) return;
  select_grid_tick = select_grid_interval;
  --select_grid_loop;
  if (!select_grids.empty()) {
    auto count = static_cast<int32_t>(select_grids.size());
    if (auto& cur = select_grids[static_cast<size_t>(select_grid_cur_index % count)]; engine::IsAlive(cur))
      cur->SetActive(false);
    select_grid_cur_index = (select_grid_cur_index + 1) % count;
    if (auto& next = select_grids[static_cast<size_t>(select_grid_cur_index)]; engine::IsAlive(next))
      next->SetActive(true);
  }
  if (select_grid_loop == 0) FightWrapper::Instance().OPSelectGridEnd();
}

void FightMgr::RegisterDelayCall(const DelayCallConfig& config) { delay_calls.push_back(config); }

void FightMgr::RegisterDelayCall(float seconds, GCDelegate::EmptyDelegate callback) {
  delay_calls.emplace_back(seconds, std::move(callback));
}

// --- teams and slots ---

void FightMgr::AddTeam(const std::shared_ptr<FightOperationCreateTeam>& config) {
  // Creates the team's object at its slot under the stage and registers it both by id and in
  // creation order. Positions 0 and 5 map to slots 5 and 0, which GetGridPos places at the origin.
  if (!config || !game_object()) return;
  int32_t p = config->pos;
  int32_t slot = SlotOfScriptPos(p);
  auto object = engine::Scene::Instance().CreateGameObject("team_" + std::to_string(p));
  object->transform().SetParent(&transform(), false);
  object->transform().SetLocalPosition(GetGridPos(slot));
  auto team = object->AddComponent<FightTeam>();
  team->Init(std::static_pointer_cast<FightMgr>(shared_from_this()), config, slot);
  auto previous = teams.find(config->team_id);
  if (previous != teams.end()) {
    // A second team under one id replaces the first in lookups; both stay on the stage.
    teams.erase(previous);
  }
  teams[config->team_id] = team;
  team_order_.push_back(team);
  // Sent last, once Init has run and the team is registered, so a callback can already find it
  // with GetTeam. It carries the script position, not the slot.
  FightWrapper::Instance().OPAddTeam(p, team->max_hp);
}

std::shared_ptr<FightTeam> FightMgr::GetTeam(int32_t id) const {
  auto it = teams.find(id);
  return it != teams.end() && engine::IsAlive(it->second) ? it->second : nullptr;
}

// pos is a slot here, not a script position. If several living teams share it, the one created
// first is returned.
std::shared_ptr<FightTeam> FightMgr::GetTeamByPos(int32_t pos) const {
  for (const auto& team : team_order_)
    if (engine::IsAlive(team) && team->cur_pos == pos) return team;
  return nullptr;
}

// Slot centres lie at odd multiples of half a gap, so the two front slots are one full gap apart.
// With grid_gap 20, slot 1 is at x -10, slot 2 at -30 and slot -1 at +10.
engine::Vector3 FightMgr::GetGridPos(int32_t pos) const {
  if (pos == 0 || Abs(pos) > GRID_MAX) return engine::Vector3(0, 0, 0);
  int32_t m = pos > 0 ? 2 * pos - 1 : 2 * pos + 1;
  return engine::Vector3(-(grid_gap / 2) * static_cast<float>(m), 0, 0);
}

// Picks where a team stands to act on a target. Against the other side it is the slot in front of
// the target: from 2 against -3 that is -2, x 30 plus scale_factor. Against a front team it is the
// attacker's own front slot. On the same side it is the midpoint, so 1 and 4 give 2, or its own
// slot when they are adjacent or the target is not found.
engine::Vector3 FightMgr::GetActionPos(const FightTeam& action_team, int32_t unit_id) const {
  int64_t c = action_team.cur_pos;
  auto target = GetTeam(unit_id);
  int64_t t = target ? target->cur_pos : c;
  int64_t s;
  if (SameSide(c, t))
    s = Abs(t - c) < 2 ? c : (c + t) / 2;
  else if (Abs(t) == 1)
    s = -t;
  else
    s = t < 0 ? t + 1 : t - 1;
  engine::Vector3 d = t > 0 ? engine::Vector3(-1, 0, 0) : engine::Vector3(1, 0, 0);
  // Outside +-GRID_MAX every slot reads as the origin, so clamping cannot change the result.
  return GetGridPos(static_cast<int32_t>(std::max<int64_t>(-GRID_MAX - 1, std::min<int64_t>(GRID_MAX + 1, s)))) +
         d * scale_factor;
}

// The colour follows the side of the acting team, not the slot being marked, so one phase uses one
// colour on both sides of the field.
const std::map<int32_t, std::shared_ptr<engine::GameObject>>& FightMgr::GridSet(int32_t action_team_pos) const {
  return action_team_pos <= 0 ? red_grids : blue_grids;
}

const std::map<int32_t, std::shared_ptr<engine::GameObject>>& FightMgr::SelectSet(int32_t action_team_pos) const {
  return action_team_pos <= 0 ? red_select_grids : blue_select_grids;
}

std::shared_ptr<engine::GameObject> FightMgr::GetGrid(int32_t action_team_pos, int32_t pos) const {
  const auto& set = GridSet(action_team_pos);
  auto it = set.find(pos);
  return it != set.end() && engine::IsAlive(it->second) ? it->second : nullptr;
}

std::shared_ptr<engine::GameObject> FightMgr::GetGridSelect(int32_t action_team_pos, int32_t pos) const {
  const auto& set = SelectSet(action_team_pos);
  auto it = set.find(pos);
  return it != set.end() && engine::IsAlive(it->second) ? it->second : nullptr;
}

void FightMgr::ShowGrid(int32_t action_team_pos, int32_t pos, bool visible) {
  if (auto marker = GetGrid(action_team_pos, pos)) marker->SetActive(visible);
}

// One flag drives both effects: true shows markers under the teams in reach and grays the teams
// outside the phase, false undoes both. A negative distance touches no markers but still sets the
// gray.
void FightMgr::ShowPhase(int32_t distance, const std::vector<std::shared_ptr<FightTeam>>& op_teams, bool gray,
                         bool show_grid) {
  if (op_teams.empty() || !engine::IsAlive(op_teams[0])) return;
  int32_t c = op_teams[0]->cur_pos;
  if (distance >= 0 && show_grid) {
    int32_t step = c <= 0 ? 1 : -1;
    int32_t a = c;
    // Slots past the far rear are never visited: a huge reach must not loop for ever.
    int32_t visits = distance < 2 * GRID_MAX ? distance : 2 * GRID_MAX;
    for (int32_t i = 0; i <= visits; ++i) {
      int32_t b = a + step;
      // Slot 0 does not exist, so from the crossing on the walk uses the slot one step ahead. With
      // c 2 and distance 3 it visits 2, 1, -1, -2.
      int32_t visited = i < Abs(c) ? a : b;
      if (GetTeamByPos(visited)) ShowGrid(c, visited, gray);
      a = b;
    }
  }
  for (const auto& team : team_order_) {
    if (!engine::IsAlive(team)) continue;
    bool in_phase = false;
    for (const auto& t : op_teams) in_phase = in_phase || t == team;
    if (!in_phase) team->SetGray(gray);
  }
}

// Lights the first target's marker and leaves the cycling to StepBlink. With loop 0 that marker
// simply stays lit and no end is reported.
void FightMgr::ShowSelectTarget(int32_t action_team_pos, const std::vector<std::shared_ptr<FightTeam>>& targets,
                                float interval, int32_t loop) {
  select_grids.clear();
  for (const auto& team : targets) {
    if (!engine::IsAlive(team)) continue;
    auto marker = GetGridSelect(action_team_pos, team->cur_pos);
    if (!marker) continue;
    if (select_grids.empty()) marker->SetActive(true);
    select_grids.push_back(marker);
  }
  select_grid_loop = loop;
  select_grid_cur_index = 0;
  select_grid_interval = select_grid_tick = interval;
}

// Goes through both full sets, so it also hides markers left lit by an earlier selection. Zeroing
// the loop count stops the cycle without reporting its end.
void FightMgr::ClearSelectTarget() {
  for (auto* set : {&blue_select_grids, &red_select_grids})
    for (auto& entry : *set)
      if (engine::IsAlive(entry.second)) entry.second->SetActive(false);
  select_grid_loop = 0;
}

// --- forwarding ---

void FightMgr::SetTimeScale(float time_scale) {
  for (const auto& team : team_order_)
    if (engine::IsAlive(team)) team->SetTimeScale(time_scale);
}

void FightMgr::SpeedUp(float speed) { engine::Time::Instance().SetTimeScale(speed); }

void FightMgr::Round(int32_t round) { FightWrapper::Instance().OPRound(round); }

void FightMgr::UpdateHP(FightTeam& team, int32_t delta, FightOperation* op_phase) {
  // The team takes the change first, so the value reported is the one it holds afterwards.
  team.UpdateHP(delta, op_phase);
  FightWrapper::Instance().OPSetTeamHP(team.ScriptPos(), team.cur_hp);
}

void FightMgr::MoveEnd() { FightWrapper::Instance().OPMoveEnd(); }

void FightMgr::SkillShow(const std::string& param) { FightWrapper::Instance().OPPlaySkillShow(param); }

void FightMgr::CreateBuff(int32_t pos, int32_t buff_key, int32_t effect_id) {
  FightWrapper::Instance().OPCreateBuff(pos, buff_key, effect_id);
}

void FightMgr::RemoveBuff(int32_t pos, int32_t buff_key) { FightWrapper::Instance().OPRemoveBuff(pos, buff_key); }
