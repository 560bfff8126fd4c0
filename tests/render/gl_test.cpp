// Frames drawn by OpenGL ES 3.0 through EGL, headless, compared with golden pictures.
#include "platform/render/GlRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Scene.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Overlay.h"
#include "platform/render/SortingLayer.h"
#include "platform/render/WorldText.h"
#include "tests/render/support/Golden.h"
#include "tests/render/support/PictureTest.h"

namespace engine {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
const Color32 kBackground{48, 77, 120, 255};  // RenderFrame's clear colour

// Puts a camera at z = -10, looking at the origin, in front of each test's scene.
class GlFrames : public PictureTest<> {
 protected:
  GlFrames() : PictureTest(kWidth, kHeight) {}

  void SetUp() override {
    PictureTest::SetUp();
    // A fatal failure in the base SetUp() only returns from that function, so it has to be checked
    // here before the camera is used.
    if (HasFatalFailure()) return;
    AddMainCamera();
    LookFrom({0, 0, -10}, {0, 0, 0});
  }

  // The scene is shared by the whole process; objects left in it would show up in the next test's
  // pictures.
  void TearDown() override { Scene::Instance().DestroyAll(); }

  void LookFrom(Vector3 eye, Vector3 at) {
    camera_->transform().SetPosition(eye);
    camera_->transform().LookAt(at);
  }
};

// colors is either empty or holds one colour for each of the four vertices, in the order bottom
// left, top left, bottom right, top right.
std::shared_ptr<GameObject> QuadObject(const std::string& name, Vector3 pos, float half,
                                       std::shared_ptr<Material> material, std::vector<Color> colors = {}) {
  auto mesh = std::make_shared<Mesh>(name);
  mesh->SetVertices({{-half, -half, 0}, {-half, half, 0}, {half, -half, 0}, {half, half, 0}});
  mesh->SetUv({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
  if (!colors.empty()) mesh->SetColors(colors);
  mesh->SetTriangles({0, 1, 2, 2, 1, 3});  // clockwise seen from -z
  auto go = GameObject::Create(name);
  go->transform().SetPosition(pos);
  go->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
  go->AddComponent<MeshRenderer>()->material = material;
  return go;
}

std::shared_ptr<Texture> Checker() {
  // 2x2: red, green / blue, white (top row first).
  return Texture::Create(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}},
                         "checker");
}

std::shared_ptr<LineRenderer> Line(Vector3 a, Vector3 b, Color c, const std::string& layer) {
  auto line = GameObject::Create("line")->AddComponent<LineRenderer>();
  line->SetPositions(a, b);
  // Equal widths and colours at both ends make a plain band, 0.3 to each side of the segment, so a
  // pixel on the line has one known colour.
  line->start_width = line->end_width = 0.6f;
  line->start_color = line->end_color = c;
  line->SetSortingLayerName(layer);
  return line;
}

// An empty scene must still clear the picture, so the corner pixel has the background colour to
// within 1.
TEST_F(GlFrames, RunsOnOpenGlEs3) {
  EXPECT_FALSE(gl_->RendererName().empty());
  Picture p = Draw();
  EXPECT_TRUE(Near(kBackground, p.At(0, 0), 1)) << Describe(p.At(0, 0));
}

TEST_F(GlFrames, SmallSceneFromTheFrontAndFromBehind) {
  auto textured = std::make_shared<Material>("Unlit/Texture");
  textured->main_texture = Checker();
  // Point filtering keeps the four cells from blending into each other, so a sample inside a cell
  // has that cell's exact colour.
  textured->main_texture->filter_mode = FilterMode::Point;
  QuadObject("textured", {-5, 1.5f, 0}, 1.5f, textured);
  auto culled = std::make_shared<Material>("Unlit/Color");
  culled->cull_back_faces = true;
  QuadObject("culled", {0, 1.5f, 0}, 1.2f, culled,
             {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}});
  auto both = std::make_shared<Material>("Unlit/Color");
  both->color = {1, 0.5f, 0, 1};
  both->cull_back_faces = false;
  QuadObject("two-sided", {4.5f, 1.5f, 0}, 1.2f, both);
  Line({-3, -1, 0}, {3, -1, 0}, {1, 1, 1, 1}, "world_image");
  // Crosses the white line at (0, -1), where the sample below is taken. It ends at y = 0.5, clear
  // of the culled quad's sampled centre at y = 1.5.
  Line({0, -2.5f, 0}, {0, 0.5f, 0}, {0.9f, 0.1f, 0.6f, 1}, "world_text");
  auto label = GameObject::Create("label")->AddComponent<WorldText>();
  label->text = "开始游戏";
  label->character_size = 0.03f;
  label->transform().SetPosition({0, -3.5f, 0});
  OverlayText latin;
  latin.text = "Start 123";
  latin.position = {8, 6};
  latin.font_size = 20;
  Overlay::Instance().AddText(latin);

