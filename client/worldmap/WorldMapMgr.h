// The size of the world map, the conversions between its coordinate systems, and the grid
// under the centre of the screen.
//
// N = WorldMapSideGridCnt, V = ViewSideGridCnt, G = GridSize. The map is N × N grids
// (grid_x, grid_y); the map index is grid_x + grid_y × N; a view is a block of V × V grids.
// In the world (y up, the map on y = 0) the axes are swapped: grid_y runs along world x and
// grid_x along world z, so a grid's corner is (grid_y × G, 0, grid_x × G). Every division is
// an integer division truncating toward zero; the world products are taken in int32 first.
//
// Nothing here writes to the log except InitScreen when it cannot measure. Main thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <tuple>

#include "client/worldmap/ScreenMgr.h"
#include "platform/engine/Math.h"

namespace engine {
class GameObject;
}

class WorldMapMgr {
 public:
  // Built on first use; it hides the four map layers at once (SetShowUI(true),
  // SetShowAll(false)), which makes their managers and roots.
  static WorldMapMgr& Instance();
  WorldMapMgr();
  WorldMapMgr(const WorldMapMgr&) = delete;
  WorldMapMgr& operator=(const WorldMapMgr&) = delete;

  // --- Set-up ---
  void Init(int32_t p_world_map_side_grid_cnt, int32_t p_view_grid_grid_cnt);
  // Measures the main camera's footprint on the ground and the offset from the camera to
  // the ground point under the screen's centre.
  void InitScreen();

  int32_t WorldMapSideGridCnt() const { return world_map_side_grid_cnt; }
  int32_t ViewSideGridCnt() const { return view_side_grid_cnt; }
  int32_t DeviceWidthPointCnt() const { return device_width_point_cnt; }
  int32_t DeviceHeightPointCnt() const { return device_height_poing_cnt; }
  int32_t ScreenHalfWidthGridCnt() const { return screen_half_width_grid_cnt; }
  int32_t ScreenHalfHeightGridCnt() const { return screen_half_height_grid_cnt; }
  int32_t ScreenCenterGridX() const { return screen_grid_x; }
  int32_t ScreenCenterGridY() const { return screen_grid_y; }

  // --- Following the camera ---
  bool IsInScreen(int32_t grid_x, int32_t grid_y) const;
  // Finds the grid under the screen's centre for this camera position and has the window
  // follow it.
  void UpdateCameraPosition(const engine::Vector3& camera_position);
  // The map camera's call, once per frame. A camera that has not moved since the last
  // report, with the same centre offset and grid size, over the centre grid that report
  // found and the window built there, changes nothing; anything else goes the whole way.
  // The inputs are compared bit for bit (the same bits give the same grid), all at once.
  void FollowCamera(const engine::Vector3& camera_position) {
    const uint64_t changed = DiffBits(camera_position, reported_position_) |
                             DiffBits(center_delta, reported_center_delta_) |
                             static_cast<uint32_t>(GridSize ^ reported_grid_size_) |
                             (Pair(screen_grid_x, screen_grid_y) ^ Pair(reported_grid_x_, reported_grid_y_)) |
                             (Pair(screen_->screen_center_grid_x, screen_->screen_center_grid_y) ^
                              Pair(screen_grid_x, screen_grid_y));
    if (changed != 0) UpdateCameraPosition(camera_position);
  }

  // --- Conversions ---
  int32_t GridPosToIndex(int32_t grid_x, int32_t grid_y) const;
  int32_t GridToView(int32_t grid_xy) const;
  int32_t ViewPosToIndex(int32_t view_x, int32_t view_y) const;
  int32_t GridPosToOffsetIndexInView(int32_t grid_x, int32_t grid_y) const;
  int64_t GridObjectToKey(int32_t grid_x, int32_t grid_y, int32_t string_id) const;
  // The grid's corner in the world: (wrld_x, wrld_y, wrld_z).
  void GridPosToWRLDXYZ(int32_t grid_x, int32_t grid_y, float* wrld_x, float* wrld_y,
                        float* wrld_z) const;
  std::tuple<float, float, float> GridPosToWRLDXYZ(int32_t grid_x, int32_t grid_y) const;
  // World point to grid: (trunc(z ÷ G), trunc(x ÷ G)), the division in floating point.
  int32_t WorldZToGridX(float z) const;
  int32_t WorldXToGridY(float x) const;

  // --- The layers ---
  void SetShowUI(bool b);
  void SetShowAll(bool b);
  // Sets the world y of the object's position, keeping its world x and z.
  static void SetObjectPosY(engine::GameObject* go, float pos_y);

  bool show_ui = true;
  bool show_all = false;
  int32_t world_map_side_grid_cnt = 0;
  int32_t view_side_grid_cnt = 0;
  int32_t world_map_side_view_cnt = 0;
  engine::Vector3 center_delta{0, 0, 0};
  int32_t device_width_point_cnt = 0;
  int32_t device_height_poing_cnt = 0;
  int32_t screen_half_width_grid_cnt = 0;
  int32_t screen_half_height_grid_cnt = 0;
  int32_t screen_grid_x = 0;
  int32_t screen_grid_y = 0;
  int32_t GridSize = 2;
  int32_t UnvisibleHeight = 50;

 private:
  float LayerHeight(bool shown) const { return shown ? 0.0f : static_cast<float>(UnvisibleHeight); }

  // Zero exactly when the two vectors have the same bits.
  static uint64_t DiffBits(const engine::Vector3& a, const engine::Vector3& b) {
    static_assert(sizeof a == 12, "three packed floats");
    uint64_t a_xy, b_xy;
    uint32_t a_z, b_z;
    std::memcpy(&a_xy, &a, sizeof a_xy);
    std::memcpy(&b_xy, &b, sizeof b_xy);
    std::memcpy(&a_z, &a.z, sizeof a_z);
    std::memcpy(&b_z, &b.z, sizeof b_z);
    return (a_xy ^ b_xy) | (a_z ^ b_z);
  }

  static uint64_t Pair(int32_t a, int32_t b) {
    return static_cast<uint32_t>(a) | static_cast<uint64_t>(static_cast<uint32_t>(b)) << 32;
  }

  ScreenMgr* screen_ = &ScreenMgr::Instance();
  // The inputs of the last UpdateCameraPosition (before the first: a grid size of 0 and a
  // NaN position, so the first report goes the whole way).
  engine::Vector3 reported_position_{std::numeric_limits<float>::quiet_NaN()};
  engine::Vector3 reported_center_delta_{0, 0, 0};
  int32_t reported_grid_size_ = 0;
  int32_t reported_grid_x_ = 0;
  int32_t reported_grid_y_ = 0;
};
