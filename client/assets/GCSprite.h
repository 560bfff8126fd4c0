// Picks the skin of the skeletal animation on the same object from a skin prefix, an action
// and a direction: skin "{skin_prefix}_{action}_{direction}", so "default", "run" and 3 give
// "default_run_3". A skin the skeleton does not have leaves the skin as it was. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/skeleton/SkeletonAnimation.h"

class GCSprite : public engine::Copyable<GCSprite> {
 public:
  std::string skin_prefix = "default";
  std::string action;
  int32_t direction = 0;
  std::shared_ptr<skeleton::SkeletonAnimation> skeleton_animation;

  GCSprite() = default;
  GCSprite(const GCSprite& o)  // a copy finds its own object's skeleton when it wakes
      : engine::Copyable<GCSprite>(o), skin_prefix(o.skin_prefix), action(o.action), direction(o.direction) {}

  void SetAction(const std::string& a);
  void SetDirection(int32_t d);
  void UpdateSkin();
  std::string SkinName() const;

 protected:
  void Awake() override;
};
