// One unit of the battle: a scene object "team_{pos}" under the stage with a group of
// soldiers laid out by a formation. The team holds the unit's hit points and shows them as
// the number of soldiers standing (at least three while alive); it moves its soldiers to its
// targets and back in split groups, lunges, is knocked back, plays actions and effects,
// grays out and floats HP numbers (their template's UI panel shows the change in its text
// "value"). Soldiers and numbers turn once to face the stage camera (a Billboard). Operations
// drive teams; the stage owns them.
//
// Open cases settled here so that no phase waits for ever: a team made with max_hp 0 or less
// shows every soldier while its HP is above 0 and none at 0; an action whose leader soldier is
// dead (or a team without soldiers) completes at the stage's next update; a move to more than
// MAX_TARGET targets goes to the first MAX_TARGET. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/core/Delegate.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {
class GameObject;
}
class FightMgr;
class FightOperation;
class FightSoldier;
class FightOperationCreateTeam;
class FightOperationBeginTarget;
class FightOperationUpdateHP;

class FightTeam : public engine::Copyable<FightTeam> {
 public:
  static constexpr int32_t MAX_TARGET = 3;
  using TeamEvent = Delegate<FightTeam*>;
  static const TeamEvent& NoOpHandler();

  struct MoveEndPos {
    std::shared_ptr<engine::GameObject> transform;
    engine::Vector3 move_dir{0, 0, 0};
    engine::Vector3 final_pos{0, 0, 0};
  };

  FightTeam();
  FightTeam(const FightTeam& other);

  void Init(const std::shared_ptr<FightMgr>& stage, const std::shared_ptr<FightOperationCreateTeam>& config,
            int32_t grid_pos);
  bool UpdateHP(int32_t delta, FightOperation* op_phase);
  bool IsAlive() const { return cur_hp > 0; }
  void ToTargets(const std::vector<std::shared_ptr<FightOperationBeginTarget>>& units);
  void MoveBack();
  void Forward(float delay, bool turn_back);
  void Backward(const FightTeam& action_team, float delay);
  void Action(int32_t action, const std::shared_ptr<engine::GameObject>& effect_prefab,
              const std::shared_ptr<engine::GameObject>& effect_dir_prefab, bool turn_back);
  void SetAction(int32_t action);
  void SetGray(bool gray);
  void Turn();
  void SetTimeScale(float time_scale);
  void AddChangeHPOperation(const std::shared_ptr<FightOperationUpdateHP>& op);
  void AllSoldierExecute(const std::function<void(int32_t, FightSoldier&)>& func);
  void FightEnd() {}
  // The team's script position (its CreateTeam's pos).
  int32_t ScriptPos() const;
  std::shared_ptr<FightMgr> Stage() const { return mgr.lock(); }
  // Standing soldiers: the prefix up to the first dead one.
  int32_t StandingCount() const;
  bool IsGray() const { return gray_; }

  TeamEvent reach_target_eh;
  TeamEvent action_complete_eh;
  std::shared_ptr<FightOperationCreateTeam> create_team_config;
  int32_t cur_hp = 0;
  int32_t max_hp = 0;
  int32_t cur_pos = 0;
  int32_t target_pos = 0;
  std::weak_ptr<FightMgr> mgr;
  int32_t init_soldier_count = 0;
  std::vector<std::shared_ptr<FightSoldier>> soldiers;
  std::vector<std::shared_ptr<FightOperationUpdateHP>> change_hp_op;
  float change_hp_tick = 0;
  std::array<MoveEndPos, MAX_TARGET> move_end_pos;
  float move_time = -1;
  int32_t move_end_pos_cnt = 0;
  bool move_back = false;

  // Handler for the leader soldier's completion.
  void OnSoldierActionComplete(FightSoldier* soldier);

 protected:
  void Update() override;

 private:
  void ShowChangeHP(const FightOperationUpdateHP& op);
  void FinishMoveBack();
  void RaiseReached();
  // Objects of soldiers made while this team lives; a soldier of a team without a formation
  // is never made.
  std::shared_ptr<engine::GameObject> MakeSoldier(const std::shared_ptr<engine::GameObject>& tmpl);
  bool gray_ = false;
};
