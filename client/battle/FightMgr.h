// The battle stage: a component on a scene object of the battle scene. It lays out the two
// rows of slots, places the teams, plays FightWrapper's operation list strictly one operation
// at a time, runs the delay calls that operations and soldiers ask for, shows the grid
// markers of a phase, cycles the target-selection markers and reports stage events to the
// scripts through FightWrapper's callbacks.
//
// Slots: +1..+4 own side (left, negative x), -1..-4 enemy side; |slot| 1 is the front. A
// script position p maps to slot sign(p) * (5 - |p|). All waiting counts the engine's scaled
// frame step, so SpeedUp (the global time scale) speeds every wait of the stage alike and a
// replay under the virtual clock is the same on every run.
//
// Sequencing never recurses: an operation that ends inside its own Execute only moves the
// cursor, and the running step loop starts the next one, so a list of immediate operations
// plays to its end inside one PlayStart. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "client/battle/FightOperation.h"
#include "client/script/GCDelegate.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Random.h"

namespace engine {
class Camera;
class GameObject;
}
class FightTeam;
class FightOperationCreateTeam;

class FightMgr : public engine::Copyable<FightMgr> {
 public:
  static constexpr int32_t GRID_MAX = 4;

  struct DelayCallConfig {
    DelayCallConfig();
    DelayCallConfig(float seconds, GCDelegate::EmptyDelegate callback)
        : delay_seconds(seconds), delay_call_eh(std::move(callback)) {}
    float delay_seconds = 0;
    GCDelegate::EmptyDelegate delay_call_eh;
  };

  FightMgr();
  FightMgr(const FightMgr& other);

  // Slot of a script position (0 gives 5, which has no markers).
  static int32_t SlotOfScriptPos(int32_t pos);
  // Slots and positions come from outside data: side tests and distances never overflow.
  static bool SameSide(int64_t a, int64_t b) { return (a > 0 && b > 0) || (a < 0 && b < 0); }
  static int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

  void PlayStart();
  void PlayEnd(int32_t result);
  void PlayEnd();
  void Pause(bool pause);
  std::shared_ptr<FightOperation> GetCurOP() const;
  void AddTeam(const std::shared_ptr<FightOperationCreateTeam>& config);
  std::shared_ptr<FightTeam> GetTeam(int32_t id) const;
  std::shared_ptr<FightTeam> GetTeamByPos(int32_t pos) const;
  engine::Vector3 GetGridPos(int32_t pos) const;
  engine::Vector3 GetActionPos(const FightTeam& action_team, int32_t unit_id) const;
  std::shared_ptr<engine::GameObject> GetGrid(int32_t action_team_pos, int32_t pos) const;
  std::shared_ptr<engine::GameObject> GetGridSelect(int32_t action_team_pos, int32_t pos) const;
  void ShowGrid(int32_t action_team_pos, int32_t pos, bool visible);
  void ShowPhase(int32_t distance, const std::vector<std::shared_ptr<FightTeam>>& op_teams, bool gray,
                 bool show_grid);
  void ShowSelectTarget(int32_t action_team_pos, const std::vector<std::shared_ptr<FightTeam>>& targets,
                        float interval, int32_t loop);
  void ClearSelectTarget();
  void RegisterDelayCall(const DelayCallConfig& config);
  void RegisterDelayCall(float seconds, GCDelegate::EmptyDelegate callback);
  void SetTimeScale(float time_scale);
  void SpeedUp(float speed);
  void Round(int32_t round);
  void UpdateHP(FightTeam& team, int32_t delta, FightOperation* op_phase);
  void MoveEnd();
  void SkillShow(const std::string& param);
  void CreateBuff(int32_t pos, int32_t buff_key, int32_t effect_id);
  void RemoveBuff(int32_t pos, int32_t buff_key);

