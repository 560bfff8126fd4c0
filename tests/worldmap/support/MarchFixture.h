// A march-line test on top of the map test: the server clock driven by engine frames on the
// virtual clock (60 a second), the shared free animation the troops glide on, the sample
// army-line panel package, and templates for lines, troops, rings and markers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/worldmap/ArmyLineMgr.h"
#include "platform/engine/Math.h"
#include "tests/worldmap/support/MapFixture.h"

class ArmyLine;
class GCAnimation;
namespace ui {
class GComponent;
}

class MarchTest : public MapTest {
 protected:
  void SetUp() override;
  // Engine frames until the server clock reads `second` (it only moves forward).
  void RunUntil(int32_t second);
  // A line from (fx, fy) to (tx, ty) with the marching fields set, not yet Reset.
  std::shared_ptr<ArmyLine> March(int64_t id, int32_t fx, int32_t fy, int32_t tx, int32_t ty, int32_t start,
                                  int32_t end);
  static const ui::GComponent& Panel(const ArmyLine& line);
  static std::string Text(const ui::GComponent& com, const std::string& path);
  static int Page(const ui::GComponent& com, const std::string& controller);

  ArmyLineMgr& mgr = ArmyLineMgr::Instance();
  std::shared_ptr<GCAnimation> free_animation;
  int32_t line_id = 0, troop_id = 0, ring_id = 0, destination_id = 0, battle_id = 0;
};
