#include "client/battle/FightSoldier.h"

#include "client/battle/FightMgr.h"
#include "client/battle/FightOperations.h"
#include "client/battle/FightTeam.h"
#include "client/script/GCDelegate.h"

namespace {
// Identity of the shared no-op handler.
const char kNoOpTag = 0;
}  // namespace

const FightSoldier::ActionEvent& FightSoldier::NoOpHandler() {
  static const auto* noop = new ActionEvent(ActionEvent::Of(&kNoOpTag, [](FightSoldier*) {}));
  return *noop;
}

FightSoldier::FightSoldier() : action_complete_eh(NoOpHandler()) {}

FightSoldier::FightSoldier(const FightSoldier& other)
    : engine::Copyable<FightSoldier>(other), action_complete_eh(NoOpHandler()), init_pos(other.init_pos) {}

void FightSoldier::SetAction(int32_t new_action, bool report) {
  if (die) return;
  action = new_action;
  end_callback = report;
  UpdateAnimation();
}

void FightSoldier::UpdateAnimation() {
  skin_ = std::string("sk_") + SoldierActionName(action);
  uint64_t serial = ++action_serial_;
  if (!end_callback) return;
  auto owner = team.lock();
  auto stage = owner ? owner->Stage() : nullptr;
  if (!stage) return;
  speed_ = stage->action_speed;
  std::weak_ptr<FightSoldier> weak = std::static_pointer_cast<FightSoldier>(shared_from_this());
  stage->RegisterDelayCall(0, GCDelegate::EmptyDelegate::Of(this, [weak, serial] {
    auto self = weak.lock();
    if (self && self->action_serial_ == serial && self->end_callback) self->ReportComplete();
  }));
}

void FightSoldier::ReportComplete() {
  end_callback = false;
  speed_ = 1;
  ActionEvent handlers = action_complete_eh;
  handlers(this);
}

void FightSoldier::Die(int32_t /*die_action*/) {
  if (die) return;
  die = true;
  action = SoldierActionFlag::die;
  end_callback = false;
  UpdateAnimation();
  auto owner = team.lock();
  auto stage = owner ? owner->Stage() : nullptr;
  if (!stage || stage->corpse_stay_time <= 0) return;
  std::weak_ptr<FightSoldier> weak = std::static_pointer_cast<FightSoldier>(shared_from_this());
  stage->RegisterDelayCall(stage->corpse_stay_time, GCDelegate::EmptyDelegate::Of(this, [weak] {
    if (auto self = weak.lock(); self && self->die) self->skin_ = "default";
  }));
}

void FightSoldier::Revival() {
  die = false;
  if (game_object()) transform().SetLocalPosition(init_pos);
  SetAction(stand, false);
}

void FightSoldier::SetTimeScale(float time_scale) { time_scale_ = speed_ = time_scale; }

void FightSoldier::SetGray(bool gray) {
  auto owner = team.lock();
  auto stage = owner ? owner->Stage() : nullptr;
  alpha_ = gray ? (stage ? stage->soldier_gray : 0.5f) : 1;
}

void FightSoldier::Turn() { flip_x_ = !flip_x_; }

void FightSoldier::FightEnd() {
  if (!die) SetAction(stand, false);
}
