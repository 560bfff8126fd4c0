// What the UI draws: the boot panel and a sample screen drawn through the render model's
// overlay by OpenGL ES (software rasteriser), compared with golden pictures; exact facts from
// the overlay's items.
#include "platform/ui/UIDraw.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/UIPanel.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Overlay.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/SortingLayer.h"
#include "platform/render/TextLayout.h"
#include "platform/ui/GList.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPackage.h"
#include "tests/render/support/Golden.h"
#include "tests/render/support/PictureTest.h"

namespace {

constexpr int kWidth = 1334, kHeight = 750;

// The UI overlay alone, drawn on a screen of the test's size.
class UIDrawTest : public PictureTest<> {
 protected:
  UIDrawTest() : PictureTest(kWidth, kHeight) {}

  void SetUp() override {
    PictureTest::SetUp();
    ui::GRoot::inst().ApplyScreenSize();
  }

  Picture Draw() {
    engine::Overlay::Instance().Clear();
    ui::DrawUI(ui::GRoot::inst());
    return PictureTest::Draw();
  }
};

TEST_F(UIDrawTest, BootPanel) {
  auto pkg = ui::UIPackage::AddPackage(std::string(GC_BINARY_DIR) + "/resources/UI/language_com.bytes");
  ASSERT_TRUE(pkg);
  auto panel = std::dynamic_pointer_cast<ui::GComponent>(ui::UIPackage::CreateObject("language_com", "select_language"));
  ASSERT_TRUE(panel);
  panel->MakeFullScreen();
  ui::GRoot::inst().AddChild(panel);
  std::static_pointer_cast<ui::GTextField>(panel->GetChild("debug_text"))
      ->SetText("device-0001\nCSharp Version: 36\nRelease Number: 3\n打包时间: 2018");
  std::static_pointer_cast<ui::GTextField>(panel->GetChild("net_text"))->SetText("Network error");
  Picture p = Draw();
  // Background, then the texts; the debug button's hit area is clear.
  const auto& items = engine::Overlay::Instance().Items();
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[0].kind, engine::Overlay::Item::kQuad);
  EXPECT_EQ(items[0].quad.rect.width, kWidth);
  EXPECT_TRUE(MatchesGolden("ui_boot_panel", p));
}

TEST_F(UIDrawTest, SampleScreen) {
  ASSERT_TRUE(ui::UIPackage::AddPackage(std::string(GC_BINARY_DIR) + "/tests/ui/sample.bytes"));
  auto window = std::dynamic_pointer_cast<ui::GComponent>(ui::UIPackage::CreateObject("sample", "window"));
  ASSERT_TRUE(window);
  window->SetXY(100, 100);
  ui::GRoot::inst().AddChild(window);
  auto list = std::static_pointer_cast<ui::GList>(window->GetChild("list"));
  for (int k = 0; k < list->numChildren(); ++k)
    std::static_pointer_cast<ui::GButton>(list->GetChildAt(k))->SetTitle("Order " + std::to_string(k + 1));
  list->SetSelectedIndex(1);
  window->GetChild("crest")->alpha = 0.5f;
  Picture p = Draw();
  // The list clips its rows: nothing of the rows below its bottom edge is drawn outside it.
  for (const auto& item : engine::Overlay::Instance().Items())
    if (item.kind == engine::Overlay::Item::kQuad && item.quad.clipped) {
      EXPECT_GE(item.quad.clip.y, 160);
      EXPECT_LE(item.quad.clip.y + item.quad.clip.height, 560);
    }
  EXPECT_TRUE(MatchesGolden("ui_sample_screen", p));
}

