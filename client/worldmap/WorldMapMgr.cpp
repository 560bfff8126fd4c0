/*
 * Converts between grids, views, flat indices and world positions, measures how much ground the
 * camera sees, and shows or hides the map layers by moving their roots in y. The index and view
 * conversions use counts that are 0 until Init has run, so Init comes first. InitScreen measures
 * the half extents and center_delta; UpdateCameraPosition adds that offset to the camera position
 * to find the centre grid, which IsInScreen tests against and the screen window follows.
 */
#include "client/worldmap/WorldMapMgr.h"

#include <algorithm>
#include <cstdlib>

#include "client/core/GCIO.h"
#include "client/worldmap/GridColorMgr.h"
#include "client/worldmap/GridEditorMgr.h"
#include "client/worldmap/GridObjectMgr.h"
#include "client/worldmap/GridUIMgr.h"
#include "client/worldmap/MapArithmetic.h"
#include "client/worldmap/ScreenMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Plane.h"

using engine::Vector3;
using worldmap::TruncDiv;
using worldmap::TruncMod;
using worldmap::TruncToInt;
using worldmap::WrapAdd;
using worldmap::WrapMul;

WorldMapMgr& WorldMapMgr::Instance() {
  // Allocated once and not deleted, so the reference stays valid even while other statics are
  // destroyed at exit.
  static WorldMapMgr* instance = new WorldMapMgr();
  return *instance;
}

WorldMapMgr::WorldMapMgr() {
  SetShowUI(true);
  SetShowAll(false);
}

void WorldMapMgr::Init(int32_t p_world_map_side_grid_cnt, int32_t p_view_grid_grid_cnt) {
  // The side should be a multiple of the view side. With 1000 grids and views of 30 this gives 33,
  // yet grid 990 lies in view 33, and ViewPosToIndex(33, 0) then equals ViewPosToIndex(0, 1).
  int32_t views = TruncDiv(p_world_map_side_grid_cnt, p_view_grid_grid_cnt);
  world_map_side_grid_cnt = p_world_map_side_grid_cnt;
  view_side_grid_cnt = p_view_grid_grid_cnt;
  world_map_side_view_cnt = views;
}

void WorldMapMgr::InitScreen() {
  const engine::Application& app = engine::Application::Instance();
  device_width_point_cnt = app.screen_width;
  device_height_poing_cnt = app.screen_height;
  std::shared_ptr<engine::Camera> camera = engine::Camera::Main();
  // By now the device size is already updated; the half extents and center_delta keep their
  // earlier values.
  if (!camera || !camera->game_object()) {
    GCIO::Instance().WriteLine("GE_EXC WorldMapMgr::InitScreen no main camera");
    return;
  }
  const float w = static_cast<float>(device_width_point_cnt);
  const float h = static_cast<float>(device_height_poing_cnt);
  const Vector3 corners[4] = {{0, 0, 0}, {w, 0, 0}, {0, h, 0}, {w, h, 0}};
  const engine::Plane ground(Vector3(0, 1, 0), Vector3(0, 0, 0));
  float min_x = 0, max_x = 0, min_z = 0, max_z = 0;
  for (int i = 0; i < 4; ++i) {
    engine::Ray ray = camera->ScreenPointToRay(corners[i]);
    float enter = 0;
    // A corner above the horizon has no ground point: a footprint from the other corners
    // would be wrong, so the last measurement stays.
    if (!ground.Raycast(ray, &enter)) {
      GCIO::Instance().WriteLine("GE_EXC WorldMapMgr::InitScreen screen corner (" +
                                 std::to_string(static_cast<int>(corners[i].x)) + ", " +
                                 std::to_string(static_cast<int>(corners[i].y)) +
                                 ") does not look down on the ground");
      return;
    }
    Vector3 p = ray.GetPoint(enter);
    // The first corner seeds the bounds; starting from the zeros would pull the world origin into
    // the footprint.
    if (i == 0) {
      min_x = max_x = p.x;
      min_z = max_z = p.z;
    } else {
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_z = std::min(min_z, p.z);
      max_z = std::max(max_z, p.z);
    }
  }
  const float g = static_cast<float>(GridSize);
  // Width comes from z and height from x because grid_x runs along z. A z span of 41 with GridSize
  // 2 gives 10.25, kept as 10.
  screen_half_width_grid_cnt = TruncToInt((max_z - min_z) / g * 0.5f);
  screen_half_height_grid_cnt = TruncToInt((max_x - min_x) / g * 0.5f);
  // The offset holds only while the camera keeps its height and rotation; after a change to
  // either, InitScreen has to measure again.
  Vector3 centre((min_x + max_x) / 2, 0, (min_z + max_z) / 2);
  center_delta = centre - camera->game_object()->transform().Position();
}

