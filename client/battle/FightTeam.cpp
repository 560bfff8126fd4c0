/*
 * Builds a team's soldiers from its formation, keeps the number standing in step with its hit
 * points, and moves it to its targets and back. Init comes first, and UpdateHP relies on the
 * soldier count it leaves. ToTargets splits the standing soldiers into groups, Update moves these
 * until move_time drops below zero, and MoveBack brings them home, where the groups are dissolved.
 * Arrivals are raised through reach_target_eh and finished actions through action_complete_eh. The
 * living soldiers form a prefix of the soldier list, which the counting, splitting and reporting
 * depend on.
 */
#include "client/battle/FightTeam.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "client/battle/FightFormation.h"
#include "client/battle/FightHpNumber.h"
#include "client/battle/FightMgr.h"
#include "client/battle/FightOperations.h"
#include "client/battle/FightSoldier.h"
#include "client/core/GCLog.h"
#include "client/worldmap/Billboard.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/skeleton/SkeletonAnimation.h"
#include "platform/tween/Scheduler.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIPanel.h"

namespace {
// Identity of the shared no-op handler.
const char kNoOpTag = 0;
}  // namespace

namespace {

// Turns the object once to the stage camera's rotation, so that its flat picture (a skeleton,
// a UI panel) faces the viewer.
void FaceCamera(engine::GameObject& object, const FightMgr& stage) {
  auto billboard = object.AddComponent<Billboard>();
  if (!billboard) return;
  engine::Quaternion q = stage.main_camera && stage.main_camera->game_object()
                             ? stage.main_camera->transform().Rotation()
                             : engine::Quaternion(1, 0, 0, 0);
  billboard->SetCustomRotation(q);
  billboard->forward = true;
  billboard->once = true;
}

// A handler that calls `method` on the team while it lives, identified by team and method.
template <class Arg>
Delegate<Arg*> TeamHandler(FightTeam* team, void (FightTeam::*method)(Arg*)) {
  // The weak pointer keeps a soldier's handler from owning the team that owns the soldier. The
  // identity of team and method makes two separately built handlers equal, so
  // OnSoldierActionComplete can remove the one Action added.
  std::weak_ptr<FightTeam> weak = std::static_pointer_cast<FightTeam>(team->shared_from_this());
  return Delegate<Arg*>(DelegateIdentity::Of(team, method), [weak, method](Arg* arg) {
    if (auto self = weak.lock()) ((*self).*method)(arg);
  });
}

}  // namespace

const FightTeam::TeamEvent& FightTeam::NoOpHandler() {
  static const auto* noop = new TeamEvent(TeamEvent::Of(&kNoOpTag, [](FightTeam*) {}));
  return *noop;
}

FightTeam::FightTeam() : reach_target_eh(NoOpHandler()), action_complete_eh(NoOpHandler()) {}

// The copy starts with no-op handlers, so its arrivals and actions are not reported to the
// listeners of the team it was copied from.
FightTeam::FightTeam(const FightTeam& other)
    : engine::Copyable<FightTeam>(other), reach_target_eh(NoOpHandler()), action_complete_eh(NoOpHandler()) {}

int32_t FightTeam::ScriptPos() const { return create_team_config ? create_team_config->pos : 0; }

// Counts up to the first dead soldier, which gives the full number of living ones because UpdateHP
// fells soldiers from the end of the list and revives them from the front.
int32_t FightTeam::StandingCount() const {
  int32_t n = 0;
  while (n < static_cast<int32_t>(soldiers.size()) && !soldiers[static_cast<size_t>(n)]->IsDead()) ++n;
  return n;
}

// --- building ---