TEST_F(UIDrawTest, TurnedObjectsAndEllipsesAreDrawnAsHitTestingSeesThem) {
  ASSERT_TRUE(ui::UIPackage::AddPackage(std::string(GC_BINARY_DIR) + "/tests/ui/sample.bytes"));
  std::vector<ui::UIPackage::Item> items = {{ui::UIPackage::ItemType::Component, "shapes", R"({
    "width": 1334, "height": 750, "children": [
      {"type": "graph", "name": "bar", "x": 100, "y": 100, "width": 300, "height": 60,
       "pivot": [0.5, 0.5], "rotation": 30, "fill": "#ff0000"},
      {"type": "graph", "name": "disc", "shape": "ellipse", "x": 500, "y": 80, "width": 240,
       "height": 120, "fill": "#00ff00"},
      {"type": "graph", "name": "egg", "shape": "ellipse", "x": 850, "y": 100, "width": 260,
       "height": 110, "pivot": [0.5, 0.5], "rotation": -45, "fill": "#ffff00"},
      {"type": "image", "name": "arrow", "url": "ui://sample/arrow", "x": 150, "y": 420,
       "pivot": [0.5, 0.5], "scale": [4, 4], "rotation": 45},
      {"type": "image", "name": "mirrored", "url": "ui://sample/arrow", "x": 1000, "y": 450,
       "pivot": [0.5, 0.5], "scale": [-4, 4]},
      {"type": "text", "name": "turned", "x": 450, "y": 380, "width": 300, "height": 40,
       "pivot": [0, 0], "rotation": 90, "text": "Turned text", "fontSize": 32, "color": "#ffffff"}
    ]})", 0, 0}};
  ASSERT_TRUE(ui::UIPackage::AddPackageFromBytes(ui::UIPackage::Encode("shapes", items), "shapes"));
  auto screen = std::dynamic_pointer_cast<ui::GComponent>(ui::UIPackage::CreateObject("shapes", "shapes"));
  ASSERT_TRUE(screen);
  ui::GRoot::inst().AddChild(screen);
  Picture p = Draw();

  // Where a shape is drawn, a touch finds it, and nowhere else in the box around it.
  struct Shape {
    const char* name;
    engine::Color32 fill;
  };
  for (const Shape& shape : {Shape{"bar", {255, 0, 0, 255}}, Shape{"disc", {0, 255, 0, 255}},
                             Shape{"egg", {255, 255, 0, 255}}}) {
    auto obj = screen->GetChild(shape.name);
    glm::vec2 lo, hi;
    obj->BoundsInParent(&lo, &hi);
    int inside = 0, outside = 0, disagree = 0;
    for (int y = static_cast<int>(lo.y); y < static_cast<int>(hi.y); y += 2)
      for (int x = static_cast<int>(lo.x); x < static_cast<int>(hi.x); x += 2) {
        bool hit = ui::GRoot::inst().HitTestAt({x + 0.5f, y + 0.5f}) == obj.get();
        bool drawn = Near(p.At(x, y), shape.fill);
        (hit ? inside : outside)++;
        if (hit != drawn) ++disagree;
      }
    // Upright bounds would be all inside; the curve and the turn leave corners outside.
    EXPECT_GT(outside, (inside + outside) / 8) << shape.name;
    // Only pixels on the edge may go either way.
    EXPECT_LT(disagree, (inside + outside) / 50) << shape.name << ": " << disagree << " of " << inside + outside;
  }
  // Turned items go to the screen through their transform, in their own pixels.
  int transformed = 0;
  for (const auto& item : engine::Overlay::Instance().Items())
    if (item.kind == engine::Overlay::Item::kQuad ? item.quad.transformed : item.text.transformed)
      ++transformed;
  EXPECT_EQ(transformed, 5);  // bar, egg, the two arrows, the text; the upright disc is not
  EXPECT_TRUE(MatchesGolden("ui_turned_shapes", p));
}

TEST_F(UIDrawTest, TextFieldsDrawInTheFontTheyName) {
  ASSERT_TRUE(engine::TextLayout::Instance().AddNamedFont(
      "mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  auto screen = std::make_shared<ui::GComponent>();
  screen->SetSize(400, 100);
  ui::GRoot::inst().AddChild(screen);
  for (const char* font : {"mono", "nosuch"}) {
    auto t = std::make_shared<ui::GTextField>();
    t->SetSize(300, 40);
    t->font = font;
    t->align = 2;  // right: where the text starts shows the width it was measured at
    t->SetText("iiii");
    screen->AddChild(t);
  }
  Draw();
  std::vector<engine::OverlayText> texts;
  for (const auto& item : engine::Overlay::Instance().Items())
    if (item.kind == engine::Overlay::Item::kText) texts.push_back(item.text);
  screen->Dispose();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].font, "mono");
  EXPECT_FLOAT_EQ(texts[0].position.x,
                  300 - engine::TextLayout::Instance().Measure("iiii", 20, "mono").x);
  // An unknown name draws in the render model's own fonts.
  EXPECT_FLOAT_EQ(texts[1].position.x, 300 - engine::TextLayout::Instance().Measure("iiii", 20).x);
  EXPECT_LT(texts[0].position.x, texts[1].position.x - 10);
}

