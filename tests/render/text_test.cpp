// Text shaping and glyphs with the system's fonts: Latin from DejaVu, Chinese from the CJK font.
#include <gtest/gtest.h>

#include "platform/engine/Camera.h"
#include "platform/engine/Debug.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/TextLayout.h"
#include "platform/render/WorldText.h"
#include "platform/engine/Scene.h"

namespace engine {
namespace {

TEST(TextLayout, ShapesLatinAndChineseWithGlyphsInTheAtlas) {
  auto& layout = TextLayout::Instance();
  ASSERT_GE(layout.FontFiles().size(), 2u) << "DejaVu and a CJK font are installed";
  TextRun latin = layout.Layout("Start", 24);
  TextRun chinese = layout.Layout("开始游戏", 24);
  EXPECT_EQ(5u, latin.glyphs.size());
  EXPECT_EQ(4u, chinese.glyphs.size()) << "the CJK font draws what DejaVu lacks";
  // Chinese characters are about one em wide each.
  EXPECT_NEAR(4 * 24, chinese.width, 10);
  EXPECT_GT(latin.width, 40);
  EXPECT_LT(latin.width, 80);
  for (const PlacedGlyph& g : chinese.glyphs) {
    EXPECT_GT(g.width, 10);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.y + g.height, chinese.height + 1);
    EXPECT_LT(g.uv_min.y, g.uv_max.y);
  }
  // The atlas holds the pictures: some pixel under the first glyph is covered.
  const PlacedGlyph& g = chinese.glyphs[0];
  int x0 = int(g.uv_min.x * 2048), y0 = int((1 - g.uv_max.y) * 2048);
  int covered = 0;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) covered += chinese.atlas->GetPixel(x0 + x, y0 + y).a > 128;
  EXPECT_GT(covered, 20);
}

TEST(TextLayout, LinesMeasureAndBadUtf8) {
  auto& layout = TextLayout::Instance();
  Vector2 one = layout.Measure("ab", 20);
  Vector2 two = layout.Measure("ab\nabcd", 20);
  EXPECT_FLOAT_EQ(2 * one.y, two.y);
  EXPECT_GT(two.x, one.x);
  TextRun bad = layout.Layout(std::string("a\xff\xc3"), 20);
  EXPECT_EQ(1, bad.lines);
  EXPECT_GE(bad.glyphs.size(), 1u);
  EXPECT_EQ(Vector2(0, layout.Measure("", 20).y), layout.Measure("", 20));
}

TEST(TextLayout, NamedFontsComeFirstAndFallBackToTheList) {
  auto& layout = TextLayout::Instance();
  ASSERT_TRUE(layout.AddNamedFont("mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  EXPECT_TRUE(layout.HasFont("mono"));
  // Monospaced, "iiii" is as wide as "MMMM"; in the proportional fallback it is far narrower.
  EXPECT_FLOAT_EQ(layout.Measure("iiii", 20, "mono").x, layout.Measure("MMMM", 20, "mono").x);
  EXPECT_LT(layout.Measure("iiii", 20).x, layout.Measure("MMMM", 20).x / 2);
  // An unknown name is the fallback list; characters the named font lacks come from it too.
  EXPECT_EQ(layout.Measure("iiii", 20, "nosuch"), layout.Measure("iiii", 20));
  EXPECT_EQ(4u, layout.Layout("开始游戏", 24, "mono").glyphs.size());
  EXPECT_NEAR(4 * 24, layout.Measure("开始游戏", 24, "mono").x, 10);
  // A file that cannot be opened is refused and leaves the name unknown.
  EXPECT_FALSE(layout.AddNamedFont("broken", "/nonexistent/font.ttf"));
  EXPECT_FALSE(layout.HasFont("broken"));
}

TEST(WorldText, AnchoredQuadsInTheObjectPlane) {
  auto cam_go = GameObject::Create("cam");
  cam_go->SetTag("MainCamera");
  cam_go->transform().SetPosition({0, 0, -10});
  auto cam = cam_go->AddComponent<Camera>();
  auto text = GameObject::Create("label")->AddComponent<WorldText>();
  text->text = "AB";
  text->character_size = 0.1f;
  text->anchor = TextAnchor::MiddleCenter;
  RenderFrame frame;
  BuildRenderFrame(cam.get(), 64, 64, &frame);
  ASSERT_EQ(1u, frame.batches.size());
  EXPECT_EQ(8u, frame.vertices.size());
  EXPECT_TRUE(frame.batches[0].blend);
  float lo = 1e9f, hi = -1e9f;
  for (const DrawVertex& v : frame.vertices) {
    EXPECT_FLOAT_EQ(0, v.position.z);
    lo = std::min(lo, v.position.x);
    hi = std::max(hi, v.position.x);
  }
  EXPECT_NEAR(0, lo + hi, 0.5f) << "centred on the object";
  text->text = "";
  BuildRenderFrame(cam.get(), 64, 64, &frame);
  EXPECT_TRUE(frame.batches.empty());
}

}  // namespace
}  // namespace engine