void FightTeam::Init(const std::shared_ptr<FightMgr>& stage, const std::shared_ptr<FightOperationCreateTeam>& config,
                     int32_t grid_pos) {
  mgr = stage;
  create_team_config = config;
  cur_hp = max_hp = config ? config->max_hp : 0;
  if (cur_hp < 0) cur_hp = 0;
  cur_pos = grid_pos;
  change_hp_op.clear();
  change_hp_tick = 0;
  move_end_pos = {};
  move_end_pos_cnt = 0;
  // A negative time means no move is running; zero would make the next Update treat the team as
  // just arrived.
  move_time = -1;
  if (!stage || !config || !config->formation) return;
  const FightFormation& formation = *config->formation;
  for (int32_t i = 0; i < formation.GetCount(); ++i) {
    std::shared_ptr<engine::GameObject> tmpl;
    float scale = stage->soldier_scale;
    // There is no early exit, so if several entries name the same index, the last one with a
    // prefab wins. A slot filled here also takes the scale for specified soldiers and skips the
    // random choice below.
    for (const FightTeamInitSoldierPos& fixed : config->specified_prefab_id) {
      if (fixed.pos_index == i && fixed.prefab) {
        tmpl = fixed.prefab;
        scale = stage->specified_soldier_scale;
      }
    }
    if (!tmpl && !config->soldier_prefab.empty()) {
      tmpl = config->soldier_prefab[static_cast<size_t>(
          stage->RandomIndex(static_cast<int32_t>(config->soldier_prefab.size())))];
      scale = stage->soldier_scale;
    }
    if (!engine::IsAlive(tmpl)) {
      GCLog::Instance().LogError("[FightTeam::Init] NoSoldierPrefab[" + std::to_string(i) + "]");
      // A slot without a template is left out and the later soldiers move up in the list, so an
      // index in soldiers can be lower than its formation slot.
      continue;
    }
    auto object = engine::Instantiate(*tmpl, &transform());
    if (!object) continue;
    object->transform().SetLocalPosition(formation.GetSoldierPos(i) * stage->scale_factor *
                                         stage->format_distance_factor);
    object->transform().SetLocalScale(engine::Vector3(1, 1, 1) * scale * stage->scale_factor);
    auto soldier = object->GetComponent<FightSoldier>();
    if (!soldier) soldier = object->AddComponent<FightSoldier>();
    soldier->team = std::static_pointer_cast<FightTeam>(shared_from_this());
    // Taken after the local position is set, because Revival returns the soldier to this place.
    soldier->init_pos = object->transform().LocalPosition();
    soldier->skel_anim = object->GetComponent<skeleton::SkeletonAnimation>();
    // Needs team and skel_anim set first: the animation is shown on that skeleton, and its random
    // start comes from the stage reached through the team.
    soldier->SetAction(stand, false);
    FaceCamera(*object, *stage);
    soldiers.push_back(soldier);
    ++init_soldier_count;
  }
}

// --- hit points ---

bool FightTeam::UpdateHP(int32_t delta, FightOperation* op_phase) {
  // Added in 64 bits so that a large delta cannot overflow before the result is held between 0 and
  // INT32_MAX.
  int64_t hp = static_cast<int64_t>(cur_hp) + delta;
  cur_hp = static_cast<int32_t>(std::clamp<int64_t>(hp, 0, INT32_MAX));
  int64_t standing;
  // The share is rounded down: 450 of 1000 hit points with 9 soldiers gives 4050 / 1000, so 4
  // stand. Hit points above the maximum give more than the soldier count, and then all stand.
  if (max_hp > 0)
    standing = static_cast<int64_t>(cur_hp) * init_soldier_count / max_hp;
  else
    standing = cur_hp > 0 ? init_soldier_count : 0;  // no maximum to divide by: all or none
  // A team with any hit points left shows at least three soldiers, or all of them if it has fewer:
  // 10 of 1000 with 9 soldiers gives 0, raised to 3. At zero hit points nobody stands.
  if (standing < 3 && cur_hp >= 1) standing = 3;
  auto* phase = dynamic_cast<FightOperationBeginPhase*>(op_phase);
  int32_t die_action = phase ? phase->die_action : die;
  for (size_t i = 0; i < soldiers.size(); ++i) {
    FightSoldier& soldier = *soldiers[i];
    if (!soldier.game_object()) continue;
    if (static_cast<int64_t>(i) >= standing) {
      if (soldier.IsDead()) continue;
      // Taken out of the team at its present place in the world, so the corpse does not travel
      // along when the team or its group moves.
      soldier.transform().SetParent(nullptr, true);
      // Without a phase the soldier still falls: the standing soldiers stay a prefix.
      soldier.Die(die_action);
    } else if (soldier.IsDead()) {
      // Back under the team before Revival, which sets a position local to the parent.
      soldier.transform().SetParent(&transform(), true);
      soldier.Revival();
    }
  }
  return cur_hp <= 0;
}

// Changes wait in a queue, and Update shows them one at a time so that numbers from quick hits do
// not cover each other.
void FightTeam::AddChangeHPOperation(const std::shared_ptr<FightOperationUpdateHP>& op) {
  if (op) change_hp_op.push_back(op);
}