TEST_F(UIDrawTest, PanelInTheSceneIsDrawnWhereTheCameraSeesIt) {
  std::vector<ui::UIPackage::Item> items = {
      {ui::UIPackage::ItemType::Component, "hud",
       R"({"width": 200, "height": 50, "children": [{"type": "graph", "width": 200, "height": 50,
            "fill": "#ff0000"}]})", 0, 0}};
  ASSERT_TRUE(ui::UIPackage::AddPackageFromBytes(ui::UIPackage::Encode("scene", items), "scene"));
  AddMainCamera();
  auto holder = engine::GameObject::Create("Flag");
  holder->transform().SetPosition({0, 0, 10});
  auto panel = holder->AddComponent<ui::UIPanel>();
  panel->packageName = "scene";
  panel->componentName = "hud";
  panel->CreateUI();
  ASSERT_TRUE(panel->ui());
  engine::Overlay::Instance().Clear();
  ui::DrawUI(ui::GRoot::inst());
  const auto& drawn = engine::Overlay::Instance().Items();
  ASSERT_EQ(drawn.size(), 1u);
  // Straight ahead of the camera: the middle of the screen.
  EXPECT_NEAR(drawn[0].quad.rect.x, kWidth / 2.0f, 1);
  EXPECT_NEAR(drawn[0].quad.rect.y, kHeight / 2.0f, 1);
  EXPECT_EQ(drawn[0].quad.rect.width, 200);
  // Behind the camera it is not drawn.
  holder->transform().SetPosition({0, 0, -10});
  engine::Overlay::Instance().Clear();
  ui::DrawUI(ui::GRoot::inst());
  EXPECT_TRUE(engine::Overlay::Instance().Items().empty());
}

}  // namespace

namespace {

// Objects built with sorting layers of their own are drawn layer by layer across panels, so
// every panel's text lies above every panel's shapes; without, each panel is drawn whole.
TEST_F(UIDrawTest, PanelObjectsOnTheirOwnLayersAreDrawnLayerByLayer) {
  std::vector<ui::UIPackage::Item> items = {
      {ui::UIPackage::ItemType::Component, "tag",
       R"({"width": 80, "height": 20, "children": [
            {"type": "graph", "name": "back", "width": 80, "height": 20, "fill": "#ff0000"},
            {"type": "text", "name": "label", "width": 80, "height": 20, "text": "A"}]})", 0, 0}};
  ASSERT_TRUE(ui::UIPackage::AddPackageFromBytes(ui::UIPackage::Encode("tags", items), "tags"));
  auto cam = engine::GameObject::Create("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<engine::Camera>();
  auto order = [&](int image_layer, int text_layer) {
    ui::UIConfig::image_sorting_layer_id = image_layer;
    ui::UIConfig::text_field_sorting_layer_id = text_layer;
    std::vector<std::shared_ptr<engine::GameObject>> holders;
    for (int i = 0; i < 2; ++i) {
      holders.push_back(engine::GameObject::Create("Tag"));
      holders.back()->transform().SetPosition({i * 1.0f, 0, 10});
      auto panel = holders.back()->AddComponent<ui::UIPanel>();
      panel->packageName = "tags";
      panel->componentName = "tag";
      panel->sortingOrder = i;
      panel->CreateUI();
    }
    ui::UIConfig::image_sorting_layer_id = ui::UIConfig::text_field_sorting_layer_id = 0;
    engine::Overlay::Instance().Clear();
    ui::DrawUI(ui::GRoot::inst());
    std::string kinds;
    for (const auto& item : engine::Overlay::Instance().Items())
      kinds += item.kind == engine::Overlay::Item::kQuad ? 'Q' : 'T';
    for (auto& h : holders) engine::Destroy(h.get());
    engine::Engine::Instance().Frame();
    return kinds;
  };
  EXPECT_EQ(order(0, 0), "QTQT");
  EXPECT_EQ(order(engine::SortingLayer::NameToID("world_image"), engine::SortingLayer::NameToID("world_text")),
            "QQTT");
  // Text alone on a layer of its own still lies above every panel's shapes.
  EXPECT_EQ(order(0, engine::SortingLayer::NameToID("world_text")), "QQTT");
}

}  // namespace

