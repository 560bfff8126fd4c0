// The map as the camera above it sees it — the colour overlay, the window's terrain before and
// after a pan, terrain hidden under a building — drawn by OpenGL ES through EGL on the
// software rasteriser and compared with golden pictures.
#include <cstdlib>

#include <gtest/gtest.h>

#include "client/worldmap/GridColorMgr.h"
#include "client/worldmap/GridEditorMgr.h"
#include "client/worldmap/ScreenMgr.h"
#include "client/worldmap/WorldMapCamera.h"
#include "platform/engine/Engine.h"
#include "client/worldmap/View.h"
#include "client/worldmap/ViewMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Texture.h"
#include "tests/render/support/Golden.h"
#include "tests/render/support/PictureTest.h"
#include "tests/worldmap/support/MapFixture.h"
#include "tests/worldmap/support/Squares.h"

namespace {

constexpr int kWidth = 240, kHeight = 240;
const engine::Color32 kBackground{48, 77, 120, 255};  // the render frame's clear colour

// A 4 × 4 atlas of 8 × 8-pixel cells, colour i = row i / 4 (top first), column i % 4.
engine::Color32 CellColour(int i) {
  return {uint8_t(40 + 60 * (i % 4)), uint8_t(230 - 50 * (i / 4)), uint8_t((i * 37) % 256), 255};
}

std::shared_ptr<engine::Texture> Atlas() {
  std::vector<engine::Color32> pixels(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) pixels[y * 32 + x] = CellColour((y / 8) * 4 + x / 8);
  auto t = engine::Texture::Create(32, 32, pixels, "grid_color_atlas");
  t->filter_mode = engine::FilterMode::Point;
  return t;
}

class MapSnapshot : public PictureTest<MapTest> {
 protected:
  MapSnapshot() : PictureTest(kWidth, kHeight) {}

  void SetUp() override {
    PictureTest::SetUp();
    if (HasFatalFailure()) return;
    // Straight down over the middle of view (0, 0): screen right is world x (grid_y), screen
    // up is world z (grid_x).
    engine::Transform& eye = AddMainCamera().transform();
    eye.SetPosition({10, 20, 10});
    eye.SetEulerAngles({90, 0, 0});

    map.Init(40, 10);
    map.SetShowAll(true);
  }

  // The pixel over the centre of a grid.
  engine::Color32 GridPixel(const Picture& p, int32_t grid_x, int32_t grid_y) const {
    return PixelAt(p, {grid_y * 2.0f + 1, 0.01f, grid_x * 2.0f + 1});
  }

  WorldMapMgr& map = WorldMapMgr::Instance();
};

class OverlaySnapshot : public MapSnapshot {
 protected:
  void SetUp() override {
    MapSnapshot::SetUp();
    const int32_t id = Template("-map/grid_color.prefab");
    auto material = std::make_shared<engine::Material>("Unlit/Texture");
    material->main_texture = Atlas();
    material->cull_back_faces = true;
    templates["-map/grid_color.prefab"]->AddComponent<engine::MeshFilter>();
    templates["-map/grid_color.prefab"]->AddComponent<engine::MeshRenderer>()->material = material;
    GridColorMgr::Instance().Init(id, 100, 4, 4);  // just above the ground
  }
};

// Terrain of three types in diagonal stripes, each type a square of its own colour.
class TerrainSnapshot : public MapSnapshot {
 protected:
  void SetUp() override {
    MapSnapshot::SetUp();
    GridEditorMgr& terrain = GridEditorMgr::Instance();
    terrain.grid_type_config.resize(40 * 40);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x) terrain.grid_type_config[x + 40 * y] = uint8_t(1 + (x + 2 * y) % 3);
    for (int t = 1; t <= 3; ++t) {
      const std::string path = "-map/terrain_" + std::to_string(t) + ".prefab";
      terrain.RegGridTypeToStringID(t, Template(path));
      AddSquare(*templates[path], 1.8f, kTypeColour[t]);
    }
    tower = Template("-map/tower.prefab", 0.05f);
    AddSquare(*templates["-map/tower.prefab"], 5.6f, {0.1f, 0.1f, 0.1f, 1});
    map.InitScreen();  // centre offset (0, −20, 0) for this camera
    // A window smaller than the screen, so that its edges show: 7 × 7 grids with the ring
    // ExtendRingCnt adds.
    map.screen_half_width_grid_cnt = 2;
    map.screen_half_height_grid_cnt = 2;
  }
  // The map camera in place and started; each engine frame it reports where it is.
  void StartMapCamera() {
    map_camera = camera_->game_object()->AddComponent<WorldMapCamera>();
    engine::Engine::Instance().Frame();
  }
  bool ShowsType(const Picture& p, int32_t grid_x, int32_t grid_y) const {
    engine::Color c = kTypeColour[1 + (grid_x + 2 * grid_y) % 3];
    return Near(GridPixel(p, grid_x, grid_y), engine::Color32{uint8_t(c.r * 255), uint8_t(c.g * 255), uint8_t(c.b * 255), 255});
  }

  const engine::Color kTypeColour[4] = {{0, 0, 0, 1}, {0.2f, 0.6f, 0.2f, 1}, {0.8f, 0.7f, 0.3f, 1}, {0.5f, 0.5f, 0.6f, 1}};
  int32_t tower = 0;
  std::shared_ptr<WorldMapCamera> map_camera;
};

}  // namespace