void FightTeam::ShowChangeHP(const FightOperationUpdateHP& op) {
  if (!engine::IsAlive(op.prefab_effect)) return;
  engine::Transform* parent = &transform();
  // The number hangs on the first soldier, so it follows the leader; a team without soldiers
  // carries it itself.
  if (!soldiers.empty() && soldiers[0]->game_object()) parent = &soldiers[0]->transform();
  auto number = engine::Instantiate(*op.prefab_effect, parent);
  if (!number) return;
  number->transform().SetLocalPosition(engine::Vector3(0, 0, 0));
  if (auto stage = Stage()) FaceCamera(*number, *stage);
  auto text = number->GetComponent<FightHpNumber>();
  if (!text) text = number->AddComponent<FightHpNumber>();
  // Only the plus has to be added, as a negative number brings its own sign: 25 gives "+25", 0
  // gives "+0" and -25 gives "-25".
  text->value = (op.delta >= 0 ? "+" : "") + std::to_string(op.delta);
  // The number as drawn: the text field "value" of the template's UI panel.
  if (auto panel = number->GetComponentInChildren<ui::UIPanel>()) {
    panel->CreateUI();
    auto field = panel->ui() ? std::dynamic_pointer_cast<ui::GTextField>(panel->ui()->GetChild("value")) : nullptr;
    if (field)
      field->SetText(text->value);
    else
      GCLog::Instance().LogError("[FightTeam] the HP number's panel has no text \"value\"");
  }
}

// --- per frame ---

void FightTeam::Update() {
  float dt = engine::Time::Instance().DeltaTime();
  if (!change_hp_op.empty()) {
    change_hp_tick -= dt;
    if (change_hp_tick < 0) {
      auto op = change_hp_op.front();
      change_hp_op.erase(change_hp_op.begin());
      auto stage = Stage();
      // The delay applies while more numbers wait. After the last one the timer goes back to 0, so
      // a change queued later is shown at the next update that has time passing.
      change_hp_tick = change_hp_op.empty() || !stage ? 0 : stage->change_hp_delay_time;
      if (op) ShowChangeHP(*op);
    }
  }
  if (move_time < 0) return;
  move_time -= dt;
  for (int32_t g = 0; g < move_end_pos_cnt; ++g) {
    MoveEndPos& group = move_end_pos[static_cast<size_t>(g)];
    if (!engine::IsAlive(group.transform)) continue;
    engine::Transform& t = group.transform->transform();
    t.SetLocalPosition(t.LocalPosition() + group.move_dir * dt);
  }
  if (move_time >= 0) return;
  // Puts each group exactly on its goal, since the last step usually goes too far. With a move
  // time of 0.5 and frames of 0.2, the time left runs 0.3, 0.1, -0.1, so the groups have moved for
  // 0.6 seconds' worth.
  for (int32_t g = 0; g < move_end_pos_cnt; ++g) {
    MoveEndPos& group = move_end_pos[static_cast<size_t>(g)];
    if (engine::IsAlive(group.transform)) group.transform->transform().SetLocalPosition(group.final_pos);
  }
  if (move_back)
    FinishMoveBack();
  else
    RaiseReached();
}

void FightTeam::RaiseReached() {
  // Runs on a copy, so a handler may add or remove handlers, or start the next move, during the
  // call.
  TeamEvent handlers = reach_target_eh;
  handlers(this);
}

// --- moving ---

void FightTeam::ToTargets(const std::vector<std::shared_ptr<FightOperationBeginTarget>>& units) {
  auto stage = Stage();
  std::vector<std::shared_ptr<FightOperationBeginTarget>> targets;
  for (const auto& u : units)
    if (u && static_cast<int32_t>(targets.size()) < MAX_TARGET) targets.push_back(u);
  // With no usable target nothing moves and no arrival is raised from here.
  if (!stage || targets.empty()) return;
  SetAction(run);
  move_time = stage->action_move_time;
  move_back = false;
  auto groups = static_cast<int32_t>(targets.size());
  int32_t standing = StandingCount();
  std::vector<int32_t> unplaced;
  for (int32_t i = 0; i < standing; ++i) unplaced.push_back(i);
  for (int32_t g = 0; g < groups; ++g) {
    MoveEndPos& group = move_end_pos[static_cast<size_t>(g)];
    group.transform = engine::Scene::Instance().CreateGameObject("split_team");
    group.transform->transform().SetParent(&transform(), false);
    group.transform->transform().SetLocalPosition(engine::Vector3(0, 0, 0));
    // The group sits at the team's origin, so taking away the team's own position turns the goal
    // into an offset under the team.
    group.final_pos = stage->GetActionPos(*this, targets[static_cast<size_t>(g)]->unit_key) -
                      transform().LocalPosition();
    // A speed per second, which Update multiplies by the frame time. With no move time the speed
    // stays zero and the next update places the group straight on its goal.
    group.move_dir = stage->action_move_time > 0 ? group.final_pos / stage->action_move_time
                                                 : engine::Vector3(0, 0, 0);
    // The last group takes the remainder: 10 standing soldiers over 3 targets split into 3, 3 and
    // 4.
    int32_t share = standing / groups + (g == groups - 1 ? standing % groups : 0);
    for (int32_t k = 0; k < share && !unplaced.empty(); ++k) {
      size_t pick = static_cast<size_t>(stage->RandomIndex(static_cast<int32_t>(unplaced.size())));
      FightSoldier& soldier = *soldiers[static_cast<size_t>(unplaced[pick])];
      // Removing the index keeps a soldier from being picked for two groups.
      unplaced.erase(unplaced.begin() + static_cast<std::ptrdiff_t>(pick));
      if (soldier.game_object()) soldier.transform().SetParent(&group.transform->transform(), true);
    }
  }
  move_end_pos_cnt = groups;
}

