/*
 * Each setter stores its value and reapplies the whole skin name, so the skin follows the last
 * action and direction set.
 */
#include "client/assets/GCSprite.h"

#include "platform/engine/GameObject.h"

void GCSprite::Awake() { skeleton_animation = GetComponent<skeleton::SkeletonAnimation>(); }

void GCSprite::SetAction(const std::string& a) {
  action = a;
  UpdateSkin();
}

void GCSprite::SetDirection(int32_t d) {
  direction = d;
  UpdateSkin();
}

std::string GCSprite::SkinName() const {
  return skin_prefix + "_" + action + "_" + std::to_string(direction);
}

void GCSprite::UpdateSkin() {
  // Without a skeleton the setters only store; a later update uses the stored values.
  if (!engine::IsAlive(skeleton_animation) || !skeleton_animation->skeleton()) return;
  skeleton_animation->skeleton()->SetSkin(SkinName());
  skeleton_animation->Refresh();
}
