// The colour overlay as the camera above the map sees it, drawn by OpenGL ES through EGL on
// the software rasteriser and compared with golden pictures.
#include <cstdlib>

#include <gtest/gtest.h>

#include "client/worldmap/GridColorMgr.h"
#include "client/worldmap/View.h"
#include "client/worldmap/ViewMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Texture.h"
#include "tests/render/support/Golden.h"
#include "tests/worldmap/support/MapFixture.h"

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

class OverlaySnapshot : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    engine::Application::Instance().screen_width = kWidth;
    engine::Application::Instance().screen_height = kHeight;
    std::string error;
    gl = engine::GlRenderer::Create(kWidth, kHeight, &error);
    ASSERT_TRUE(gl) << error;
    auto eye = engine::GameObject::Create("Main Camera");
    eye->SetTag("MainCamera");
    camera = eye->AddComponent<engine::Camera>();
    // Straight down over the middle of view (0, 0): screen right is world x (grid_y), screen
    // up is world z (grid_x).
    eye->transform().SetPosition({10, 20, 10});
    eye->transform().SetEulerAngles({90, 0, 0});

    map.Init(40, 10);
    map.SetShowAll(true);
    const int32_t id = Template("-map/grid_color.prefab");
    auto material = std::make_shared<engine::Material>("Unlit/Texture");
    material->main_texture = Atlas();
    material->cull_back_faces = true;
    templates["-map/grid_color.prefab"]->AddComponent<engine::MeshFilter>();
    templates["-map/grid_color.prefab"]->AddComponent<engine::MeshRenderer>()->material = material;
    GridColorMgr::Instance().Init(id, 100, 4, 4);  // just above the ground
  }

  Picture Draw() {
    engine::RenderFrame frame;
    engine::BuildRenderFrame(camera.get(), kWidth, kHeight, &frame);
    gl->Draw(frame);
    Picture p;
    p.width = kWidth;
    p.height = kHeight;
    gl->ReadPixels(&p.pixels);
    return p;
  }
  // The pixel over the centre of a grid.
  engine::Color32 GridPixel(const Picture& p, int32_t grid_x, int32_t grid_y) const {
    engine::Vector3 s = camera->WorldToScreenPoint({grid_y * 2.0f + 1, 0.01f, grid_x * 2.0f + 1});
    return p.At(static_cast<int>(s.x), kHeight - 1 - static_cast<int>(s.y));
  }

  WorldMapMgr& map = WorldMapMgr::Instance();
  std::unique_ptr<engine::GlRenderer> gl;
  std::shared_ptr<engine::Camera> camera;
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
