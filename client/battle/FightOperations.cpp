/*
 * Plays the steps of a battle replay: an operation finds its teams through the stage it was given,
 * changes them or asks the stage to, and reports its finish through End. Many end inside their own
 * Execute, while a move, a phase and a phase's closing step can wait for tweens, team events or
 * delay calls. Those callbacks hold the operation weakly, so one that fires late finds nothing and
 * does nothing. A phase takes the longest path: the actor approaches and acts, its targets react,
 * the operations nested in them run, the actor returns and the phase ends. Parse has to come
 * before Execute, because it loads the templates the run uses.
 */
#include "client/battle/FightOperations.h"

#include <cmath>
#include <cstdlib>

#include "client/battle/FightFormation.h"
#include "client/battle/FightMgr.h"
#include "client/battle/FightTeam.h"
#include "client/battle/FightWrapper.h"
#include "client/core/Failure.h"
#include "client/core/GCLog.h"
#include "client/script/GCPython.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/tween/Scheduler.h"

namespace {

std::string Field(const char* name, int64_t value) { return std::string(name) + "[" + std::to_string(value) + "]"; }

// The tolerance makes a delay such as 0.0000005 count as none, while 0.01 is still a real wait.
bool ApproximatelyZero(float v) { return std::fabs(v) < 1e-6f; }

// A team-event handler that calls `method` on the operation while it lives; its identity is
// the operation and the method, so the operation can remove exactly its own handler.
template <class Op>
FightTeam::TeamEvent Handler(Op* op, void (Op::*method)(FightTeam*)) {
  // The operation must already be owned by a shared_ptr here, or shared_from_this throws. The weak
  // copy keeps a handler still sitting on a team from prolonging the operation's life.
  std::weak_ptr<FightOperation> weak = op->shared_from_this();
  return FightTeam::TeamEvent(DelegateIdentity::Of(op, method), [weak, method](FightTeam* team) {
    if (auto self = std::static_pointer_cast<Op>(weak.lock())) ((*self).*method)(team);
  });
}

// A delay call that ends the operation while it lives.
GCDelegate::EmptyDelegate EndLater(FightOperation* op) {
  // End is virtual, so the delayed call also runs the extra work of a kind that overrides it.
  std::weak_ptr<FightOperation> weak = op->shared_from_this();
  return GCDelegate::EmptyDelegate::Of(op, [weak] {
    if (auto self = weak.lock()) self->End();
  });
}

}  // namespace

const char* SoldierActionName(int32_t action) {
  // The action number is the index, so the names must stay in the order of SoldierActionFlag with
  // explode last. For example, 6 gives "explode", while 7 and -1 fall back to "stand".
  static const char* const kNames[] = {"stand", "run", "attack", "die", "prepare", "skill", "explode"};
  return action >= 0 && action <= explode ? kNames[action] : kNames[stand];
}

// --- CreateTeam ---

std::string FightOperationCreateTeam::Param() { return Field("id", team_id) + " " + Field("max_hp", max_hp); }

// Stops at the first id that fails to load and leaves what was loaded before it in place. On
// success soldier_prefab runs parallel to soldier_prefab_id; clearing it first keeps a second
// Parse from doubling the list.
bool FightOperationCreateTeam::Parse() {
  FightWrapper& wrapper = FightWrapper::Instance();
  soldier_prefab.clear();
  for (int32_t id : soldier_prefab_id) {
    auto prefab = wrapper.LoadPrefab(id);
    if (!prefab) return false;
    soldier_prefab.push_back(prefab);
  }
  for (FightTeamInitSoldierPos& fixed : specified_prefab_id) {
    fixed.prefab = wrapper.LoadPrefab(fixed.prefab_id);
    if (!fixed.prefab) return false;
  }
  formation = wrapper.LoadFormation(formation_id);
  return formation != nullptr;
}

// Hands the stage shared ownership of the operation itself, not a copy of its fields. It ends even
// without a stage, so the sequence is not held up.
void FightOperationCreateTeam::Execute() {
  if (auto stage = Mgr())
    stage->AddTeam(std::static_pointer_cast<FightOperationCreateTeam>(shared_from_this()));
  End();
}