  // The stage's end handler of the running operation.
  void OnOperationEnd(FightOperation* op);
  // Teams in creation order.
  const std::vector<std::shared_ptr<FightTeam>>& TeamsInOrder() const { return team_order_; }
  bool IsOperationRunning() const { return running_op_ != nullptr; }
  // The stage's random source (template picks, group shares, idle offsets): seeded the same
  // at every PlayStart, so a replay is the same on every run. 0 for n <= 0.
  int32_t RandomIndex(int32_t n);
  // 0 .. 1.
  float RandomValue() { return random_.Value(); }

  // Calls visit(name, member) for every tuning field: the battle scene's authored values and
  // the scripts see the same list.
  template <class Visit>
  static void VisitTuning(Visit&& visit) {
    visit("design_width", &FightMgr::design_width);
    visit("design_height", &FightMgr::design_height);
    visit("grid_gap", &FightMgr::grid_gap);
    visit("scale_factor", &FightMgr::scale_factor);
    visit("format_distance_factor", &FightMgr::format_distance_factor);
    visit("soldier_scale", &FightMgr::soldier_scale);
    visit("specified_soldier_scale", &FightMgr::specified_soldier_scale);
    visit("action_move_time", &FightMgr::action_move_time);
    visit("back_time", &FightMgr::back_time);
    visit("action_speed", &FightMgr::action_speed);
    visit("action_forward_distance", &FightMgr::action_forward_distance);
    visit("action_forward_time", &FightMgr::action_forward_time);
    visit("action_backward_distance", &FightMgr::action_backward_distance);
    visit("action_backward_time", &FightMgr::action_backward_time);
    visit("corpse_stay_time", &FightMgr::corpse_stay_time);
    visit("soldier_gray", &FightMgr::soldier_gray);
    visit("change_hp_delay_time", &FightMgr::change_hp_delay_time);
    visit("move_time", &FightMgr::move_time);
    visit("end_phase_time", &FightMgr::end_phase_time);
  }

  std::map<int32_t, std::shared_ptr<FightTeam>> teams;
  std::map<int32_t, std::shared_ptr<engine::GameObject>> blue_grids, red_grids, blue_select_grids,
      red_select_grids;
  std::vector<std::shared_ptr<engine::GameObject>> select_grids;
  float select_grid_tick = 0;
  float select_grid_interval = 0;
  int32_t select_grid_loop = 0;
  int32_t select_grid_cur_index = 0;
  std::shared_ptr<FightOperation> cur_operation;
  int32_t op_index = -1;
  std::shared_ptr<engine::Camera> main_camera;
  std::vector<DelayCallConfig> delay_calls;

  int32_t design_width = 1334;
  int32_t design_height = 750;
  float grid_gap = 20;
  float scale_factor = 1;
  float format_distance_factor = 2;
  float soldier_scale = 2;
  float specified_soldier_scale = 4;
  float action_move_time = 1;
  float back_time = 0.5f;
  float action_speed = 1.5f;
  float action_forward_distance = 0.8f;
  float action_forward_time = 0.2f;
  float action_backward_distance = 0.8f;
  float action_backward_time = 0.2f;
  float corpse_stay_time = 3;
  float soldier_gray = 0.5f;
  float change_hp_delay_time = 0.5f;
  float move_time = 1.5f;
  float end_phase_time = 2;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  // The list being played: FightWrapper's own.
  std::vector<std::shared_ptr<FightOperation>>& Operations() const;
  // Starts operations from the cursor until one keeps running or the list stops.
  void ExecuteOP();
  void BuildMarkers();
  void RunDelayCalls(float dt);
  void StepBlink(float dt);
  const std::map<int32_t, std::shared_ptr<engine::GameObject>>& GridSet(int32_t action_team_pos) const;
  const std::map<int32_t, std::shared_ptr<engine::GameObject>>& SelectSet(int32_t action_team_pos) const;

  std::vector<std::shared_ptr<FightTeam>> team_order_;
  FightOperation* running_op_ = nullptr;
  bool in_step_ = false;
  static constexpr uint64_t kRandomSeed = 20261223;
  engine::Random random_{kRandomSeed};
};
