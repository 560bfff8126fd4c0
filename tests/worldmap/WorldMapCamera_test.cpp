#include "client/worldmap/WorldMapCamera.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "client/config/GCHelp.h"
#include "client/core/TouchInput.h"

#include "client/worldmap/ScreenMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Plane.h"
#include "tests/worldmap/support/MapFixture.h"

namespace {

class CameraTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    engine::Application::Instance().screen_width = 1334;
    engine::Application::Instance().screen_height = 750;
    engine::Application::Instance().is_focused = true;
    WorldMapMgr::Instance().Init(600, 10);
    // The dispatcher first: its creation empties the slots the camera registers in.
    input = engine::GameObject::Create("TouchInput")->AddComponent<TouchInput>();
    go = engine::GameObject::Create("Main Camera");
    go->SetTag("MainCamera");
    eye = go->AddComponent<engine::Camera>();
    map_camera = go->AddComponent<WorldMapCamera>();
    Place({50, 20, 50}, {90, 0, 0});
    engine::Engine::Instance().Frame();  // Start, then the first report
  }
  void TearDown() override {
    TouchInput::touch_handlers = {};
    GCHelp& help = GCHelp::Instance();
    help.scene_down_call = help.scene_click_call = help.scene_drag_stop_call = {};
    help.scene_zoom_call = help.scene_zoom_stop_call = {};
  }
  // Records every scene callback the scripts would get.
  void RecordSceneCalls() {
    GCHelp& help = GCHelp::Instance();
    auto at = [this](const char* name) {
      return GCDelegate::Vector3Delegate::Of(this, [this, name](glm::vec3 p) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s (%g,%g,%g)", name, p.x, p.y, p.z);
        calls.push_back(buf);
      });
    };
    help.scene_down_call = at("down");
    help.scene_click_call = at("click");
    help.scene_drag_stop_call = at("drag_stop");
    help.scene_zoom_call = GCDelegate::EmptyDelegate::Of(this, [this] { calls.push_back("zoom"); });
    help.scene_zoom_stop_call = GCDelegate::EmptyDelegate::Of(this, [this] { calls.push_back("zoom_stop"); });
  }
  // One dispatcher frame of `seconds` with these touches and wheel input at (667, 375).
  void Touches(std::vector<engine::Touch> touches, float seconds = 0.05f, float wheel = 0) {
    input->Step(std::move(touches), seconds, wheel, {667, 375});
  }
  static engine::Touch T(int id, float x, float y, engine::TouchPhase phase = engine::TouchPhase::Moved) {
    engine::Touch t;
    t.finger_id = id;
    t.position = {x, y};
    t.phase = phase;
    return t;
  }
  void Place(engine::Vector3 position, engine::Vector3 euler) {
    go->transform().SetPosition(position);
    go->transform().SetEulerAngles(euler);
  }
  engine::Vector3 Position() const { return go->transform().Position(); }
  engine::Vector3 Ground(engine::Vector3 screen) const {
    engine::Ray r = eye->ScreenPointToRay(screen);
    float t = 0;
    engine::Plane(engine::Vector3(0, 1, 0), engine::Vector3(0, 0, 0)).Raycast(r, &t);
    return r.GetPoint(t);
  }
  void ExpectNear(engine::Vector3 a, engine::Vector3 b, float eps = 1e-3f) const {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
  }

  std::shared_ptr<TouchInput> input;
  std::vector<std::string> calls;
  std::shared_ptr<engine::GameObject> go;
  std::shared_ptr<engine::Camera> eye;
  std::shared_ptr<WorldMapCamera> map_camera;
};

}  // namespace

TEST_F(CameraTest, GroundFollowingDragKeepsTheTouchedPointUnderTheFinger) {
  Place({50, 20, 50}, {60, 15, 0});  // tilted: the rays meet the ground at different angles
  const engine::Vector3 start(300, 200, 0), current(700, 450, 0);
  const engine::Vector3 touched = Ground(start);
  EXPECT_TRUE(map_camera->OnDragStart(start, start));
  EXPECT_TRUE(map_camera->OnDragUpdate(start, current));
  ExpectNear(Ground(current), touched);
  EXPECT_NEAR(Position().y, 20, 1e-4);  // a pan never changes the height
  // Later updates measure from where the drag began, not from the last step.
  EXPECT_TRUE(map_camera->OnDragUpdate(start, {500, 300, 0}));
  ExpectNear(Ground({500, 300, 0}), touched);
}