// --- ChangeRound ---

std::string FightOperationChangeRound::Param() { return Field("round", round); }

void FightOperationChangeRound::Execute() {
  if (auto stage = Mgr()) stage->Round(round);
  End();
}

// --- Move ---

void FightOperationMove::Execute() {
  // Closes the gaps on both sides, working from slot 1 outwards. Each free slot takes the nearest
  // team behind it that has no target yet. With slot 1 empty and teams in 2 and 3, the team in 2
  // gets target 1; slot 2 then counts as free because its holder is leaving, so the team in 3 gets
  // target 2.
  auto stage = Mgr();
  move_teams.clear();
  if (stage) {
    for (int32_t p = 1; p <= FightMgr::GRID_MAX; ++p) {
      for (int32_t side : {1, -1}) {
        auto holder = stage->GetTeamByPos(side * p);
        // A slot is kept only by a team with hp left that is not leaving it. Slots start at 1, so
        // a target_pos of 0 can stand for "not moving".
        if (holder && holder->cur_hp >= 1 && holder->target_pos == 0) continue;
        for (int32_t q = p + 1; q <= FightMgr::GRID_MAX; ++q) {
          auto team = stage->GetTeamByPos(side * q);
          if (!team || team->target_pos != 0) continue;
          team->target_pos = side * p;
          move_teams.push_back(team);
          break;
        }
      }
    }
  }
  // With nobody to move no tween would ever report an arrival, so the operation has to end here.
  if (move_teams.empty()) {
    End();
    return;
  }
  std::weak_ptr<FightOperation> weak = shared_from_this();
  auto& tweens = tween::Scheduler::Instance();
  // OnTeamArrived removes entries from move_teams, so the loop runs over a copy that an arrival
  // cannot change under it.
  for (const auto& team : std::vector<std::shared_ptr<FightTeam>>(move_teams)) {
    team->SetAction(run);
    std::weak_ptr<FightTeam> weak_team = team;
    engine::Transform& t = team->transform();
    tween::Id id = tweens.Vec3(t.LocalPosition(), stage->GetGridPos(team->target_pos), stage->move_time,
                               [weak_team](const engine::Vector3& v) {
                                 if (auto live = weak_team.lock(); engine::IsAlive(live))
                                   live->transform().SetLocalPosition(v);
                               });
    tweens.SetTarget(id, team.get());
    tweens.OnComplete(id, [weak, weak_team] {
      auto self = std::static_pointer_cast<FightOperationMove>(weak.lock());
      auto live = weak_team.lock();
      if (self && engine::IsAlive(live)) self->OnTeamArrived(live);
    });
  }
}

// Settles the arrived team in its new slot and counts it off. The last arrival tells the stage
// before End, because End lets the replay go on.
void FightOperationMove::OnTeamArrived(const std::shared_ptr<FightTeam>& team) {
  team->cur_pos = team->target_pos;
  team->target_pos = 0;
  team->SetAction(stand);
  if (move_teams.empty()) return;
  // The entry removed is the last one, not necessarily the team that arrived: the list serves as a
  // count of arrivals still due. With three teams moving, the third arrival empties it, in
  // whatever order they come.
  move_teams.pop_back();
  if (!move_teams.empty()) return;
  if (auto stage = Mgr()) stage->MoveEnd();
  End();
}

// --- SkillShow ---

std::string FightOperationSkillShow::Param() {
  // The log shows 0 when the phase is gone.
  auto phase = op_phase.lock();
  return Field("result", phase ? phase->unit_key : 0);
}

