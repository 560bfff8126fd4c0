/*
 * Holds the installed pair of functions in one static and forwards to them. Either may be empty: a
 * start then answers -1 and a stop does nothing, as it does for index -1.
 */
#include "client/worldmap/TroopMotion.h"

namespace worldmap {
namespace {

TroopMotion& Motion() {
  static TroopMotion* motion = new TroopMotion();
  return *motion;
}

}  // namespace

void SetTroopMotion(TroopMotion motion) { Motion() = std::move(motion); }

int32_t StartTroopMotion(const std::shared_ptr<engine::GameObject>& troop, const engine::Vector3& from,
                         const engine::Vector3& to, float seconds) {
  const TroopMotion& m = Motion();
  return m.start ? m.start(troop, from, to, seconds) : -1;
}

void StopTroopMotion(int32_t index) {
  const TroopMotion& m = Motion();
  if (m.stop && index != -1) m.stop(index);
}

}  // namespace worldmap