namespace {

// Over the box around obj (in root design pixels, which are screen pixels here), how many
// sampled pixels a touch finds obj at and how many of them disagree with whether fill shows.
struct Agreement {
  int hits = 0, samples = 0, disagree = 0;
};
Agreement HitsWhereDrawn(const Picture& p, const ui::GObject& obj, glm::vec2 lo, glm::vec2 hi,
                         engine::Color32 fill) {
  Agreement a;
  for (int y = static_cast<int>(lo.y); y < static_cast<int>(hi.y); y += 2)
    for (int x = static_cast<int>(lo.x); x < static_cast<int>(hi.x); x += 2) {
      bool hit = ui::GRoot::inst().HitTestAt({x + 0.5f, y + 0.5f}) == &obj;
      bool drawn = Near(p.At(x, y), fill);
      a.hits += hit;
      ++a.samples;
      a.disagree += hit != drawn;
    }
  return a;
}

std::shared_ptr<ui::GComponent> BuildScreen(const std::string& name, const char* description) {
  std::vector<ui::UIPackage::Item> items = {{ui::UIPackage::ItemType::Component, name, description, 0, 0}};
  if (!ui::UIPackage::AddPackageFromBytes(ui::UIPackage::Encode(name, items), name)) return nullptr;
  return std::dynamic_pointer_cast<ui::GComponent>(ui::UIPackage::CreateObject(name, name));
}

// Outlines lie inside the graph's edge, over its fill, turned with it; a turned clipping
// component cuts its content along its own turned edges, where hit testing cuts.
TEST_F(UIDrawTest, OutlinesAndTurnedClippingFollowTheShapes) {
  auto screen = BuildScreen("outlines", R"({
    "width": 1334, "height": 750, "children": [
      {"type": "graph", "name": "box", "x": 60, "y": 60, "width": 200, "height": 120,
       "fill": "#0000ff", "line": "#ffffff", "lineSize": 10},
      {"type": "graph", "name": "ring", "shape": "ellipse", "x": 320, "y": 60, "width": 240,
       "height": 140, "fill": "#00ff00", "line": "#ff00ff", "lineSize": 12},
      {"type": "graph", "name": "turned", "x": 760, "y": 140, "width": 260, "height": 100,
       "pivot": [0.5, 0.5], "rotation": 30, "fill": "#ff0000", "line": "#ffff00", "lineSize": 8},
      {"type": "graph", "name": "thick", "x": 1100, "y": 60, "width": 80, "height": 60,
       "fill": "#ff0000", "line": "#00ffff", "lineSize": 50},
      {"type": "component", "name": "window", "x": 300, "y": 360, "width": 300, "height": 200,
       "pivot": [0.5, 0.5], "rotation": 25, "clipping": true, "children": [
         {"type": "graph", "name": "inside", "x": -200, "y": -200, "width": 700, "height": 600,
          "fill": "#ff8000"}]}
    ]})");
  ASSERT_TRUE(screen);
  ui::GRoot::inst().AddChild(screen);
  Picture p = Draw();
  const engine::Color32 white{255, 255, 255, 255}, blue{0, 0, 255, 255}, magenta{255, 0, 255, 255},
      green{0, 255, 0, 255}, cyan{0, 255, 255, 255};
  // The box: 10 pixels of line inside each edge, the fill within, nothing outside.
  EXPECT_TRUE(Near(p.At(62, 120), white)) << Describe(p.At(62, 120));
  EXPECT_TRUE(Near(p.At(160, 177), white)) << Describe(p.At(160, 177));
  EXPECT_TRUE(Near(p.At(72, 120), blue)) << Describe(p.At(72, 120));
  EXPECT_FALSE(Near(p.At(58, 120), white)) << Describe(p.At(58, 120));
  // The ellipse: the band along its curve (left end at x 320, top at y 60), the fill inside.
  EXPECT_TRUE(Near(p.At(325, 130), magenta)) << Describe(p.At(325, 130));
  EXPECT_TRUE(Near(p.At(440, 64), magenta)) << Describe(p.At(440, 64));
  EXPECT_TRUE(Near(p.At(340, 130), green)) << Describe(p.At(340, 130));
  EXPECT_TRUE(Near(p.At(440, 130), green)) << Describe(p.At(440, 130));
  // A line wider than half the shape covers it all.
  EXPECT_TRUE(Near(p.At(1140, 90), cyan)) << Describe(p.At(1140, 90));
  // The turned outline follows the turn: the middle of its top edge is line, the corner of the
  // box around it is not drawn.
  auto turned = screen->GetChild("turned");
  glm::vec2 top = turned->LocalToGlobal({130, 3});
  EXPECT_TRUE(Near(p.At(static_cast<int>(top.x), static_cast<int>(top.y)), {255, 255, 0, 255}))
      << Describe(p.At(static_cast<int>(top.x), static_cast<int>(top.y)));
  glm::vec2 lo, hi;
  turned->BoundsInParent(&lo, &hi);
  EXPECT_FALSE(Near(p.At(static_cast<int>(lo.x) + 2, static_cast<int>(lo.y) + 2), {255, 0, 0, 255}));