// Shows the phase's teams and passes the skill text on, then ends at once. The display outlives
// the operation's end: it stays until the phase calls HidePhase from its own End.
void FightOperationSkillShow::Execute() {
  auto phase = op_phase.lock();
  auto stage = Mgr();
  auto actor = phase && stage ? stage->GetTeam(phase->unit_key) : nullptr;
  phase_teams.clear();
  if (!actor || actor->cur_hp <= 0) {
    End();
    return;
  }
  FightWrapper& wrapper = FightWrapper::Instance();
  // The call leaves its answer in cur_fight_distance, so the field must be read right after it.
  // The value is kept so that HidePhase passes the same distance as the show did.
  wrapper.OPGetFightDistance(actor->ScriptPos());
  distance = wrapper.cur_fight_distance;
  // The actor goes in first; ShowSelectTarget relies on finding it at index 0.
  phase_teams.push_back(actor);
  // Fields are joined by "|": actor position, skill phase id, 1 or 0 for the name, then the
  // position of each target found. Positions 2 for the actor and -1 and -3 for the targets, with
  // skill phase 15 and the name shown, give "2|15|1|-1|-3".
  std::string text = std::to_string(actor->ScriptPos()) + "|" + std::to_string(phase->skill_phase_id) + "|" +
                     (phase->show_skill_name ? "1" : "0");
  for (const auto& target : phase->targets) {
    auto team = target ? stage->GetTeam(target->unit_key) : nullptr;
    if (!team) continue;
    text += "|" + std::to_string(team->ScriptPos());
    phase_teams.push_back(team);
  }
  stage->ShowPhase(distance, phase_teams, true, phase->show_grid);
  shown_ = true;
  stage->SkillShow(text);
  End();
}

// Works only after an Execute that found its actor, since it reads the slot from phase_teams. The
// candidates are the teams in slots that SameSide does not put with the actor, gathered from
// -GRID_MAX up to GRID_MAX, leaving out 0.
void FightOperationSkillShow::ShowSelectTarget(float interval, int32_t loop) {
  auto stage = Mgr();
  if (!stage || phase_teams.empty() || !engine::IsAlive(phase_teams[0])) return;
  show_select_target = true;
  int32_t actor_slot = phase_teams[0]->cur_pos;
  std::vector<std::shared_ptr<FightTeam>> candidates;
  for (int32_t slot = -FightMgr::GRID_MAX; slot <= FightMgr::GRID_MAX; ++slot) {
    if (slot == 0 || FightMgr::SameSide(slot, actor_slot)) continue;
    if (auto team = stage->GetTeamByPos(slot)) candidates.push_back(team);
  }
  stage->ShowSelectTarget(actor_slot, candidates, interval, loop);
}

// Undoes just what was shown: each flag guards its own part and is then cleared, so a repeated
// call changes nothing. If the phase is already gone, the grid flag falls back to true.
void FightOperationSkillShow::HidePhase() {
  auto stage = Mgr();
  if (!stage) return;
  auto phase = op_phase.lock();
  if (shown_) stage->ShowPhase(distance, phase_teams, false, phase ? phase->show_grid : true);
  shown_ = false;
  if (show_select_target) stage->ClearSelectTarget();
  show_select_target = false;
}

// --- BeginPhase ---

std::string FightOperationBeginPhase::Param() { return Field("unit", unit_key); }

// A null target is dropped here and never enters the list.
void FightOperationBeginPhase::AddTarget(const std::shared_ptr<FightOperationBeginTarget>& op) {
  if (op) targets.push_back(op);
}

bool FightOperationBeginPhase::Parse() {
  FightWrapper& wrapper = FightWrapper::Instance();
  struct Effect {
    int32_t id;
    FightTemplate* slot;
    const char* error;
  };
  for (const Effect& e : {Effect{effect_from, &effect_from_obj, "FromEffectError"},
                          Effect{effect_from_dir, &effect_from_dir_obj, "FromDirEffectError"},
                          Effect{effect_to, &effect_to_obj, "ToEffectError"}}) {
    // An id of 0 means that no effect is wanted and its slot is left as it is. Any other id must
    // load, or the record is faulty.
    if (e.id == 0) continue;
    *e.slot = wrapper.LoadPrefab(e.id);
    if (!*e.slot) {
      GCLog::Instance().LogError(std::string(e.error) + " [" + std::to_string(e.id) + "]");
      return false;
    }
  }
  for (const auto& target : targets) {
    if (!target || !target->Parse()) {
      GCLog::Instance().LogError("TargetParseError");
      return false;
    }
  }
  return true;
}

