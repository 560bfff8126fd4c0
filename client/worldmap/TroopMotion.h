// How a marching troop glides between the whole steps its line shows: one position animation per
// troop, run by the property animations (which sit above the map and install themselves here when
// they come up). Until something is installed a troop stands where its line placed it.
//
//   worldmap::SetTroopMotion({start, stop});
//   int32_t index = worldmap::StartTroopMotion(troop, from, to, seconds);   // -1: none
//   worldmap::StopTroopMotion(index);                                        // where it is now
//
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/engine/Math.h"

namespace engine {
class GameObject;
}

namespace worldmap {

struct TroopMotion {
  // Moves the object's world position from `from` to `to` over `seconds`; the animation's index,
  // or -1 when none was started.
  std::function<int32_t(const std::shared_ptr<engine::GameObject>& troop, const engine::Vector3& from,
                        const engine::Vector3& to, float seconds)>
      start;
  // Stops an animation that start answered, leaving the object where it is (not at its end).
  std::function<void(int32_t index)> stop;
};

void SetTroopMotion(TroopMotion motion);
int32_t StartTroopMotion(const std::shared_ptr<engine::GameObject>& troop, const engine::Vector3& from,
                         const engine::Vector3& to, float seconds);
void StopTroopMotion(int32_t index);

}  // namespace worldmap
