/*
 * Shows a soldier's action as a skin with a restarted animation, and calls its listeners when a
 * reported action is over. SetAction, Die and Revival all lead to UpdateAnimation, which gives
 * each action a new serial; the completion callbacks compare it, so one left from an older action
 * does nothing. Death blocks SetAction until Revival clears it.
 */
#include "client/battle/FightSoldier.h"

#include "client/battle/FightMgr.h"
#include "client/battle/FightOperations.h"
#include "client/battle/FightTeam.h"
#include "client/script/GCDelegate.h"
#include "platform/skeleton/SkeletonAnimation.h"

namespace {
// Identity of the shared no-op handler.
const char kNoOpTag = 0;
}  // namespace

const FightSoldier::ActionEvent& FightSoldier::NoOpHandler() {
  static const auto* noop = new ActionEvent(ActionEvent::Of(&kNoOpTag, [](FightSoldier*) {}));
  return *noop;
}

FightSoldier::FightSoldier() : action_complete_eh(NoOpHandler()) {}

// The handlers start again at the no-op, so listeners of the copied soldier are not called for the
// copy. Of the fields declared here, just init_pos is carried over.
FightSoldier::FightSoldier(const FightSoldier& other)
    : engine::Copyable<FightSoldier>(other), action_complete_eh(NoOpHandler()), init_pos(other.init_pos) {}

void FightSoldier::SetAction(int32_t new_action, bool report) {
  if (die) return;
  action = new_action;
  end_callback = report;
  UpdateAnimation();
}

skeleton::SkeletonAnimation* FightSoldier::Skel() const {
  return engine::IsAlive(skel_anim) && skel_anim->HasData() ? skel_anim.get() : nullptr;
}

void FightSoldier::UpdateAnimation() {
  skin_ = std::string("sk_") + SoldierActionName(action);
  uint64_t serial = ++action_serial_;
  auto owner = team.lock();
  auto stage = owner ? owner->Stage() : nullptr;
  bool animated = false;
  if (auto* skel = Skel()) {
    skel->state().on_complete = nullptr;  // a completion due for the action before is dropped
    skel->skeleton()->SetSkin(skin_);
    animated = skel->state().SetAnimation(0, "animation", !die);
    // A reported action is left at its beginning, since a random start would shorten the wait for
    // its completion.
    if (animated && !end_callback) {
      // Out of step with the others: a random start into the animation.
      skel->state().Update(stage ? stage->RandomValue() : 0);
    }
    skel->Refresh();
  }
  // An unreported action stops here and leaves the playing speed as it was.
  if (!end_callback) return;
  if (!stage) return;
  speed_ = stage->action_speed;
  if (auto* skel = Skel()) skel->time_scale = speed_;
  if (animated) {
    ListenForCompletion(serial);
    return;
  }
  std::weak_ptr<FightSoldier> weak = std::static_pointer_cast<FightSoldier>(shared_from_this());
  stage->RegisterDelayCall(0, GCDelegate::EmptyDelegate::Of(this, [weak, serial] {
    auto self = weak.lock();
    if (self && self->action_serial_ == serial && self->end_callback) self->ReportComplete();
  }));
}

void FightSoldier::ListenForCompletion(uint64_t serial) {
  std::weak_ptr<FightSoldier> weak = std::static_pointer_cast<FightSoldier>(shared_from_this());
  skel_anim->state().on_complete = [weak, serial](int track, const std::string&) {
    auto self = weak.lock();
    if (!self || track != 0 || self->action_serial_ != serial || !self->end_callback) return;
    if (auto* skel = self->Skel()) skel->state().on_complete = nullptr;
    self->ReportComplete();
  };
}

void FightSoldier::ReportComplete() {
  end_callback = false;
  speed_ = 1;
  if (auto* skel = Skel()) skel->time_scale = speed_;
  // Copied because a handler may remove itself while the list runs, as the team's does.
  // end_callback is already cleared, so a handler can start the next reported action and its flag
  // survives.
  ActionEvent handlers = action_complete_eh;
  handlers(this);
}

void FightSoldier::Die(int32_t /*die_action*/) {
  if (die) return;
  die = true;
  action = SoldierActionFlag::die;
  // Cancels a report still due, since both completion paths check this flag.
  end_callback = false;
  UpdateAnimation();
  auto owner = team.lock();
  auto stage = owner ? owner->Stage() : nullptr;
  if (!stage || stage->corpse_stay_time <= 0) return;
  std::weak_ptr<FightSoldier> weak = std::static_pointer_cast<FightSoldier>(shared_from_this());
  stage->RegisterDelayCall(stage->corpse_stay_time, GCDelegate::EmptyDelegate::Of(this, [weak] {
    auto self = weak.lock();
    // A soldier revived in the meantime keeps the skin of its current action.
    if (!self || !self->die) return;
    self->skin_ = "default";
    if (auto* skel = self->Skel()) {
      skel->skeleton()->SetSkin("default");
      skel->Refresh();
    }
  }));
}

void FightSoldier::Revival() {
  // Must come before SetAction, which returns at once for a dead soldier. init_pos is local to the
  // team, so UpdateHP puts the soldier back under the team before calling this.
  die = false;
  if (game_object()) transform().SetLocalPosition(init_pos);
  SetAction(stand, false);
}

void FightSoldier::SetTimeScale(float time_scale) {
  time_scale_ = speed_ = time_scale;
  if (auto* skel = Skel()) skel->time_scale = time_scale;
}

void FightSoldier::SetGray(bool gray) {
  auto owner = team.lock();
  auto stage = owner ? owner->Stage() : nullptr;
  alpha_ = gray ? (stage ? stage->soldier_gray : 0.5f) : 1;
  if (auto* skel = Skel()) {
    skel->skeleton()->color.w = alpha_;
    skel->Refresh();
  }
}

void FightSoldier::Turn() {
  flip_x_ = !flip_x_;
  if (auto* skel = Skel()) {
    skel->skeleton()->flip_x = flip_x_;
    skel->Refresh();
  }
}

void FightSoldier::FightEnd() {
  if (!die) SetAction(stand, false);
}