// Resets the run state, finds the actor, decides on turning, picks the targets to act on, and then
// either walks to them or acts on the spot. The rest is driven by team events.
void FightOperationBeginPhase::Execute() {
  action_targets.clear();
  // Negative means that time alone never ends the phase; the event chain does.
  end_time = -1;
  turned_ = false;
  // Set before the first possible End, so that the early exit for a missing or dead actor still
  // hides the skill display.
  running_ = true;
  first_target_team_.reset();
  auto stage = Mgr();
  cur_team = stage ? stage->GetTeam(unit_key) : nullptr;
  if (!cur_team || cur_team->cur_hp <= 0) {
    cur_team.reset();
    End();
    return;
  }
  bool turn = false;
  // The authored flag only permits a turn. One is needed when a target on the actor's own side
  // stands in a higher slot: an actor in 1 turns for a target in 3, but an actor in 3 does not
  // turn for one in 1.
  if (turn_back) {
    for (const auto& target : targets) {
      auto team = target ? stage->GetTeam(target->unit_key) : nullptr;
      if (team && FightMgr::SameSide(cur_team->cur_pos, team->cur_pos) &&
          FightMgr::Abs(cur_team->cur_pos) < FightMgr::Abs(team->cur_pos))
        turn = true;
    }
  }
  // The result replaces the authored flag, because Act passes it on to the action and to the
  // forward step.
  turn_back = turn;
  if (turn) {
    cur_team->Turn();
    turned_ = true;
  }
  // The later steps go through action_targets, not targets.
  if (move_flag == move_first_target && !targets.empty()) {
    action_targets.push_back(targets.front());
  } else {
    action_targets = targets;
  }
  // A phase without targets, or with a move flag outside the three, acts from its own slot:
  // a move to nothing would never report its arrival.
  bool moves = (move_flag == move_first_target || move_flag == split_every_target) && !action_targets.empty();
  if (!moves) {
    Act();
    return;
  }
  // Subscribed before the walk starts, so an arrival reported from inside ToTargets is not missed.
  cur_team->reach_target_eh += Handler(this, &FightOperationBeginPhase::OnActorReached);
  cur_team->ToTargets(action_targets);
}

void FightOperationBeginPhase::OnActorReached(FightTeam*) { Act(); }

void FightOperationBeginPhase::Act() {
  auto stage = Mgr();
  if (!stage || !engine::IsAlive(cur_team)) {
    End();
    return;
  }
  // The same event later reports the way back, so this handler must be gone by then or the actor
  // would act a second time.
  cur_team->reach_target_eh -= Handler(this, &FightOperationBeginPhase::OnActorReached);
  cur_team->action_complete_eh += Handler(this, &FightOperationBeginPhase::OnActorActionComplete);
  cur_team->Action(action_from, effect_from_obj, effect_from_dir_obj, turn_back);
  if (action_sound_id != 0) FightWrapper::Instance().OPPlaySound(action_sound_id);
  if (forward) cur_team->Forward(forward_delay_time, turn_back);
  if (backward) {
    for (const auto& target : action_targets) {
      auto team = target ? stage->GetTeam(target->unit_key) : nullptr;
      // A target in the actor's own slot, such as a unit acting on itself, is not pushed back.
      if (team && team->cur_pos != cur_team->cur_pos) team->Backward(*cur_team, backward_delay_time);
    }
  }
}

// Makes the targets react. All of those found play their action, but only the first in the list is
// waited for; if it has no team on the stage, the phase goes straight on.
void FightOperationBeginPhase::OnActorActionComplete(FightTeam*) {
  auto stage = Mgr();
  if (engine::IsAlive(cur_team))
    cur_team->action_complete_eh -= Handler(this, &FightOperationBeginPhase::OnActorActionComplete);
  if (target_sound_id != 0) FightWrapper::Instance().OPPlaySound(target_sound_id);
  for (size_t i = 0; stage && i < action_targets.size(); ++i) {
    auto team = action_targets[i] ? stage->GetTeam(action_targets[i]->unit_key) : nullptr;
    if (!team) continue;
    if (i == 0) {
      first_target_team_ = team;
      team->action_complete_eh += Handler(this, &FightOperationBeginPhase::OnTargetActionComplete);
    }
    team->Action(action_to, effect_to_obj, effect_to_obj, false);
  }
  // Without a first target that can react there is nothing to wait for.
  if (!first_target_team_) OnTargetActionComplete(nullptr);
}