bool WorldMapMgr::IsInScreen(int32_t grid_x, int32_t grid_y) const {
  // Widened to 64 bits so that the difference of two distant int32 values cannot overflow. Both
  // edges count: centre 100 with half width 10 accepts 90 to 110.
  return std::llabs(static_cast<int64_t>(grid_x) - screen_grid_x) <= screen_half_width_grid_cnt &&
         std::llabs(static_cast<int64_t>(grid_y) - screen_grid_y) <= screen_half_height_grid_cnt;
}

void WorldMapMgr::UpdateCameraPosition(const engine::Vector3& camera_position) {
  Vector3 q = camera_position + center_delta;
  screen_grid_x = WorldZToGridX(q.z);
  screen_grid_y = WorldXToGridY(q.x);
  // FollowCamera compares against these values to skip unchanged frames, so an input added to the
  // calculation above must be recorded here and compared there.
  reported_position_ = camera_position;
  reported_center_delta_ = center_delta;
  reported_grid_size_ = GridSize;
  reported_grid_x_ = screen_grid_x;
  reported_grid_y_ = screen_grid_y;
  screen_->FollowCentre(screen_grid_x, screen_grid_y);
}

int32_t WorldMapMgr::GridPosToIndex(int32_t grid_x, int32_t grid_y) const {
  // Unique only for grid_x from 0 to N - 1: with N = 100, (3, 2) gives 203, but so does (103, 1).
  return WrapAdd(grid_x, WrapMul(grid_y, world_map_side_grid_cnt));
}

int32_t WorldMapMgr::GridToView(int32_t grid_xy) const {
  return TruncDiv(grid_xy, view_side_grid_cnt);
}

int32_t WorldMapMgr::ViewPosToIndex(int32_t view_x, int32_t view_y) const {
  return WrapAdd(view_x, WrapMul(view_y, world_map_side_view_cnt));
}

int32_t WorldMapMgr::GridPosToOffsetIndexInView(int32_t grid_x, int32_t grid_y) const {
  // With views of 10 grids, (23, 47) leaves remainders 3 and 7, so the offset is 3 + 10 × 7 = 73.
  return WrapAdd(TruncMod(grid_x, view_side_grid_cnt),
                 WrapMul(view_side_grid_cnt, TruncMod(grid_y, view_side_grid_cnt)));
}

int64_t WorldMapMgr::GridObjectToKey(int32_t grid_x, int32_t grid_y, int32_t string_id) const {
  // |index| < 2^31, so index × 2^32 + string_id stays inside int64.
  return static_cast<int64_t>(GridPosToIndex(grid_x, grid_y)) * (int64_t{1} << 32) +
         static_cast<int64_t>(string_id);
}

void WorldMapMgr::GridPosToWRLDXYZ(int32_t grid_x, int32_t grid_y, float* wrld_x, float* wrld_y,
                                   float* wrld_z) const {
  *wrld_x = static_cast<float>(WrapMul(grid_y, GridSize));
  *wrld_y = 0;
  *wrld_z = static_cast<float>(WrapMul(grid_x, GridSize));
}

std::tuple<float, float, float> WorldMapMgr::GridPosToWRLDXYZ(int32_t grid_x, int32_t grid_y) const {
  float x, y, z;
  GridPosToWRLDXYZ(grid_x, grid_y, &x, &y, &z);
  return {x, y, z};
}

int32_t WorldMapMgr::WorldZToGridX(float z) const {
  return TruncToInt(z / static_cast<float>(GridSize));
}

int32_t WorldMapMgr::WorldXToGridY(float x) const {
  return TruncToInt(x / static_cast<float>(GridSize));
}

void WorldMapMgr::SetShowUI(bool b) {
  // Kept even while all layers are hidden, so a later SetShowAll(true) brings the UI back only if
  // it was wanted.
  show_ui = b;
  SetObjectPosY(GridUIMgr::Instance().GridUIRoot(), LayerHeight(show_ui && show_all));
}

void WorldMapMgr::SetShowAll(bool b) {
  show_all = b;
  SetObjectPosY(GridColorMgr::Instance().GridColorRoot(), LayerHeight(b));
  SetObjectPosY(GridObjectMgr::Instance().GridObjectRoot(), LayerHeight(b));
  SetObjectPosY(GridEditorMgr::Instance().GridSurfaceRoot(), LayerHeight(b));
  SetObjectPosY(GridUIMgr::Instance().GridUIRoot(), LayerHeight(b && show_ui));
}

void WorldMapMgr::SetObjectPosY(engine::GameObject* go, float pos_y) {
  if (!go || go->IsDestroyed()) return;
  // The whole position is read and written back so that x and z survive the change of y.
  Vector3 p = go->transform().Position();
  p.y = pos_y;
  go->transform().SetPosition(p);
}
