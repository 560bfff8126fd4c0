#include "client/worldmap/ScreenMgr.h"

#include <set>
#include <utility>

#include "client/worldmap/GridEditor.h"
#include "client/worldmap/GridEditorMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"
#include "tests/worldmap/support/MapFixture.h"

namespace {

using Grids = std::set<std::pair<int32_t, int32_t>>;

class WindowTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    map.Init(100, 10);
  }
  void CentreOn(int32_t grid_x, int32_t grid_y) {
    map.UpdateCameraPosition({grid_y * 2.0f + 1, 0, grid_x * 2.0f + 1});
  }
  Grids WindowGrids() const {
    Grids out;
    for (const auto& [index, editor] : screen.grid_editor_dict) {
      EXPECT_EQ(index, map.GridPosToIndex(editor->GridX(), editor->GridY()));
      out.emplace(editor->GridX(), editor->GridY());
    }
    return out;
  }
  static Grids Square(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Grids out;
    for (int32_t y = top; y <= bottom; ++y)
      for (int32_t x = left; x <= right; ++x) out.emplace(x, y);
    return out;
  }

  WorldMapMgr& map = WorldMapMgr::Instance();
  ScreenMgr& screen = ScreenMgr::Instance();
  GridEditorMgr& editors = GridEditorMgr::Instance();
};

}  // namespace

TEST_F(WindowTest, BuildsTheWindowThenMovesOnlyTheDifference) {
  map.screen_half_width_grid_cnt = 2;
  map.screen_half_height_grid_cnt = 1;
  CentreOn(10, 20);
  // Half sizes plus ExtendRingCnt 1: grid_x 7…13, grid_y 18…22.
  EXPECT_EQ(WindowGrids(), Square(7, 18, 13, 22));
  EXPECT_EQ(editors.GridEditorCnt(), 35u);
  GridEditor* kept = screen.GetGridEditor(10, 20);
  GridEditor* leaving = screen.GetGridEditor(7, 20);

  // One step along grid_x: one column of 5 leaves, one enters, from the pool.
  CentreOn(11, 20);
  EXPECT_EQ(WindowGrids(), Square(8, 18, 14, 22));
  EXPECT_EQ(editors.GridEditorCnt(), 35u);
  EXPECT_EQ(screen.GetGridEditor(10, 20), kept);
  EXPECT_EQ(screen.GetGridEditor(7, 20), nullptr);
  EXPECT_EQ(leaving->GridX(), 14);  // reused for a grid of the new column
  EXPECT_TRUE(editors.grid_editor_pool.empty());

  // The same centre again changes nothing; a corner of the map clamps the window.
  CentreOn(11, 20);
  EXPECT_EQ(WindowGrids().size(), 35u);
  CentreOn(0, 99);
  EXPECT_EQ(WindowGrids(), Square(0, 97, 3, 99));
  EXPECT_EQ(editors.grid_editor_pool.size(), 35u - 12u);
  EXPECT_EQ(LogCount("GE_EXC"), 0);
}

TEST_F(WindowTest, AMissingEditorIsLoggedAndTheUpdateGoesOn) {
  CentreOn(10, 10);
  screen.grid_editor_dict.erase(map.GridPosToIndex(9, 9));
  CentreOn(20, 20);
  EXPECT_EQ(LogCount("GE_EXC ScreenMgr::UpdateScreen iter screen_rect has error"), 1);
  EXPECT_EQ(WindowGrids(), Square(19, 19, 21, 21));
}

