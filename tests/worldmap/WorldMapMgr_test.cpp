/*
 * Checks the map manager's arithmetic and the small part of the scene it controls. A table drives
 * the conversions between grid, view, key and world coordinates. Further tests follow the camera
 * position to the centre grid, measure the visible ground and move the layer roots up and down.
 * They all work on the one WorldMapMgr instance, so a test that depends on the map's size calls
 * Init first and sets the public fields it needs afterwards. Grid x runs along world z and grid y
 * along world x, which is why the expected values look swapped.
 */
#include "client/worldmap/WorldMapMgr.h"

#include <cmath>
#include <functional>
#include <limits>

#include "client/script/ScriptError.h"
#include "client/worldmap/GridColorMgr.h"
#include "client/worldmap/GridEditorMgr.h"
#include "client/worldmap/GridObjectMgr.h"
#include "client/worldmap/GridUIMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "tests/worldmap/support/MapFixture.h"

namespace {

// Weight of the grid index in an object key, with the object id added below it. The table
// multiplies by it so that negative indexes and ids follow plain signed arithmetic: for index 102
// and id -7 the sum is 102 * 2^32 - 7, whose upper half reads 101.
constexpr int64_t k2p32 = int64_t{1} << 32;

// One row of the conversion table: the map settings, one call on the manager and the value it must
// give.
struct ConversionCase {
  const char* what;
  // Grids along one side of the map, grids along one side of a view, and the world size of a grid.
  int32_t n, v, g;
  std::function<int64_t(const WorldMapMgr&)> convert;
  // Wide enough for the 64-bit object keys; the int32 results are widened to share the column.
  int64_t expected;
};

using M = const WorldMapMgr&;

}  // namespace

// An index is y * n + x, so (3, 7) on a side of 100 gives 703. Division truncates toward zero and
// remainders keep their sign, so the rows with negative input differ from what floor division
// would give.
TEST(WorldMapConversions, TableOfCases) {
  const ConversionCase cases[] = {
      {"index row by row", 100, 10, 2, [](M m) { return m.GridPosToIndex(3, 7); }, 703},
      {"index of a negative x", 100, 10, 2, [](M m) { return m.GridPosToIndex(-1, 0); }, -1},
      {"index of a negative y", 100, 10, 2, [](M m) { return m.GridPosToIndex(0, -1); }, -100},
      {"index wraps as int32", 100, 10, 2, [](M m) { return m.GridPosToIndex(2147483647, 1); }, -2147483549},
      {"view of -1 truncates to 0", 100, 10, 2, [](M m) { return m.GridToView(-1); }, 0},
      {"view of -11", 100, 10, 2, [](M m) { return m.GridToView(-11); }, -1},
      {"view of 25", 100, 10, 2, [](M m) { return m.GridToView(25); }, 2},
      {"view index", 100, 10, 2, [](M m) { return m.ViewPosToIndex(3, 4); }, 43},
      {"grid past the last whole view", 25, 10, 2, [](M m) { return m.GridToView(24); }, 2},
      {"its view index meets the next row's", 25, 10, 2, [](M m) { return m.ViewPosToIndex(2, 0) - m.ViewPosToIndex(0, 1); }, 0},
      {"offset in view", 100, 10, 2, [](M m) { return m.GridPosToOffsetIndexInView(13, 27); }, 73},
      {"offset of (-1, 0) keeps the sign", 100, 10, 2, [](M m) { return m.GridPosToOffsetIndexInView(-1, 0); }, -1},
      {"offset of negatives", 100, 10, 2, [](M m) { return m.GridPosToOffsetIndexInView(-13, -27); }, -73},
      {"key: index high, id low", 100, 10, 2, [](M m) { return m.GridObjectToKey(1, 0, 5); }, k2p32 + 5},
      {"key of id -1 is all bits", 100, 10, 2, [](M m) { return m.GridObjectToKey(0, 0, -1); }, -1},
      {"key with a negative id borrows", 100, 10, 2, [](M m) { return m.GridObjectToKey(2, 1, -7); }, 102 * k2p32 - 7},
      {"key of a negative index", 100, 10, 2, [](M m) { return m.GridObjectToKey(-1, 0, 0); }, -k2p32},
      {"world x is grid_y × G", 100, 10, 2, [](M m) { return int64_t(std::get<0>(m.GridPosToWRLDXYZ(3, 7))); }, 14},
      {"world y is 0", 100, 10, 2, [](M m) { return int64_t(std::get<1>(m.GridPosToWRLDXYZ(3, 7))); }, 0},
      {"world z is grid_x × G", 100, 10, 2, [](M m) { return int64_t(std::get<2>(m.GridPosToWRLDXYZ(3, 7))); }, 6},
      {"world with G = 3", 100, 10, 3, [](M m) { return int64_t(std::get<2>(m.GridPosToWRLDXYZ(5, 2))); }, 15},
      {"z to grid_x", 100, 10, 2, [](M m) { return m.WorldZToGridX(3.99f); }, 1},
      {"x to grid_y of -0.5 truncates to 0", 100, 10, 2, [](M m) { return m.WorldXToGridY(-0.5f); }, 0},
      {"x at 2G exactly", 100, 10, 2, [](M m) { return m.WorldXToGridY(4.0f); }, 2},
      {"negative z toward zero", 100, 10, 2, [](M m) { return m.WorldZToGridX(-2.5f); }, -1},
      {"G = 3 divides in floating point", 100, 10, 3, [](M m) { return m.WorldXToGridY(5.99f); }, 1},
      {"far beyond int32 saturates", 100, 10, 2, [](M m) { return m.WorldZToGridX(1e20f); }, 2147483647},
      {"NaN reads as 0", 100, 10, 2, [](M m) { return m.WorldZToGridX(std::nanf("")); }, 0},
  };
  WorldMapMgr& map = WorldMapMgr::Instance();
  for (const ConversionCase& c : cases) {
    // Each row sets all three values again, because the instance still holds those of the row
    // before.
    map.Init(c.n, c.v);
    map.GridSize = c.g;
    EXPECT_EQ(c.convert(map), c.expected) << c.what;
  }
}