void FightTeam::MoveBack() {
  auto stage = Stage();
  // A team that never split is already home, so the arrival is raised within this call and the
  // caller's sequence goes on.
  if (move_end_pos_cnt == 0 || !stage) {
    RaiseReached();
    return;
  }
  SetAction(run);
  move_time = stage->back_time;
  move_back = true;
  for (int32_t g = 0; g < move_end_pos_cnt; ++g) {
    MoveEndPos& group = move_end_pos[static_cast<size_t>(g)];
    group.final_pos = engine::Vector3(0, 0, 0);
    engine::Vector3 local = engine::IsAlive(group.transform) ? group.transform->transform().LocalPosition()
                                                             : engine::Vector3(0, 0, 0);
    // The way home leads to the team's origin: a group at x = 6 with a back time of 0.5 gets a
    // speed of -12.
    group.move_dir = stage->back_time > 0 ? -local / stage->back_time : engine::Vector3(0, 0, 0);
  }
}

void FightTeam::FinishMoveBack() {
  SetAction(run);
  for (int32_t g = 0; g < move_end_pos_cnt; ++g) {
    MoveEndPos& group = move_end_pos[static_cast<size_t>(g)];
    if (!engine::IsAlive(group.transform)) continue;
    engine::Transform& t = group.transform->transform();
    // Goes from the last child to the first because each SetParent takes a child out of the list
    // being walked. The children must leave before the group is destroyed, or the soldiers would
    // go with it.
    for (int32_t c = t.ChildCount() - 1; c >= 0; --c) t.GetChild(c)->SetParent(&transform(), true);
    engine::Scene::Instance().Destroy(group.transform.get());
    group = MoveEndPos();
  }
  move_end_pos_cnt = 0;
  move_back = false;
  // Raised last, with the groups gone and the count at zero, so a handler can call ToTargets again
  // at once.
  RaiseReached();
}

void FightTeam::Forward(float delay, bool turn_back) {
  auto stage = Stage();
  if (move_end_pos_cnt == 0 || !stage) return;
  // Positions up to 0 lunge towards negative x and the others towards positive x; turn_back
  // reverses this. At position -1 with a distance of 2, a group goes to x - 2 and returns.
  float s = cur_pos <= 0 ? -1.f : 1.f;
  if (turn_back) s = -s;
  auto& tweens = tween::Scheduler::Instance();
  for (int32_t g = 0; g < move_end_pos_cnt; ++g) {
    std::weak_ptr<engine::GameObject> group = move_end_pos[static_cast<size_t>(g)].transform;
    auto live = group.lock();
    if (!engine::IsAlive(live)) continue;
    engine::Vector3 from = live->transform().LocalPosition();
    tween::Id id = tweens.Vec3(from, from + engine::Vector3(s * stage->action_forward_distance, 0, 0),
                               stage->action_forward_time, [group](const engine::Vector3& v) {
                                 if (auto o = group.lock(); engine::IsAlive(o)) o->transform().SetLocalPosition(v);
                               });
    // Two yoyo loops are one way out and one way back, so the group ends where it began.
    tweens.SetLoops(id, 2, tween::LoopType::Yoyo);
    tweens.SetDelay(id, delay);
    tweens.SetTarget(id, this);
  }
}