void FightOperationBeginPhase::OnTargetActionComplete(FightTeam*) {
  // The member is cleared through a local copy, which keeps the team alive while the handler is
  // taken off. With no first target this part is skipped, so the direct call with null works too.
  if (auto first = first_target_team_) {
    first_target_team_.reset();
    first->action_complete_eh -= Handler(this, &FightOperationBeginPhase::OnTargetActionComplete);
  }
  auto stage = Mgr();
  for (const auto& target : action_targets) {
    if (!target) continue;
    // The stage does not start these targets itself, so the phase lends them its own before
    // running them.
    if (stage) target->SetMgr(stage);
    GCGuard([&] { target->Execute(); });
  }
  // Checked after the targets have run, so their effects still apply when the actor is gone.
  if (!engine::IsAlive(cur_team)) {
    End();
    return;
  }
  // The reach event now means that the actor is home again.
  cur_team->reach_target_eh += Handler(this, &FightOperationBeginPhase::OnActorBack);
  cur_team->MoveBack();
}

void FightOperationBeginPhase::OnActorBack(FightTeam*) {
  if (engine::IsAlive(cur_team)) {
    cur_team->reach_target_eh -= Handler(this, &FightOperationBeginPhase::OnActorBack);
    cur_team->SetAction(stand);
  }
  auto stage = Mgr();
  // Without a stage there is nobody to register the delay with, so the phase ends at once, as it
  // does for a zero delay.
  if (ApproximatelyZero(end_delay) || !stage)
    End();
  else
    stage->RegisterDelayCall(end_delay, EndLater(this));
}

// Each way out of the phase passes here. The first call after Execute turns the actor back and
// hides the skill display, both before the base End lets the stage advance; running_ keeps later
// calls from repeating that.
void FightOperationBeginPhase::End() {
  if (running_) {
    running_ = false;
    if (turned_ && engine::IsAlive(cur_team)) cur_team->Turn();
    turned_ = false;
    if (skill_show_op) skill_show_op->HidePhase();
  }
  FightOperation::End();
}

// --- BeginTarget ---

bool FightOperationBeginTarget::Parse() {
  // A null entry counts as faulty, just like one that fails its own check, and the first failure
  // stops the rest.
  for (const auto& op : update_hp_phases)
    if (!op || !op->Parse()) return false;
  for (const auto& op : create_buff_phases)
    if (!op || !op->Parse()) return false;
  for (const auto& op : remove_buff_phases)
    if (!op || !op->Parse()) return false;
  return true;
}

// Runs hp changes first, then new buffs, then removals, whatever order the record mixed them in.
void FightOperationBeginTarget::Execute() {
  // The nested operations end at once and advance nothing: their end events are their own.
  for (const auto& op : update_hp_phases)
    if (op) GCGuard([&] { op->Execute(); });
  for (const auto& op : create_buff_phases)
    if (op) GCGuard([&] { op->Execute(); });
  for (const auto& op : remove_buff_phases)
    if (op) GCGuard([&] { op->Execute(); });
  End();
}

// --- operations inside a target ---

std::shared_ptr<FightMgr> FightNestedOperation::Stage() const {
  if (auto stage = Mgr()) return stage;
  auto phase = op_phase.lock();
  return phase ? phase->Mgr() : nullptr;
}

std::string FightOperationUpdateHP::Param() { return Field("team", team_id) + " " + Field("delta", delta); }