TEST_F(CameraTest, ProportionalDragAndClampingToTheBounds) {
  map_camera->SetDragRatio(0.01f);
  map_camera->OnDragStart({0, 0, 0}, {0, 0, 0});
  map_camera->OnDragUpdate({400, 400, 0}, {500, 350, 0});  // (100, -50) pixels
  ExpectNear(Position(), {49, 20, 50.5f});

  map_camera->SetCamPosMin({0, 0});
  map_camera->SetCamPosMax({100, 200});
  Place({10, 20, 190}, {90, 0, 0});
  map_camera->SetDragRatio(1);
  map_camera->OnDragStart({0, 0, 0}, {0, 0, 0});
  map_camera->OnDragUpdate({0, 0, 0}, {15, -60, 0});  // towards x = -5, z = 250
  ExpectNear(Position(), {0, 20, 200});
}

TEST_F(CameraTest, PinchAndWheelZoomAlongTheRayUpToThePlanes) {
  // Until the heights are set the planes are empty: no zoom, but clamping still applies.
  map_camera->SetCamPosMax({40, 1000});
  EXPECT_FALSE(map_camera->Zoom({667, 375, 0}, -5));
  ExpectNear(Position(), {40, 20, 50});

  map_camera->SetCamZoomMin(17);
  map_camera->SetCamZoomMax(25);
  // Fingers widen by 0.05: 5 units towards the ground asked, 3 to the lowest height.
  map_camera->OnPinchStart({667, 375, 0}, 0.20f);
  map_camera->OnPinchUpdate(0.25f);
  EXPECT_NEAR(Position().y, 17, 1e-3);
  map_camera->OnPinchUpdate(0.30f);
  EXPECT_NEAR(Position().y, 17, 1e-3);  // already at the plane
  // Narrowing zooms out, again no further than the highest height.
  map_camera->OnPinchUpdate(0.28f);
  EXPECT_NEAR(Position().y, 19, 1e-3);
  map_camera->OnPinchUpdate(0.10f);
  EXPECT_NEAR(Position().y, 25, 1e-3);

  // The wheel: +1 asks 10 units towards the ground, only while the application has focus.
  engine::Application::Instance().is_focused = false;
  EXPECT_FALSE(map_camera->OnMouseWheel({667, 375, 0}, 1));
  EXPECT_NEAR(Position().y, 25, 1e-3);
  engine::Application::Instance().is_focused = true;
  map_camera->OnMouseWheel({667, 375, 0}, 0.5f);
  EXPECT_NEAR(Position().y, 20, 1e-3);
  map_camera->OnMouseWheel({667, 375, 0}, 1);
  EXPECT_NEAR(Position().y, 17, 1e-3);
}

TEST_F(CameraTest, ZoomKeepsTheGroundPointUnderTheGestureCentre) {
  Place({50, 20, 50}, {60, 0, 0});
  map_camera->SetCamZoomMin(5);
  const engine::Vector3 centre(900, 200, 0);
  const engine::Vector3 under = Ground(centre);
  map_camera->Zoom(centre, -4);
  ExpectNear(Ground(centre), under);
  EXPECT_LT(Position().y, 20);
}

TEST_F(CameraTest, ReportsItsPositionToTheMapEveryFrame) {
  Place({123, 20, 45}, {90, 0, 0});
  engine::Engine::Instance().Frame();
  EXPECT_EQ(WorldMapMgr::Instance().ScreenCenterGridX(), 22);  // trunc(45 / 2)
  EXPECT_EQ(WorldMapMgr::Instance().ScreenCenterGridY(), 61);  // trunc(123 / 2)
}

// A camera that stays where it is still follows whatever else changed the map between two
// frames: its report gives what a report from scratch gives.
TEST_F(CameraTest, AStillCameraPicksUpWhatChangedSinceItsLastReport) {
  WorldMapMgr& map = WorldMapMgr::Instance();
  ScreenMgr& screen = ScreenMgr::Instance();
  Place({123, 20, 45}, {90, 0, 0});
  engine::Engine::Instance().Frame();
  const struct {
    const char* change;
    std::function<void()> apply;
    int32_t grid_x, grid_y;
  } cases[] = {
      {"grid size", [&] { map.GridSize = 3; }, 15, 41},
      {"centre offset", [&] { map.center_delta = {6, -20, 9}; }, 27, 64},
      {"another position reported", [&] { map.UpdateCameraPosition({10, 20, 10}); }, 22, 61},
      {"centre grid overwritten", [&] { map.screen_grid_x = 7; }, 22, 61},
  };
  for (const auto& c : cases) {
    map.GridSize = 2;
    map.center_delta = {0, -20, 0};
    engine::Engine::Instance().Frame();
    c.apply();
    engine::Engine::Instance().Frame();
    EXPECT_EQ(map.ScreenCenterGridX(), c.grid_x) << c.change;
    EXPECT_EQ(map.ScreenCenterGridY(), c.grid_y) << c.change;
    EXPECT_EQ(screen.screen_center_grid_x, c.grid_x) << c.change;
    EXPECT_EQ(screen.screen_center_grid_y, c.grid_y) << c.change;
  }
  // A window forced to rebuild (its centre forgotten) is built again at the next frame.
  screen.screen_center_grid_x = -1;
  engine::Engine::Instance().Frame();
  EXPECT_EQ(screen.screen_center_grid_x, 22);
}

