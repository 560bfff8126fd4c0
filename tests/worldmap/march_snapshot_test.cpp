// A march as the camera above the map sees it: the passed and remaining line parts, the troop
// with its panel (countdown, progress, a bubble), the destination marker and, just before
// arrival, the battle marker. Drawn by OpenGL ES through EGL on the software rasteriser at three
// moments and compared with golden pictures.
#include <cstdlib>

#include <gtest/gtest.h>

#include "client/core/GCTime.h"
#include "client/worldmap/ArmyLine.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Overlay.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/UIDraw.h"
#include "tests/render/support/Golden.h"
#include "tests/worldmap/support/Squares.h"
#include "tests/worldmap/support/MarchFixture.h"

namespace {

constexpr int kWidth = 480, kHeight = 320;

void StyleLine(engine::GameObject& go, engine::Color colour) {
  auto line = go.GetComponent<engine::LineRenderer>();
  line->start_width = line->end_width = 0.25f;
  line->start_color = line->end_color = colour;
}

class MarchSnapshot : public MarchTest {
 protected:
  void SetUp() override {
    MarchTest::SetUp();
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    engine::Application::Instance().screen_width = kWidth;
    engine::Application::Instance().screen_height = kHeight;
    ui::GRoot::inst().SetContentScaleFactor(kWidth, kHeight);
    ui::GRoot::inst().ApplyScreenSize();
    std::string error;
    gl = engine::GlRenderer::Create(kWidth, kHeight, &error);
    ASSERT_TRUE(gl) << error;
    auto eye = engine::GameObject::Create("Main Camera");
    eye->SetTag("MainCamera");
    camera = eye->AddComponent<engine::Camera>();
    // Straight down over the march: screen right is world x (grid_y), screen up world z (grid_x).
    eye->transform().SetPosition({5, 12, 4});
    eye->transform().SetEulerAngles({90, 0, 0});

    StyleLine(*templates["-army/line_0.prefab"], {0.9f, 0.25f, 0.2f, 1});
    StyleLine(*templates["-army/line_0.prefab"]->transform().GetChild(0)->game_object(), {0.6f, 0.6f, 0.6f, 1});
    AddSquare(*templates["-army/troop_1.prefab"], 0.8f, {0.2f, 0.4f, 0.9f, 1});
    // The ring is placed on the troop: its square hangs just below, so the troop shows above it.
    auto ring = engine::GameObject::CreateTemplate("ring");
    ring->transform().SetParent(&templates["-army/ring_0.prefab"]->transform());
    ring->transform().SetLocalPosition({0, -0.05f, 0});
    AddSquare(*ring, 1.4f, {1, 1, 1, 1});
    AddSquare(*templates["-army/destination.prefab"], 2.0f, {0.9f, 0.8f, 0.2f, 1});
    AddSquare(*templates["-army/battle.prefab"], 1.6f, {0.8f, 0.1f, 0.1f, 1});
    mgr.UIOffset = {-3, 0, 3.6f};  // the panel's top-left corner: centred above the troop
  }

  Picture Draw() {
    engine::Overlay::Instance().Clear();
    ui::DrawUI(ui::GRoot::inst());
    return DrawPicture(*gl, camera.get(), kWidth, kHeight);
  }
  engine::Color32 PixelAt(const Picture& p, const engine::Vector3& world) const {
    engine::Vector3 s = camera->WorldToScreenPoint(world);
    return p.At(static_cast<int>(s.x), kHeight - 1 - static_cast<int>(s.y));
  }

  std::unique_ptr<engine::GlRenderer> gl;
  std::shared_ptr<engine::Camera> camera;
};

TEST_F(MarchSnapshot, AMarchFromStartToArrival) {
  GCTime::Instance().SetServerUnixTime(1010);
  auto line = March(1, 0, 0, 3, 4, 1000, 1100);
  line->is_self_battle_army_line = true;
  line->AppendDuiBai("Onward!", 30);
  line->Reset();
  RunUntil(1011);  // the bubble shows from the first new second

  const engine::Color32 troop{51, 102, 230, 255}, remaining{230, 64, 51, 255}, passed{153, 153, 153, 255};
  Picture start = Draw();
  EXPECT_TRUE(Near(PixelAt(start, line->go_troop->transform().Position()), troop))
      << Describe(PixelAt(start, line->go_troop->transform().Position()));
  EXPECT_TRUE(Near(PixelAt(start, {7, 0, 5.5f}), remaining)) << Describe(PixelAt(start, {7, 0, 5.5f}));
  EXPECT_TRUE(MatchesGoldenIn("worldmap", "march_start", start));

  RunUntil(1050);
  Picture middle = Draw();
  EXPECT_TRUE(Near(PixelAt(middle, {3, 0, 2.5f}), passed)) << Describe(PixelAt(middle, {3, 0, 2.5f}));
  EXPECT_TRUE(MatchesGoldenIn("worldmap", "march_middle", middle));

  mgr.SelectArmyLine(1);
  RunUntil(1098);
  Picture arriving = Draw();
  ASSERT_TRUE(engine::IsAlive(line->go_battle));
  // Nested on the target: marker, battle marker, selection ring, troop.
  const engine::Vector3 troop_at = line->go_troop->transform().Position();
  EXPECT_TRUE(Near(PixelAt(arriving, troop_at), troop));
  EXPECT_TRUE(Near(PixelAt(arriving, troop_at + engine::Vector3(0.6f, 0, 0)), {255, 255, 255, 255}));
  EXPECT_TRUE(Near(PixelAt(arriving, {9.67f, 0.2f, 7}), {204, 26, 26, 255}));
  EXPECT_TRUE(Near(PixelAt(arriving, {9.9f, 0.1f, 7}), {230, 204, 51, 255}));
  EXPECT_TRUE(MatchesGoldenIn("worldmap", "march_arriving", arriving));
}

}  // namespace