TEST(WorldMapConversions, ZeroViewSizeIsTheCallersError) {
  WorldMapMgr& map = WorldMapMgr::Instance();
  map.Init(100, 10);
  try {
    // Caught by hand rather than with EXPECT_THROW, since the kind of the error is checked as well
    // as its type.
    map.Init(100, 0);
    FAIL() << "Init with V = 0 returned";
  } catch (const GCScriptError& e) {
    EXPECT_EQ(e.kind(), GCScriptErrorKind::ZeroDivision);
  }
  EXPECT_EQ(map.WorldMapSideGridCnt(), 100);  // unchanged by the refused Init
  EXPECT_EQ(map.ViewSideGridCnt(), 10);
  // Written straight to the field, past the check in Init, so that the conversions themselves meet
  // the zero divisor.
  map.view_side_grid_cnt = 0;
  EXPECT_THROW(map.GridToView(5), GCScriptError);
  EXPECT_THROW(map.GridPosToOffsetIndexInView(5, 5), GCScriptError);
}

TEST_F(MapTest, CameraPositionPicksTheCentreGridAndIsInScreenUsesTheHalfCounts) {
  WorldMapMgr& map = WorldMapMgr::Instance();
  map.Init(100, 10);
  // Before InitScreen both half counts are 0: only the centre grid is on screen.
  map.UpdateCameraPosition({11.0f, 30.0f, -0.5f});
  // World z picks grid x: -0.5 / 2 truncates to 0. World x picks grid y: 11 / 2 truncates to 5.
  EXPECT_EQ(map.ScreenCenterGridX(), 0);
  EXPECT_EQ(map.ScreenCenterGridY(), 5);
  EXPECT_TRUE(map.IsInScreen(0, 5));
  EXPECT_FALSE(map.IsInScreen(1, 5));
  EXPECT_FALSE(map.IsInScreen(0, 4));

  map.center_delta = {1.0f, -30.0f, 4.0f};  // as InitScreen would have measured it
  map.screen_half_width_grid_cnt = 2;
  map.screen_half_height_grid_cnt = 1;
  map.UpdateCameraPosition({11.0f, 30.0f, -0.5f});
  EXPECT_EQ(map.ScreenCenterGridX(), 1);  // trunc(3.5 / 2)
  EXPECT_EQ(map.ScreenCenterGridY(), 6);  // trunc(12 / 2)
  // Both limits are inclusive and counted from the centre (1, 6): x may differ by 2, the half
  // width, and y by 1, the half height. So x = 4 and y = 8 are the first values outside.
  EXPECT_TRUE(map.IsInScreen(3, 7));
  EXPECT_TRUE(map.IsInScreen(-1, 5));
  EXPECT_FALSE(map.IsInScreen(4, 6));
  EXPECT_FALSE(map.IsInScreen(1, 8));
  // The lowest int32, spelled as a subtraction because 2147483648 alone does not fit an int.
  // Subtracting the centre from it in 32 bits would overflow.
  EXPECT_FALSE(map.IsInScreen(-2147483647 - 1, 6));  // no overflow in the distance
}

