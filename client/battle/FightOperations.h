// The operation kinds of a battle replay, each a FightOperation with its own fields, check,
// run and log text. Kinds made from play templates (CreateTeam, BeginPhase, CreateBuff) carry
// authored fields; the others are made fresh by the record decoder (FightWrapper), with
// end_time 0, so they end inside their own Execute unless they wait for something.
//
// Operations nested in a phase's targets (UpdateHP, CreateBuff, RemoveBuff) run without a
// stage of their own: they take their phase's. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/battle/FightOperation.h"
#include "client/script/GCDelegate.h"

namespace engine {
class GameObject;
}
class FightFormation;
class FightTeam;
class FightOperationBeginPhase;
class FightOperationBeginTarget;
class FightOperationSkillShow;

using FightTemplate = std::shared_ptr<engine::GameObject>;

// The numbers index the name table in SoldierActionName, so they must stay gapless from 0. A value
// added after explode needs both a name there and a new upper bound.
enum SoldierActionFlag : int32_t {
  stand = 0,
  run = 1,
  attack = 2,
  die = 3,
  prepare = 4,
  skill = 5,
  explode = 6,
};
// "stand", "run", ...; "stand" for a number outside the list.
const char* SoldierActionName(int32_t action);

// Decides whom the actor walks to: nobody, the first target alone, or the whole target list, which
// is handed to the team in one call.
enum PhaseMoveFlag : int32_t {
  stay = 0,
  move_first_target = 1,
  split_every_target = 2,
};

// One fixed soldier template of a CreateTeam: which formation index it applies to.
struct FightTeamInitSoldierPos {
  int32_t pos_index = 0;
  int32_t prefab_id = 0;
  // Null until the operation's Parse loads it from prefab_id.
  FightTemplate prefab;
};

// Holds what a new team is built from. The stage is given this very object in Execute, so the
// templates found by Parse travel with it.
class FightOperationCreateTeam : public FightOperationKind<FightOperationCreateTeam> {
 public:
  const char* ClassName() const override { return "FightOperationCreateTeam"; }
  std::string Param() override;
  bool Parse() override;
  void Execute() override;
  template <class Visit>
  static void VisitAuthored(Visit&& visit) {
    // The strings are the names under which data refers to the fields, so renaming one breaks the
    // templates that use it. What is left out here, such as team_id, cannot be set from a
    // template.
    visit("soldier_prefab_id", &FightOperationCreateTeam::soldier_prefab_id);
    visit("specified_prefab_id", &FightOperationCreateTeam::specified_prefab_id);
    visit("formation_id", &FightOperationCreateTeam::formation_id);
    visit("max_hp", &FightOperationCreateTeam::max_hp);
  }

  std::vector<int32_t> soldier_prefab_id;
  std::vector<FightTeamInitSoldierPos> specified_prefab_id;
  int32_t formation_id = 0;
  int32_t max_hp = 100;
  int32_t team_id = 0;
  int32_t pos = 0;
  // Filled by Parse in the order of soldier_prefab_id; empty before that.
  std::vector<FightTemplate> soldier_prefab;
  std::shared_ptr<FightFormation> formation;
};

class FightOperationChangeRound : public FightOperationKind<FightOperationChangeRound> {
 public:
  const char* ClassName() const override { return "FightOperationChangeRound"; }
  std::string Param() override;
  // There are no ids to resolve, so nothing can make this record faulty.
  bool Parse() override { return true; }
  void Execute() override;
  template <class Visit>
  static void VisitAuthored(Visit&& visit) {
    // Listing the field lets data set the round by name.
    visit("round", &FightOperationChangeRound::round);
  }

  int32_t round = 0;
};

// Moves teams up into free slots on both sides and ends when the last one has arrived, or at once
// when there is nothing to move.
class FightOperationMove : public FightOperationKind<FightOperationMove> {
 public:
  const char* ClassName() const override { return "FightOperationMove"; }
  std::string Param() override { return "move"; }
  void Execute() override;

  // Teams with an arrival still due. Only the length is meaningful once arrivals begin, because
  // each one removes the last entry.
  std::vector<std::shared_ptr<FightTeam>> move_teams;

 private:
  void OnTeamArrived(const std::shared_ptr<FightTeam>& team);
};

// Displays a phase's actor and targets. Its own end comes long before its use does: the phase
// keeps it and calls HidePhase when it finishes.
class FightOperationSkillShow : public FightOperationKind<FightOperationSkillShow> {
 public:
  const char* ClassName() const override { return "FightOperationSkillShow"; }
  std::string Param() override;
  void Execute() override;
  void ShowSelectTarget(float interval, int32_t loop);
  void HidePhase();

  // Weak, because the phase owns this operation through skill_show_op; two strong pointers would
  // keep both alive forever.
  std::weak_ptr<FightOperationBeginPhase> op_phase;
  // The actor at index 0, then the targets that were found; empty when Execute found no living
  // actor.
  std::vector<std::shared_ptr<FightTeam>> phase_teams;
  // Remembered from the show so that the hide call passes the same value.
  int32_t distance = 0;
  // True from ShowSelectTarget until HidePhase, which clears the selection only in that case.
  bool show_select_target = false;

