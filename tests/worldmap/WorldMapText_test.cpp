#include "client/worldmap/WorldMapText.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/GComponent.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"

namespace {

class WorldMapTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
    engine::Application::Instance().screen_width = 240;
    engine::Application::Instance().screen_height = 240;
    ui::GRoot::inst().SetContentScaleFactor(240, 240);  // design pixels are screen pixels
    // Looking along +z from 10 units back: fov 60 on a square screen.
    auto eye = engine::GameObject::Create("Eye");
    eye->transform().SetPosition({0, 0, -10});
    camera = eye->AddComponent<engine::Camera>();
    panel = std::make_shared<ui::GComponent>();
    panel->SetXY(20, 10);
    ui::GRoot::inst().AddChild(panel);
  }
  std::shared_ptr<ui::GTextField> Label() {
    auto t = std::make_shared<ui::GTextField>();
    t->SetXY(5, 5);
    panel->AddChild(t);
    return t;
  }

  std::shared_ptr<engine::Camera> camera;
  std::shared_ptr<ui::GComponent> panel;
};

// Half of the half-height of the view at depth 10: a quarter of the screen off centre.
const float kQuarter = 10 * std::tan(glm::radians(30.f)) / 2;

TEST_F(WorldMapTextTest, TheTextFollowsItsPointThroughTheCameraAndStaysPutWithoutOne) {
  auto point = engine::GameObject::Create("Town");
  point->transform().SetPosition({kQuarter, -kQuarter, 0});
  auto label = point->AddComponent<WorldMapText>();
  auto text = Label();
  label->text = text;
  label->com_camera = camera;

  auto lone = engine::GameObject::Create("Lone")->AddComponent<WorldMapText>();
  auto lone_text = Label();
  lone->text = lone_text;

  engine::Engine::Instance().Frame();
  // Screen (180, 60) from the bottom-left, depth dropped; (180, 180) from the top-left in the
  // root, less the panel's place.
  EXPECT_NEAR(label->screen_pos.x, 180, 1e-3);
  EXPECT_NEAR(label->screen_pos.y, 60, 1e-3);
  EXPECT_EQ(label->screen_pos.z, 0);
  EXPECT_NEAR(text->x(), 160, 1e-3);
  EXPECT_NEAR(text->y(), 170, 1e-3);
  EXPECT_EQ(lone->screen_pos, engine::Vector3(0, 0, 0));  // no camera: nothing moves
  EXPECT_EQ(lone_text->x(), 5);
  EXPECT_EQ(lone_text->y(), 5);

  point->transform().SetPosition({0, 0, 0});
  engine::Engine::Instance().Frame();
  EXPECT_NEAR(text->x(), 100, 1e-3);  // the screen's centre
  EXPECT_NEAR(text->y(), 110, 1e-3);

  // Once the camera is gone the label keeps its last place.
  engine::DestroyImmediate(camera->game_object());
  point->transform().SetPosition({kQuarter, kQuarter, 0});
  engine::Engine::Instance().RunFrames(2);
  EXPECT_NEAR(label->screen_pos.x, 120, 1e-3);
  EXPECT_NEAR(text->x(), 100, 1e-3);
}

}  // namespace