TEST_F(MapTest, InitScreenMeasuresTheGroundUnderALookingDownCamera) {
  engine::Application::Instance().screen_width = 1334;
  engine::Application::Instance().screen_height = 750;
  auto go = engine::GameObject::Create("Camera");
  go->SetTag("MainCamera");
  auto cam = go->AddComponent<engine::Camera>();
  go->transform().SetPosition({100, 50, 60});
  go->transform().SetEulerAngles({90, 0, 0});  // straight down: screen up is world +z

  WorldMapMgr& map = WorldMapMgr::Instance();
  map.Init(600, 10);
  map.InitScreen();
  EXPECT_EQ(map.DeviceWidthPointCnt(), 1334);
  EXPECT_EQ(map.DeviceHeightPointCnt(), 750);
  // Height 50 and a 60° vertical field: the ground spans 2 × 50 tan 30° along z and
  // aspect times that along x; half of each, in grids of 2.
  const double half_z = 50 * std::tan(30 * M_PI / 180);
  const double half_x = half_z * 1334.0 / 750.0;
  // The half width comes from the z extent, matching grid x. Here half_z is about 28.87, which
  // gives 14.43 and is cut to 14; half_x is about 51.35, which gives 25.67 and is cut to 25.
  EXPECT_EQ(map.ScreenHalfWidthGridCnt(), int(2 * half_z / 2 * 0.5));
  EXPECT_EQ(map.ScreenHalfHeightGridCnt(), int(2 * half_x / 2 * 0.5));
  // The offset leads from the camera to the ground point at the screen centre: (100, 0, 60) minus
  // (100, 50, 60).
  EXPECT_NEAR(map.center_delta.x, 0, 1e-3);
  EXPECT_NEAR(map.center_delta.y, -50, 1e-3);
  EXPECT_NEAR(map.center_delta.z, 0, 1e-3);

  // Tilted above the horizon, a corner ray misses the ground: logged, measurement kept.
  go->transform().SetEulerAngles({10, 0, 0});
  // With a pitch of 10° down and half the field being 30°, the top edge of the screen looks 20°
  // above the horizon.
  map.InitScreen();
  EXPECT_EQ(LogCount("GE_EXC WorldMapMgr::InitScreen screen corner (0, 750) does not look down on the ground"), 1);
  EXPECT_EQ(map.ScreenHalfWidthGridCnt(), int(2 * half_z / 2 * 0.5));
  EXPECT_NEAR(map.center_delta.y, -50, 1e-3);
}

TEST_F(MapTest, LayerRootsStartHiddenAndFollowShowAllAndShowUI) {
  WorldMapMgr& map = WorldMapMgr::Instance();
  engine::GameObject* colour = GridColorMgr::Instance().GridColorRoot();
  engine::GameObject* objects = GridObjectMgr::Instance().GridObjectRoot();
  engine::GameObject* surface = GridEditorMgr::Instance().GridSurfaceRoot();
  engine::GameObject* ui = GridUIMgr::Instance().GridUIRoot();
  // Reads the current heights on each call, in the order colour, objects, surface, UI; the
  // expected lists below follow it.
  auto heights = [&] {
    return std::vector<float>{colour->transform().Position().y, objects->transform().Position().y,
                              surface->transform().Position().y, ui->transform().Position().y};
  };
  // A hidden root is not deactivated here but parked at height 50; showing it brings it to 0.
  EXPECT_EQ(heights(), (std::vector<float>{50, 50, 50, 50}));
  map.SetShowAll(true);
  map.SetShowUI(false);
  // SetShowUI moves the UI root alone, so the other three stay shown.
  EXPECT_EQ(heights(), (std::vector<float>{0, 0, 0, 50}));
  map.SetShowUI(true);
  EXPECT_EQ(heights(), (std::vector<float>{0, 0, 0, 0}));
  map.UnvisibleHeight = 70;  // applies at the next call only
  EXPECT_EQ(heights(), (std::vector<float>{0, 0, 0, 0}));
  // Hiding everything takes the UI along, although SetShowUI(true) was the last call made for it.
  map.SetShowAll(false);
  EXPECT_EQ(heights(), (std::vector<float>{70, 70, 70, 70}));

  // Only the height moves, and the roots survive a scene change.
  objects->transform().SetPosition({3, 70, 4});
  WorldMapMgr::SetObjectPosY(objects, 1.5f);
  EXPECT_EQ(objects->transform().Position(), engine::Vector3(3, 1.5f, 4));
  engine::Scene::Instance().LoadScene("world");
  for (engine::GameObject* root : {colour, objects, surface, ui}) EXPECT_FALSE(root->IsDestroyed());
}