 private:
  // Keeps HidePhase from hiding a display that never came up.
  bool shown_ = false;
};

// One attack or skill from the actor's approach to its return. Each private handler performs one
// stage of it and subscribes to the team event that leads to the next, so the steps must keep
// their order. The phase owns its targets and its skill display, and they point back to it weakly.
class FightOperationBeginPhase : public FightOperationKind<FightOperationBeginPhase> {
 public:
  const char* ClassName() const override { return "FightOperationBeginPhase"; }
  std::string Param() override;
  bool Parse() override;
  void Execute() override;
  void End() override;
  void AddTarget(const std::shared_ptr<FightOperationBeginTarget>& op);
  template <class Visit>
  static void VisitAuthored(Visit&& visit) {
    visit("move_flag", &FightOperationBeginPhase::move_flag);
    visit("action_from", &FightOperationBeginPhase::action_from);
    visit("effect_from", &FightOperationBeginPhase::effect_from);
    visit("effect_from_dir", &FightOperationBeginPhase::effect_from_dir);
    visit("action_to", &FightOperationBeginPhase::action_to);
    visit("effect_to", &FightOperationBeginPhase::effect_to);
    visit("die_action", &FightOperationBeginPhase::die_action);
    visit("show_skill_name", &FightOperationBeginPhase::show_skill_name);
    visit("forward", &FightOperationBeginPhase::forward);
    visit("forward_delay_time", &FightOperationBeginPhase::forward_delay_time);
    visit("backward", &FightOperationBeginPhase::backward);
    visit("backward_delay_time", &FightOperationBeginPhase::backward_delay_time);
    visit("turn_back", &FightOperationBeginPhase::turn_back);
    visit("show_grid", &FightOperationBeginPhase::show_grid);
    visit("end_delay", &FightOperationBeginPhase::end_delay);
    visit("action_sound_id", &FightOperationBeginPhase::action_sound_id);
    visit("target_sound_id", &FightOperationBeginPhase::target_sound_id);
  }

  // Authored.
  int32_t move_flag = stay;
  int32_t action_from = attack;
  // For each of the effect ids, 0 means no effect.
  int32_t effect_from = 0;
  int32_t effect_from_dir = 0;
  int32_t action_to = stand;
  int32_t effect_to = 0;
  int32_t die_action = die;
  bool show_skill_name = false;
  bool forward = true;
  // Read only when forward is set; backward_delay_time depends on backward in the same way.
  float forward_delay_time = 1;
  bool backward = true;
  float backward_delay_time = 1;
  // Authored as permission to turn. Execute overwrites it with whether a turn is really needed.
  bool turn_back = false;
  bool show_grid = true;
  // Seconds to wait after the actor is back in its slot; practically zero ends the phase at once.
  float end_delay = 0;
  // Played as the actor's action starts, whereas target_sound_id plays once that action is
  // complete. 0 means silence for both.
  int32_t action_sound_id = 0;
  int32_t target_sound_id = 0;
  // From the record.
  int32_t phase_index = 0;
  // The key by which the stage finds the acting team.
  int32_t unit_key = 0;
  int32_t skill_phase_id = 0;
  std::vector<std::shared_ptr<FightOperationBeginTarget>> targets;
  // May be null. When set, its display is hidden as the phase ends.
  std::shared_ptr<FightOperationSkillShow> skill_show_op;
  // Run time.
  std::vector<std::shared_ptr<FightOperationBeginTarget>> action_targets;
  // Null when the actor is missing or has no hp left. Holding the pointer does not prove that the
  // team object is still live, so the later steps test it with IsAlive.
  std::shared_ptr<FightTeam> cur_team;
  // Set by Parse and left null when the matching id is 0.
  FightTemplate effect_from_obj;
  FightTemplate effect_from_dir_obj;
  FightTemplate effect_to_obj;

 private:
  // Reached from OnActorReached after a walk, or straight from Execute when the actor stays.
  void Act();
  void OnActorReached(FightTeam*);
  void OnActorActionComplete(FightTeam*);
  void OnTargetActionComplete(FightTeam*);
  void OnActorBack(FightTeam*);

  // Set only while the phase waits for the first target's reaction.
  std::shared_ptr<FightTeam> first_target_team_;
  // True when this run turned the actor, so that End turns it back.
  bool turned_ = false;
  // True from Execute to the first End, which makes the cleanup happen once per run.
  bool running_ = false;
};

// Groups what happens to one target of a phase. The phase starts it after the reaction, and it
// runs its nested operations in a fixed order by kind.
class FightOperationBeginTarget : public FightOperationKind<FightOperationBeginTarget> {
 public:
  const char* ClassName() const override { return "FightOperationBeginTarget"; }
  bool Parse() override;
  void Execute() override;