  Picture front = Draw();
  EXPECT_TRUE(MatchesGolden("scene_front", front));
  // Exact facts next to the picture: the culled quad shows its interpolated colours from the
  // front; the checker's top-left cell is red; the later layer's line is on top.
  EXPECT_FALSE(Near(kBackground, PixelAt(front, {0, 1.5f, 0})));
  // The quad spans x from -6.5 to -3.5 and y from 0 to 3, so this point lies well inside its
  // top-left cell.
  EXPECT_TRUE(Near({255, 0, 0, 255}, PixelAt(front, {-6.2f, 2.8f, 0}))) << Describe(PixelAt(front, {-6.2f, 2.8f, 0}));
  // The line's colour in bytes: 0.9, 0.1 and 0.6 times 255 give 230, 26 and 153 after rounding.
  EXPECT_TRUE(Near({230, 26, 153, 255}, PixelAt(front, {0, -1, 0}))) << Describe(PixelAt(front, {0, -1, 0}));

  // From the other side the same triangles run anticlockwise, so culling removes the middle quad
  // and the background shows, while the two-sided one stays.
  LookFrom({0, 0, 10}, {0, 0, 0});
  Picture back = Draw();
  EXPECT_TRUE(MatchesGolden("scene_back", back));
  EXPECT_TRUE(Near(kBackground, PixelAt(back, {0, 1.5f, 0}))) << "back faces culled";
  EXPECT_TRUE(Near({255, 128, 0, 255}, PixelAt(back, {4.5f, 1.5f, 0})))
      << "a material that keeps back faces shows them: " << Describe(PixelAt(back, {4.5f, 1.5f, 0}));
}

// The lines cross at the origin, so that one pixel tells which was drawn last. Positions and
// colours stay the same throughout; only the sorting changes.
TEST_F(GlFrames, SwappedSortingGivesTheSwappedPicture) {
  auto white = Line({-3, 0, 0}, {3, 0, 0}, {1, 1, 1, 1}, "world_image");
  auto red = Line({0, -3, 0}, {0, 3, 0}, {1, 0, 0, 1}, "world_text");
  Picture red_on_top = Draw();
  EXPECT_TRUE(Near({255, 0, 0, 255}, PixelAt(red_on_top, {0, 0, 0})));
  EXPECT_TRUE(MatchesGolden("lines_red_on_top", red_on_top));

  white->SetSortingLayerName("world_text");
  red->SetSortingLayerName("world_image");
  Picture white_on_top = Draw();
  EXPECT_TRUE(Near({255, 255, 255, 255}, PixelAt(white_on_top, {0, 0, 0})));
  EXPECT_TRUE(MatchesGolden("lines_white_on_top", white_on_top));

  // The same layer: the sorting order decides.
  white->SetSortingLayerName("world_image");
  // Both lines are now in world_image. White's order is left alone, so red goes above it with 3
  // and below it with -3.
  red->sorting_order = 3;
  Picture by_order = Draw();
  EXPECT_TRUE(Near({255, 0, 0, 255}, PixelAt(by_order, {0, 0, 0}))) << Describe(PixelAt(by_order, {0, 0, 0}));
  red->sorting_order = -3;
  by_order = Draw();
  EXPECT_TRUE(Near({255, 255, 255, 255}, PixelAt(by_order, {0, 0, 0})));
}

