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
