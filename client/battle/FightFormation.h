// A formation: where a team's soldiers stand, one offset per soldier in formation units
// relative to the team's origin. An authored data asset, loaded once per id and shared by
// every team that uses it (never cloned).
#pragma once

#include <vector>

#include "platform/assets/Asset.h"
#include "platform/engine/Math.h"

class FightFormation : public engine::DataAsset {
 public:
  int32_t GetCount() const { return static_cast<int32_t>(soldier_pos.size()); }
  // (0, 0, 0) for an index outside the list.
  engine::Vector3 GetSoldierPos(int32_t index) const {
    if (index < 0 || index >= GetCount()) return engine::Vector3(0, 0, 0);
    return soldier_pos[static_cast<size_t>(index)];
  }

  std::vector<engine::Vector3> soldier_pos;
};