TEST_F(WindowTest, HiddenTerrainCountsAddUpAndOutliveTheWindow) {
  CentreOn(10, 10);
  auto shown = [&](int32_t x, int32_t y) { return screen.GetGridEditor(x, y)->GridTypeShown(); };

  // Two objects of ring 1 on one grid: the nine grids stay hidden until both are gone.
  screen.AddHiddenGridTypeRect(10, 10, 1);
  screen.AddHiddenGridTypeRect(10, 10, 1);
  EXPECT_EQ(screen.HiddenGridTypeRefCnt(9, 11), 2);
  EXPECT_FALSE(shown(9, 11));
  screen.RemoveHiddenGridTypeRect(10, 10, 1);
  EXPECT_EQ(screen.HiddenGridTypeRefCnt(9, 11), 1);
  EXPECT_FALSE(shown(9, 11));
  screen.RemoveHiddenGridTypeRect(10, 10, 1);
  EXPECT_TRUE(screen.hidden_grid_type_ref_dict.empty());
  EXPECT_TRUE(shown(9, 11));

  // A negative ring count is an empty rectangle: nothing changes.
  screen.AddHiddenGridTypeRect(10, 10, -1);
  screen.RemoveHiddenGridTypeRect(10, 10, -1);
  EXPECT_TRUE(screen.hidden_grid_type_ref_dict.empty());

  // A count set outside the window applies when the grid enters it.
  screen.AddHiddenGridTypeRect(30, 30, 0);
  EXPECT_EQ(screen.GetGridEditor(30, 30), nullptr);
  CentreOn(30, 31);
  EXPECT_FALSE(shown(30, 30));
  EXPECT_TRUE(shown(30, 31));
  // Removing what was never added shows the grid and leaves no entry.
  screen.RemoveHiddenGridTypeRect(31, 31, 0);
  EXPECT_TRUE(shown(31, 31));
  EXPECT_EQ(screen.hidden_grid_type_ref_dict.size(), 1u);
}

TEST_F(WindowTest, GroundTilesFollowTheWindowAndAreReused) {
  editors.InitSurface(10, "-map/surface.prefab");
  map.screen_half_width_grid_cnt = 9;
  map.screen_half_height_grid_cnt = 9;
  CentreOn(15, 15);  // window (5, 5) to (25, 25): tile rows and columns 0-2
  std::set<int32_t> keys;
  for (const auto& entry : editors.grid_surface_show) keys.insert(entry.first);
  std::set<int32_t> expected;
  for (int32_t row = 0; row <= 2; ++row)
    for (int32_t column = 0; column <= 2; ++column) expected.insert((row << 16) | column);
  EXPECT_EQ(keys, expected);
  const auto& tile = editors.grid_surface_show.at((2 << 16) | 1);
  EXPECT_EQ(tile->transform().LocalPosition(), engine::Vector3(40, 0, 20));  // row along x
  EXPECT_EQ(tile->transform().Parent(), &editors.GridSurfaceRoot()->transform());

  // Far away: nine new tiles are laid before the nine old ones go idle, where they are.
  engine::GameObject* idle = tile.get();
  CentreOn(75, 75);
  EXPECT_EQ(editors.grid_surface_show.size(), 9u);
  EXPECT_EQ(editors.SurfaceTileCnt(), 18u);
  EXPECT_EQ(editors.grid_surface_show.at((7 << 16) | 7)->transform().LocalPosition(), engine::Vector3(140, 0, 140));
  EXPECT_EQ(editors.grid_surface_pool.size(), 9u);
  EXPECT_EQ(idle->transform().LocalPosition(), engine::Vector3(40, 0, 20));  // not moved
  // Back again: the idle ones serve, nothing new is made.
  CentreOn(15, 15);
  EXPECT_EQ(editors.SurfaceTileCnt(), 18u);
  bool reused = false;
  for (const auto& entry : editors.grid_surface_show) reused |= entry.second.get() == idle;
  EXPECT_TRUE(reused);
  // One grid further: within the same tiles, nothing changes.
  CentreOn(16, 15);
  EXPECT_EQ(editors.grid_surface_show.size(), 9u);
  EXPECT_EQ(editors.grid_surface_pool.size(), 9u);
}

TEST_F(WindowTest, TilesBeyondTwoHundredFiftySixASideStayInPlace) {
  map.Init(600, 10);
  editors.InitSurface(1, "-map/surface.prefab");
  CentreOn(300, 400);  // 3 × 3 window, one tile per grid
  ASSERT_EQ(editors.grid_surface_show.size(), 9u);
  EXPECT_EQ(editors.grid_surface_show.at((400 << 16) | 300)->transform().LocalPosition(),
            engine::Vector3(800, 0, 600));
}