bool FightOperationUpdateHP::Parse() {
  FightWrapper& wrapper = FightWrapper::Instance();
  // The sign picks the effect: -30 takes the dec_hp_effect id, while 30 and also 0 take
  // inc_hp_effect.
  int32_t id = delta < 0 ? wrapper.dec_hp_effect : wrapper.inc_hp_effect;
  prefab_effect = wrapper.LoadPrefab(id);
  if (prefab_effect) return true;
  GCLog::Instance().LogError(Field(delta < 0 ? "DecHpEffectError" : "IncHpEffectError", id));
  return false;
}

void FightOperationUpdateHP::Execute() {
  auto stage = Stage();
  auto team = stage ? stage->GetTeam(team_id) : nullptr;
  if (team) {
    // The team receives the operation before the stage applies the delta.
    team->AddChangeHPOperation(std::static_pointer_cast<FightOperationUpdateHP>(shared_from_this()));
    // The temporary from lock() lives until the call returns, so the raw pointer holds that long.
    // It is null when the phase is gone.
    stage->UpdateHP(*team, delta, op_phase.lock().get());
  }
  End();
}

std::string FightOperationCreateBuff::Param() { return Field("unit", unit_key) + " " + Field("buff", buff_key); }

// Unlike the effects of a phase, this one has no exemption for id 0: the template must load.
bool FightOperationCreateBuff::Parse() {
  prefab_effect = FightWrapper::Instance().LoadPrefab(effect_id);
  if (prefab_effect) return true;
  GCLog::Instance().LogError(Field("CreateBuffError", effect_id));
  return false;
}

void FightOperationCreateBuff::Execute() {
  auto stage = Stage();
  auto team = stage ? stage->GetTeam(unit_key) : nullptr;
  if (team) {
    // The effect hangs under the team's transform, and a zero local position puts it on the team's
    // origin. The buff is recorded on the stage even when no effect could be made.
    if (engine::IsAlive(prefab_effect))
      if (auto effect = engine::Instantiate(*prefab_effect, &team->transform()))
        effect->transform().SetLocalPosition(engine::Vector3(0, 0, 0));
    stage->CreateBuff(team->ScriptPos(), buff_key, effect_id);
    if (sound_id != 0) FightWrapper::Instance().OPPlaySound(sound_id);
  }
  End();
}

std::string FightOperationRemoveBuff::Param() { return Field("unit", unit_key) + " " + Field("buff", buff_key); }

void FightOperationRemoveBuff::Execute() {
  auto stage = Stage();
  if (auto team = stage ? stage->GetTeam(unit_key) : nullptr) stage->RemoveBuff(team->ScriptPos(), buff_key);
  End();
}

// --- the rest ---

void FightOperationEndPhase::Execute() {
  auto stage = Mgr();
  if (!stage) {
    End();
    return;
  }
  // The wait comes from the stage's end_phase_time, not from this operation's end_time.
  stage->RegisterDelayCall(stage->end_phase_time, EndLater(this));
}

// The wrapper hears of the finished phase before the base End moves the stage on.
void FightOperationEndPhase::End() {
  if (auto phase = op_phase.lock()) FightWrapper::Instance().OPPhaseEnd(phase->phase_index);
  FightOperation::End();
}

// The signal goes out first, because the base Execute may end the operation at once.
void FightOperationPrepareEnd::Execute() {
  FightWrapper::Instance().OPFightPrepareEnd();
  FightOperation::Execute();
}

std::string FightOperationEnd::Param() { return Field("result", result); }

void FightOperationEnd::Execute() {
  // The stage gets the result before the base Execute can end the operation.
  if (auto stage = Mgr()) stage->PlayEnd(result);
  FightOperation::Execute();
}

void FightOperationWait::Execute() {
  // With no callback set this is a plain pause: an end_time of 2 ends it after two seconds.
  if (!execute_eh.empty()) {
    // Taken out before the call: it runs once, and is released right after.
    GCDelegate::EmptyDelegate callback = execute_eh;
    execute_eh = GCDelegate::EmptyDelegate();
    GCGuard([&] { callback(); });
    GCPython::Instance().TryDisposePythonHandle(callback);
  }
  FightOperation::Execute();
}
