/*
 * Overwrites the skeleton's red, green and blue in place, refreshes the animation, and destroys
 * the component whether or not a skeleton was found.
 */
#include "client/animation/SpineColor.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/skeleton/SkeletonAnimation.h"

void SpineColor::Start() {
  if (auto anim = GetComponent<skeleton::SkeletonAnimation>(); anim && anim->skeleton()) {
    engine::Vector4& c = anim->skeleton()->color;
    c = engine::Vector4(color_r, color_g, color_b, c.a);
    anim->Refresh();
  }
  engine::Destroy(this);
}
