/*
 * Places a pooled scene object at a spot inside a map grid and parks it between uses. Reset turns
 * the grid and position value into coordinates under the object root, x from grid_y and z from
 * grid_x, and Clear moves the object back to the root's origin. Both keep the height read in the
 * constructor, and both leave a missing or destroyed scene object alone.
 */
#include "client/worldmap/GridObject.h"

#include "client/worldmap/GridObjectMgr.h"
#include "client/worldmap/GridObjectPos.h"
#include "client/worldmap/MapArithmetic.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"

namespace {

// Offset of a position inside the grid along world x (grid_y) and z (grid_x).
void PosOffset(int32_t pos_enum, int32_t g, float* dx, float* dz) {
  *dx = *dz = 0;
  if (pos_enum == static_cast<int32_t>(GridObjectPos::half)) {
    *dx = *dz = static_cast<float>(g / 2);
  } else if (pos_enum >= static_cast<int32_t>(GridObjectPos::quad_0) &&
             pos_enum <= static_cast<int32_t>(GridObjectPos::quad_3)) {
    // With g = 6, quad_1 gives k = 1, so dz = 0.25 × 6 = 1.5 and dx = 0.75 × 6 = 4.5.
    const int32_t k = pos_enum - static_cast<int32_t>(GridObjectPos::quad_0);
    *dz = ((k / 2) * 0.5f + 0.25f) * static_cast<float>(g);
    *dx = ((k % 2) * 0.5f + 0.25f) * static_cast<float>(g);
  }
  // zero, and values outside the enumeration, stand at the corner.
}

bool Usable(const std::shared_ptr<engine::GameObject>& go) { return go && !go->IsDestroyed(); }

}  // namespace

GridObject::GridObject(int32_t p_ab_path_string_id, std::shared_ptr<engine::GameObject> p_go)
    : ab_path_string_id(p_ab_path_string_id), go(std::move(p_go)) {
  if (Usable(go)) init_pos_y = go->transform().Position().y;
}

void GridObject::Reset(int32_t p_grid_x, int32_t p_grid_y, int32_t pos_enum) {
  grid_x = p_grid_x;
  grid_y = p_grid_y;
  // The grid is stored before this check, so GridX and GridY answer the new grid even without a
  // scene object to move.
  if (!Usable(go)) return;
  const int32_t g = WorldMapMgr::Instance().GridSize;
  float dx, dz;
  PosOffset(pos_enum, g, &dx, &dz);
  const float x = static_cast<float>(worldmap::WrapMul(grid_y, g)) + dx;
  const float z = static_cast<float>(worldmap::WrapMul(grid_x, g)) + dz;
  go->transform().SetParent(&GridObjectMgr::Instance().GridObjectRoot()->transform(), false);
  go->transform().SetLocalPosition({x, init_pos_y, z});
}

void GridObject::Clear() {
  if (Usable(go)) go->transform().SetLocalPosition({0, init_pos_y, 0});
}