  // The turned window: what shows of its oversized content is what touches find.
  auto window = std::static_pointer_cast<ui::GComponent>(screen->GetChild("window"));
  auto inside = window->GetChild("inside");
  window->BoundsInParent(&lo, &hi);
  Agreement a = HitsWhereDrawn(p, *inside, lo, hi, {255, 128, 0, 255});
  // The corners of the upright box lie outside the turned window.
  EXPECT_LT(a.hits, a.samples * 7 / 8);
  EXPECT_GT(a.hits, a.samples / 2);
  EXPECT_LT(a.disagree, a.samples / 50) << a.disagree << " of " << a.samples;
  EXPECT_TRUE(MatchesGolden("ui_outlines_turned_clip", p));
  screen->Dispose();
}

// A loader's content is placed by its own x, y and rotation inside the loader, and touches
// find its objects where they are drawn.
TEST_F(UIDrawTest, LoadedComponentKeepsItsOwnPlaceForDrawingAndTouches) {
  std::vector<ui::UIPackage::Item> items = {
      {ui::UIPackage::ItemType::Component, "card",
       R"({"width": 200, "height": 100, "children": [
            {"type": "graph", "name": "face", "width": 200, "height": 100, "fill": "#00ff00"}]})", 0, 0},
      {ui::UIPackage::ItemType::Component, "table",
       R"({"width": 1334, "height": 750, "children": [
            {"type": "loader", "name": "slot", "x": 400, "y": 300, "width": 200, "height": 100,
             "url": "ui://loaded/card"}]})", 0, 0}};
  ASSERT_TRUE(ui::UIPackage::AddPackageFromBytes(ui::UIPackage::Encode("loaded", items), "loaded"));
  auto screen = std::dynamic_pointer_cast<ui::GComponent>(ui::UIPackage::CreateObject("loaded", "table"));
  ASSERT_TRUE(screen);
  auto slot = std::static_pointer_cast<ui::GLoader>(screen->GetChild("slot"));
  ASSERT_TRUE(slot->component());
  slot->component()->SetXY(60, 20);
  slot->component()->SetPivot(0.5f, 0.5f);
  slot->component()->SetRotation(40);
  ui::GRoot::inst().AddChild(screen);
  Picture p = Draw();
  auto face = slot->component()->GetChild("face");
  // The card turned about its middle, 60 right and 20 down of the loader's.
  Agreement a = HitsWhereDrawn(p, *face, {380, 240}, {720, 480}, {0, 255, 0, 255});
  EXPECT_GT(a.hits, 2000);
  EXPECT_LT(a.disagree, a.samples / 100) << a.disagree << " of " << a.samples;
  EXPECT_TRUE(Near(p.At(560, 370), {0, 255, 0, 255})) << Describe(p.At(560, 370));  // its middle
  EXPECT_FALSE(Near(p.At(402, 302), {0, 255, 0, 255}));  // the loader's own corner stays clear
  screen->Dispose();
}

// Ink extent of what differs from the background, as an upright box.
struct Ink {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};
Ink InkOf(const Picture& p, engine::Color32 background) {
  Ink ink;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (!Near(p.At(x, y), background, 60))
        ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y), ink.x1 = std::max(ink.x1, x),
        ink.y1 = std::max(ink.y1, y);
  return ink;
}

// Text grows with its own and its parents' scale, upright or turned, as its bounds do.
TEST_F(UIDrawTest, TextFollowsItsScaleUprightAndTurned) {
  const engine::Color32 background = DrawPicture(*gl_, nullptr, kWidth, kHeight).At(0, 0);
  auto ink = [&](float scale, float rotation, float parent_scale) {
    auto holder = std::make_shared<ui::GComponent>();
    holder->SetSize(1334, 750);
    holder->SetScale(parent_scale, parent_scale);
    auto t = std::make_shared<ui::GTextField>();
    t->SetSize(300, 40);
    t->SetXY(200, 200);
    t->SetScale(scale, scale);
    t->SetRotation(rotation);
    t->fontSize = 30;
    t->SetText("HHHH");
    holder->AddChild(t);
    ui::GRoot::inst().AddChild(holder);
    Ink i = InkOf(Draw(), background);
    holder->Dispose();
    return i;
  };
  const Ink plain = ink(1, 0, 1), scaled = ink(2, 0, 1), by_parent = ink(1, 0, 2), turned = ink(2, 90, 1);
  ASSERT_GT(plain.width(), 20);
  EXPECT_NEAR(scaled.width(), 2 * plain.width(), 4);
  EXPECT_NEAR(scaled.height(), 2 * plain.height(), 4);
  EXPECT_NEAR(by_parent.height(), scaled.height(), 2);
  // A quarter turn swaps the extents and keeps the size.
  EXPECT_NEAR(turned.height(), scaled.width(), 4);
  EXPECT_NEAR(turned.width(), scaled.height(), 4);
}

}  // namespace