void FightTeam::Backward(const FightTeam& action_team, float delay) {
  auto stage = Stage();
  if (!stage || !game_object()) return;
  float s = cur_pos < 0 ? 1.f : -1.f;
  // The direction is reversed when the acting team is on the same side but farther out, so the
  // push still leads away from it. An actor at -3 pushes a team at -1 towards negative x instead
  // of positive. Unlike Forward, this moves the whole team and not its groups.
  if (FightMgr::SameSide(action_team.cur_pos, cur_pos) && FightMgr::Abs(action_team.cur_pos) > FightMgr::Abs(cur_pos))
    s = -s;
  std::weak_ptr<FightTeam> weak = std::static_pointer_cast<FightTeam>(shared_from_this());
  engine::Vector3 from = transform().LocalPosition();
  auto& tweens = tween::Scheduler::Instance();
  tween::Id id = tweens.Vec3(from, from + engine::Vector3(s * stage->action_backward_distance, 0, 0),
                             stage->action_backward_time, [weak](const engine::Vector3& v) {
                               if (auto t = weak.lock(); engine::IsAlive(t)) t->transform().SetLocalPosition(v);
                             });
  tweens.SetLoops(id, 2, tween::LoopType::Yoyo);
  tweens.SetDelay(id, delay);
  tweens.SetTarget(id, this);
}

// --- actions ---

void FightTeam::Action(int32_t action, const std::shared_ptr<engine::GameObject>& effect_prefab,
                       const std::shared_ptr<engine::GameObject>& effect_dir_prefab, bool turn_back) {
  bool leader_reports = false;
  for (size_t i = 0; i < soldiers.size(); ++i) {
    FightSoldier& soldier = *soldiers[i];
    if (soldier.IsDead()) continue;
    // Only the first soldier reports, so the team's action completes once and not once per
    // soldier. The handler is added before SetAction starts the action it waits for.
    if (i == 0) {
      soldier.action_complete_eh += TeamHandler(this, &FightTeam::OnSoldierActionComplete);
      leader_reports = true;
    }
    soldier.SetAction(action, i == 0);
  }
  // As the living are a prefix, a dead or missing first soldier means that nobody stands. The
  // completion is still raised, so whoever waits for it can go on.
  if (!leader_reports) {
    // No living leader to report: the action completes at the stage's next update.
    if (auto stage = Stage()) {
      std::weak_ptr<FightTeam> weak = std::static_pointer_cast<FightTeam>(shared_from_this());
      stage->RegisterDelayCall(0, GCDelegate::EmptyDelegate::Of(this, [weak] {
        if (auto self = weak.lock()) {
          TeamEvent handlers = self->action_complete_eh;
          handlers(self.get());
        }
      }));
    }
  }
  if (!effect_prefab) return;
  // Picks by side: at script position -1 without turn_back the comparison is false and
  // effect_dir_prefab is used, at position 1 it is effect_prefab. turn_back swaps the two.
  const auto& effect = (ScriptPos() < 0) == turn_back ? effect_prefab : effect_dir_prefab;
  if (!engine::IsAlive(effect)) return;
  // A split team shows one effect in each group that is still alive; otherwise a single one
  // appears at the team.
  if (move_end_pos_cnt > 0) {
    for (int32_t g = 0; g < move_end_pos_cnt; ++g) {
      auto& group = move_end_pos[static_cast<size_t>(g)].transform;
      if (!engine::IsAlive(group)) continue;
      if (auto e = engine::Instantiate(*effect, &group->transform()))
        e->transform().SetLocalPosition(engine::Vector3(0, 0, 0));
    }
  } else if (auto e = engine::Instantiate(*effect, &transform())) {
    e->transform().SetLocalPosition(engine::Vector3(0, 0, 0));
  }
}

void FightTeam::OnSoldierActionComplete(FightSoldier* soldier) {
  // Removed before the team's handlers run, because one of them may start the next Action, which
  // adds it again.
  if (soldier) soldier->action_complete_eh -= TeamHandler(this, &FightTeam::OnSoldierActionComplete);
  TeamEvent handlers = action_complete_eh;
  handlers(this);
}

void FightTeam::SetAction(int32_t action) {
  for (const auto& soldier : soldiers)
    if (!soldier->IsDead()) soldier->SetAction(action, false);
}

void FightTeam::SetGray(bool gray) {
  gray_ = gray;
  for (const auto& soldier : soldiers) soldier->SetGray(gray);
}

void FightTeam::Turn() {
  for (const auto& soldier : soldiers) soldier->Turn();
}

void FightTeam::SetTimeScale(float time_scale) {
  for (const auto& soldier : soldiers) soldier->SetTimeScale(time_scale);
}

// Visits dead soldiers too and passes the list index, where 0 is the leader.
void FightTeam::AllSoldierExecute(const std::function<void(int32_t, FightSoldier&)>& func) {
  for (size_t i = 0; i < soldiers.size(); ++i) func(static_cast<int32_t>(i), *soldiers[i]);
}