  int32_t unit_key = 0;
  std::weak_ptr<FightOperationBeginPhase> op_phase;
  // Writing "class" inside the template argument also declares the type, whose definition comes
  // further down.
  std::vector<std::shared_ptr<class FightOperationUpdateHP>> update_hp_phases;
  std::vector<std::shared_ptr<class FightOperationCreateBuff>> create_buff_phases;
  std::vector<std::shared_ptr<class FightOperationRemoveBuff>> remove_buff_phases;
};

// Shared by the operations that may sit inside a phase's target.
class FightNestedOperation : public FightOperation {
 public:
  // Weak, because the phase owns the target and the target owns this operation; a strong pointer
  // back would close a cycle.
  std::weak_ptr<FightOperationBeginPhase> op_phase;
  std::weak_ptr<FightOperationBeginTarget> op_target;

 protected:
  // The operation's own stage, or its phase's when it has none.
  std::shared_ptr<FightMgr> Stage() const;
};

// Naming FightNestedOperation as the base gives the kind Stage() as well as the generated Clone.
class FightOperationUpdateHP : public FightOperationKind<FightOperationUpdateHP, FightNestedOperation> {
 public:
  const char* ClassName() const override { return "FightOperationUpdateHP"; }
  std::string Param() override;
  bool Parse() override;
  void Execute() override;

  int32_t team_id = 0;
  // Negative takes hp away. The sign also selects the effect that Parse loads.
  int32_t delta = 0;
  // The loaded template for the sign of delta; null until Parse succeeds.
  FightTemplate prefab_effect;
};

class FightOperationCreateBuff : public FightOperationKind<FightOperationCreateBuff, FightNestedOperation> {
 public:
  const char* ClassName() const override { return "FightOperationCreateBuff"; }
  std::string Param() override;
  bool Parse() override;
  void Execute() override;
  // Only the look and the sound are authored. Which buff and which unit are meant stays out of the
  // template.
  template <class Visit>
  static void VisitAuthored(Visit&& visit) {
    visit("effect_id", &FightOperationCreateBuff::effect_id);
    visit("sound_id", &FightOperationCreateBuff::sound_id);
  }

  int32_t effect_id = 0;
  // 0 plays nothing.
  int32_t sound_id = 0;
  int32_t buff_key = 0;
  int32_t unit_key = 0;
  FightTemplate prefab_effect;
};

class FightOperationRemoveBuff : public FightOperationKind<FightOperationRemoveBuff, FightNestedOperation> {
 public:
  const char* ClassName() const override { return "FightOperationRemoveBuff"; }
  std::string Param() override;
  bool Parse() override { return true; }
  void Execute() override;

  // Removal needs the buff key together with the unit, whose position on the stage is looked up
  // when the operation runs.
  int32_t buff_key = 0;
  int32_t unit_key = 0;
};

// Has no work of its own: the base Execute ends it by end_time.
class FightOperationEndTarget : public FightOperationKind<FightOperationEndTarget> {
 public:
  const char* ClassName() const override { return "FightOperationEndTarget"; }
};

// Closes a phase after a pause that the stage defines, and reports the phase's index as it ends.
class FightOperationEndPhase : public FightOperationKind<FightOperationEndPhase> {
 public:
  const char* ClassName() const override { return "FightOperationEndPhase"; }
  void Execute() override;
  void End() override;

  // If the phase is already gone, the report is skipped and the operation still ends.
  std::weak_ptr<FightOperationBeginPhase> op_phase;
};

class FightOperationRemoveTeam : public FightOperationKind<FightOperationRemoveTeam> {
 public:
  const char* ClassName() const override { return "FightOperationRemoveTeam"; }

  int32_t team_id = 0;
};

class FightOperationPrepareEnd : public FightOperationKind<FightOperationPrepareEnd> {
 public:
  const char* ClassName() const override { return "FightOperationPrepareEnd"; }
  std::string Param() override { return "prepare_end[{0}]"; }
  void Execute() override;
};

// Hands the outcome of the battle to the stage, then ends by end_time like a plain operation.
class FightOperationEnd : public FightOperationKind<FightOperationEnd> {
 public:
  const char* ClassName() const override { return "FightOperationEnd"; }
  std::string Param() override;
  void Execute() override;
  template <class Visit>
  static void VisitAuthored(Visit&& visit) {
    visit("result", &FightOperationEnd::result);
  }

  int32_t result = 0;
};

class FightOperationWait : public FightOperationKind<FightOperationWait> {
 public:
  const char* ClassName() const override { return "FightOperationWait"; }
  void Execute() override;

  // Optional and used once: Execute empties it before calling it.
  GCDelegate::EmptyDelegate execute_eh;
};

// Registers the kinds above (and FightFormation) as data-asset kinds of the type registry,
// with their authored fields, so that play templates and formations load from bundles.
// Safe to call more than once.
void RegisterFightKinds();
