/*
 * Keeps one shared GCAnimation reachable through a weak cache and hooks it up as the world map's
 * troop motion, fetching it again on each start and stop so that a replaced scene object is picked
 * up.
 */
#include "client/animation/FreeAnimation.h"

#include "client/animation/GCAnimation.h"
#include "client/worldmap/TroopMotion.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

std::shared_ptr<GCAnimation> GetFreeAnimation() {
  // Weak, so the cache does not keep a component alive; allocated without a delete, so no
  // destructor runs at exit.
  static std::weak_ptr<GCAnimation>* cached = new std::weak_ptr<GCAnimation>();
  std::shared_ptr<GCAnimation> a = cached->lock();
  if (engine::IsAlive(a)) return a;
  auto object = engine::Scene::Instance().Find(GCAnimation::kFreeObjectName);
  a = object ? object->GetComponent<GCAnimation>() : nullptr;
  *cached = a;
  return a;
}

void InstallTroopMotion() {
  worldmap::TroopMotion motion;
  motion.start = [](const std::shared_ptr<engine::GameObject>& troop, const engine::Vector3& from,
                    const engine::Vector3& to, float seconds) -> int32_t {
    auto animation = GetFreeAnimation();
    if (!animation || !engine::IsAlive(troop)) return -1;
    const GCAnimationValue start = GCAnimationValue::Of(from), end = GCAnimationValue::Of(to);
    // The transform is passed as a bare address; the troop goes along as the keeper that holds it
    // alive.
    return animation->AddAnimation(GCAnimationTarget::Of(&troop->transform(), troop), "position", &start, &end,
                                   seconds, {});
  };
  motion.stop = [](int32_t index) {
    if (auto animation = GetFreeAnimation()) animation->RemoveAnimation(index, false);
  };
  worldmap::SetTroopMotion(std::move(motion));
}