TEST_F(OverlaySnapshot, ColouredGridsShowTheirCellsAndTheRestIsCulled) {
  View* view = ViewMgr::Instance().AddView(0, 0);
  for (int32_t i = 0; i < 10; ++i) view->AddGridColor(i, i, i % 16);  // the diagonal
  view->AddGridColor(0, 9, 5);
  view->AddGridColor(9, 0, 15);
  view->AddGridColor(2, 7, 12);
  Picture coloured = Draw();
  for (int32_t i = 0; i < 10; ++i)
    EXPECT_TRUE(Near(GridPixel(coloured, i, i), CellColour(i % 16))) << i << ": " << Describe(GridPixel(coloured, i, i));
  EXPECT_TRUE(Near(GridPixel(coloured, 0, 9), CellColour(5)));
  EXPECT_TRUE(Near(GridPixel(coloured, 9, 0), CellColour(15)));
  EXPECT_TRUE(Near(GridPixel(coloured, 2, 7), CellColour(12)));
  EXPECT_TRUE(Near(GridPixel(coloured, 3, 5), kBackground)) << Describe(GridPixel(coloured, 3, 5));
  EXPECT_TRUE(MatchesGoldenIn("worldmap", "overlay_coloured", coloured));

  // Uncoloured grids turn face down and are culled; the others stay.
  view->RemoveGridColor(2, 7);
  view->RemoveGridColor(5, 5);
  Picture removed = Draw();
  EXPECT_TRUE(Near(GridPixel(removed, 2, 7), kBackground)) << Describe(GridPixel(removed, 2, 7));
  EXPECT_TRUE(Near(GridPixel(removed, 5, 5), kBackground));
  EXPECT_TRUE(Near(GridPixel(removed, 4, 4), CellColour(4)));
  EXPECT_TRUE(MatchesGoldenIn("worldmap", "overlay_removed", removed));
}

TEST_F(TerrainSnapshot, TheWindowFollowsThePanAndTheZoomAndABuildingHidesTheTerrainUnderIt) {
  camera_->transform().SetPosition({11, 20, 11});  // over the middle of grid (5, 5)
  StartMapCamera();  // window grid_x and grid_y 2 … 8
  ASSERT_EQ(map.ScreenCenterGridX(), 5);
  ASSERT_EQ(map.ScreenCenterGridY(), 5);
  Picture before = Draw();
  EXPECT_TRUE(ShowsType(before, 5, 5));
  EXPECT_TRUE(ShowsType(before, 2, 8));
  EXPECT_TRUE(Near(GridPixel(before, 1, 5), kBackground));  // just outside the window
  EXPECT_TRUE(MatchesGoldenIn("worldmap", "terrain_before_pan", before));

  // A drag of (-120, -40) pixels at 0.05 world units a pixel: 6 units along world x
  // (grid_y) and 2 along z (grid_x).
  map_camera->SetDragRatio(0.05f);
  map_camera->OnDragStart({120, 120, 0}, {120, 120, 0});
  map_camera->OnDragUpdate({120, 120, 0}, {0, 80, 0});
  map_camera->OnDragStop({0, 80, 0});
  engine::Engine::Instance().Frame();
  ASSERT_EQ(map.ScreenCenterGridX(), 6);
  ASSERT_EQ(map.ScreenCenterGridY(), 8);
  Picture after = Draw();
  EXPECT_TRUE(ShowsType(after, 6, 8));
  EXPECT_TRUE(ShowsType(after, 9, 11));
  EXPECT_TRUE(Near(GridPixel(after, 6, 4), kBackground));  // left behind
  EXPECT_TRUE(MatchesGoldenIn("worldmap", "terrain_after_pan", after));

  // A building of ring 1 on the centre grid: its nine grids' terrain goes, the building shows.
  View* view = ViewMgr::Instance().AddView(0, 0);
  view->AddGridObject(6, 8, tower, 1, 1);
  Picture built = Draw();
  EXPECT_TRUE(Near(GridPixel(built, 5, 7), {26, 26, 26, 255})) << Describe(GridPixel(built, 5, 7));
  EXPECT_TRUE(ShowsType(built, 4, 8));
  EXPECT_TRUE(MatchesGoldenIn("worldmap", "terrain_with_building", built));
  view->RemoveGridObject(6, 8, tower);
  EXPECT_TRUE(ShowsType(Draw(), 5, 7));

  // Fingers widening by 0.08 zoom 8 units down the line of sight through the screen's
  // centre: the same window, seen larger.
  map_camera->SetCamZoomMin(10);
  map_camera->OnPinchStart({120, 120, 0}, 0.1f);
  map_camera->OnPinchUpdate(0.18f);
  map_camera->OnPinchStop();
  engine::Engine::Instance().Frame();
  EXPECT_NEAR(camera_->transform().Position().y, 12, 1e-3);
  EXPECT_EQ(map.ScreenCenterGridX(), 6);
  Picture zoomed = Draw();
  EXPECT_TRUE(ShowsType(zoomed, 6, 8));
  EXPECT_TRUE(ShowsType(zoomed, 4, 10));
  EXPECT_TRUE(MatchesGoldenIn("worldmap", "terrain_after_zoom", zoomed));
}