TEST_F(CameraTest, ADragWhoseRaysMissTheGroundLeavesTheCameraWhereItIs) {
  Place({50, 20, 50}, {-10, 0, 0});  // looking above the horizon
  map_camera->OnDragStart({600, 700, 0}, {600, 700, 0});
  map_camera->OnDragUpdate({600, 700, 0}, {650, 740, 0});
  ExpectNear(Position(), {50, 20, 50});
  EXPECT_TRUE(std::isfinite(Position().x));
}

TEST_F(CameraTest, GesturesFromTheDispatcherMoveTheCameraAndReachTheScripts) {
  using engine::TouchPhase;
  RecordSceneCalls();
  map_camera->SetCamZoomMin(5);
  // A tap.
  Touches({T(1, 400, 300, TouchPhase::Began)});
  Touches({T(1, 400, 300, TouchPhase::Ended)});
  // A drag: 200 pixels is past the dispatcher's 5 % of the width, so the drag starts there.
  Touches({T(2, 300, 300, TouchPhase::Began)});
  Touches({T(2, 500, 300)});
  const engine::Vector3 touched = Ground({500, 300, 0});
  Touches({T(2, 600, 280)});
  ExpectNear(Ground({600, 280, 0}), touched);
  Touches({T(2, 600, 280, TouchPhase::Ended)});
  // A pinch around the screen centre that widens the fingers by 100 pixels of 1334: with
  // PinchCoe 100 that many hundredths of world units towards the ground.
  const engine::Vector3 before = Position();
  Touches({T(3, 567, 375, TouchPhase::Began), T(4, 767, 375, TouchPhase::Began)}, 0.25f);
  Touches({T(3, 567, 375), T(4, 767, 375)});
  Touches({T(3, 517, 375), T(4, 817, 375)});
  EXPECT_NEAR(Position().y, 20 - 100 * 100 / 1334.0f, 1e-3);
  EXPECT_NEAR(Position().x, before.x, 1e-3);  // straight down through the centre
  Touches({T(3, 517, 375, TouchPhase::Ended), T(4, 817, 375, TouchPhase::Ended)});
  // The wheel: +1 asks 10 units down, limited by the lowest height (about 7.5 units away).
  Touches({}, 0.05f, 1);
  EXPECT_NEAR(Position().y, 5, 1e-3);

  const std::vector<std::string> expected = {
      "down (400,300,0)", "click (400,300,0)", "down (300,300,0)", "drag_stop (600,280,0)",
      "zoom",             "zoom_stop",         "zoom"};
  EXPECT_EQ(calls, expected);
}

TEST_F(CameraTest, ALockedCameraIgnoresGesturesAndADestroyedOneLeavesItsSlot) {
  using engine::TouchPhase;
  RecordSceneCalls();
  ASSERT_NE(TouchInput::touch_handlers[WorldMapCamera::TOUCH_HANDLER_INDEX], nullptr);
  map_camera->SetLocked(true);
  EXPECT_EQ(TouchInput::touch_handlers[WorldMapCamera::TOUCH_HANDLER_INDEX], nullptr);
  Touches({T(1, 300, 300, TouchPhase::Began)});
  Touches({T(1, 600, 300)});
  Touches({T(1, 700, 300)});
  Touches({T(1, 700, 300, TouchPhase::Ended)});
  ExpectNear(Position(), {50, 20, 50});
  EXPECT_TRUE(calls.empty());

  // Unlocked it takes gestures again; locked in the middle of one it drops the rest, even
  // though the dispatcher still holds it as the gesture's receiver.
  map_camera->SetLocked(false);
  Touches({T(2, 300, 300, TouchPhase::Began)});
  Touches({T(2, 600, 300)});
  map_camera->SetLocked(true);
  Touches({T(2, 700, 300)});
  Touches({T(2, 700, 300, TouchPhase::Ended)});
  ExpectNear(Position(), {50, 20, 50});
  EXPECT_EQ(calls, std::vector<std::string>{"down (300,300,0)"});

  map_camera->SetLocked(false);
  engine::DestroyImmediate(go);
  EXPECT_EQ(TouchInput::touch_handlers[WorldMapCamera::TOUCH_HANDLER_INDEX], nullptr);
  Touches({T(3, 300, 300, TouchPhase::Began)});  // the dispatcher no longer reaches it
  EXPECT_EQ(calls.size(), 1u);
}
