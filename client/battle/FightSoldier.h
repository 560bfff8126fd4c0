// One soldier of a team: a scene object made from a soldier template, showing its action as
// a skin "sk_{action}" of its skeleton, whose animation "animation" plays on track 0. It
// reports the completion of an action when asked to (end_callback), through
// action_complete_eh, when the skeleton's animation completes.
//
// A soldier whose object carries no skeleton, or whose skeleton has no animation "animation",
// has nothing that could complete: it reports a reported action at the stage's next update
// (a 0-second delay call), so a phase never waits for an animation that does not exist.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/core/Delegate.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

class FightTeam;
namespace skeleton {
class SkeletonAnimation;
}

class FightSoldier : public engine::Copyable<FightSoldier> {
 public:
  using ActionEvent = Delegate<FightSoldier*>;
  static const ActionEvent& NoOpHandler();

  FightSoldier();
  FightSoldier(const FightSoldier& other);

  void SetAction(int32_t new_action, bool report);
  void Die(int32_t die_action);
  bool IsDead() const { return die; }
  void Revival();
  void SetTimeScale(float time_scale);
  void SetGray(bool gray);
  void Turn();
  void FightEnd();
  void UpdateAnimation();

  // Skin shown ("sk_stand", ... or "default" after the corpse stayed), for the scene dump and
  // the tests; the skeleton shows the same when there is one.
  const std::string& Skin() const { return skin_; }
  float Alpha() const { return alpha_; }
  bool FlipX() const { return flip_x_; }
  float AnimationSpeed() const { return speed_; }

  ActionEvent action_complete_eh;
  std::weak_ptr<FightTeam> team;
  // The skeleton on the soldier's own object, taken when the team makes the soldier; none
  // when the template has none.
  std::shared_ptr<skeleton::SkeletonAnimation> skel_anim;
  engine::Vector3 init_pos{0, 0, 0};
  int32_t action = 0;
  bool die = false;
  bool end_callback = false;

 private:
  void ReportComplete();
  // Listens for the completion of the animation just set (the one of this serial).
  void ListenForCompletion(uint64_t serial);
  // The skeleton when it is alive and has data.
  skeleton::SkeletonAnimation* Skel() const;

  std::string skin_ = "sk_stand";
  float alpha_ = 1;
  bool flip_x_ = false;
  float speed_ = 1;
  float time_scale_ = 1;
  uint64_t action_serial_ = 0;  // a completion due for an older action is dropped
};