TEST_F(GlFrames, BadTextureShowsThePlaceholderAndBadMeshDrawsNothing) {
  // Capturing starts before the texture is loaded, because that load already writes one of the two
  // messages checked below.
  testing::internal::CaptureStderr();
  auto m = std::make_shared<Material>("Unlit/Texture");
  m->main_texture = Texture::LoadFile("/no/such/file.png");
  QuadObject("placeholder", {0, 0, 0}, 3, m);
  // This quad is larger than the placeholder and nearer to the camera. If it were drawn it would
  // cover the checker, and the pixel counts below would fail.
  auto bad = QuadObject("bad mesh", {0, 0, -1}, 4, std::make_shared<Material>());
  auto mesh = bad->GetComponent<MeshFilter>()->SharedMesh();
  // The four vertices have indices 0 to 3, so 9 is refused and the mesh keeps its earlier
  // triangles.
  EXPECT_FALSE(mesh->SetTriangles({0, 1, 9}));
  mesh->SetVertices({{0, 0, 0}});  // its triangles now name vertices that are gone
  Picture p = Draw();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, log.find("GE_EXC [Texture] cannot load \"/no/such/file.png\""));
  EXPECT_NE(std::string::npos, log.find("GE_EXC [Mesh] \"bad mesh\": not drawn"));
  // The checker of the placeholder: magenta and black, plain to see.
  int magenta = 0, black = 0;
  for (const Color32& c : p.pixels) {
    magenta += Near(c, {255, 0, 255, 255}, 8);
    black += Near(c, {0, 0, 0, 255}, 8);
  }
  // The picture has 57600 pixels. A low bound shows that both colours are there without fixing the
  // size of the checker's cells.
  EXPECT_GT(magenta, 1000);
  EXPECT_GT(black, 1000);
}

TEST_F(GlFrames, TextAddedInALaterFrameReachesTheUploadedAtlas) {
  auto text = [](const std::string& s, float y) {
    OverlayText t;
    t.text = s;
    t.position = {10, y};
    t.font_size = 40;
    Overlay::Instance().AddText(t);
  };
  // Counts bright pixels in rows y0 to y1 - 1 of the left 200 columns. The background, with red 48
  // and green 77, does not count.
  auto lit = [](const Picture& p, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 200; ++x) n += p.At(x, y).r > 200 && p.At(x, y).g > 200;
    return n;
  };
  text("Hi", 10);
  Picture first = Draw();
  EXPECT_GT(lit(first, 10, 60), 50);
  // The lower band has to be dark now, so that light found there later can only come from the
  // second text.
  EXPECT_EQ(0, lit(first, 80, 130));
  // New glyphs: the atlas changes after its first upload and only those rows go up again.
  text("开始", 80);
  Picture second = Draw();
  // "Hi" was not added again: overlay items stay through Draw(), so both texts are expected in the
  // second picture.
  EXPECT_GT(lit(second, 10, 60), 50);
  EXPECT_GT(lit(second, 80, 130), 100);
}

TEST_F(GlFrames, OverlayDrawsOnTopInSubmissionOrderWithinItsClip) {
  // Large enough to fill the view, which gives the half-transparent quad a known white ground.
  QuadObject("behind", {0, 0, 0}, 20, std::make_shared<Material>());
  OverlayQuad a;
  a.rect = {10, 10, 100, 100};
  a.color = {0, 1, 0, 1};
  // The first quad covers 10 to 110 on both axes, the second 60 to 160, with the clip cutting it
  // at x = 120. The samples below hit the first alone, the overlap, the second alone, and the part
  // clipped away.
  OverlayQuad b = a;
  b.rect = {60, 60, 100, 100};
  b.color = {0, 0, 1, 0.5f};
  b.clipped = true;
  b.clip = {0, 0, 120, 200};
  Overlay::Instance().AddQuad(a);
  Overlay::Instance().AddQuad(b);
  Picture p = Draw();
  EXPECT_TRUE(Near({0, 255, 0, 255}, p.At(20, 20)));
  // Half blue over full green leaves 0.5 of each, 127.5, which rounds to 128.
  EXPECT_TRUE(Near({0, 128, 128, 255}, p.At(80, 80))) << Describe(p.At(80, 80));   // blended over green
  EXPECT_TRUE(Near({128, 128, 255, 255}, p.At(115, 150))) << Describe(p.At(115, 150));  // over white
  EXPECT_TRUE(Near({255, 255, 255, 255}, p.At(130, 150))) << "clipped away: " << Describe(p.At(130, 150));
}

}  // namespace
}  // namespace engine
