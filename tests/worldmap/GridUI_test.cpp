#include "client/worldmap/GridUI.h"

#include <set>

#include "client/config/GCHelp.h"
#include "client/core/GCTime.h"
#include "client/worldmap/Billboard.h"
#include "client/worldmap/GridUIMgr.h"
#include "client/worldmap/UIPointHelp.h"
#include "client/worldmap/View.h"
#include "client/worldmap/ViewMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/render/SortingLayer.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPackage.h"
#include "platform/ui/UIPanel.h"
#include "tests/worldmap/support/MapFixture.h"

namespace {

constexpr int32_t kNow = 1700000000;

// The sample game's label package, with a countdown child "time".
class GridUITest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    map.Init(100, 10);
    ASSERT_TRUE(ui::UIPackage::AddPackage(std::string(GC_BINARY_DIR) + "/game_ui/grid_ui.bytes"));
    mgr.GridUIPackageName = "grid_ui";
    mgr.RemainingTimeName = "time";
    mgr.CountDownFormatTemp = "{0}:{1:D2}:{2:D2}";
    label = GCHelp::Instance().RegisterStringId("city_label");
    flag = GCHelp::Instance().RegisterStringId("troop_flag");
    GCTime::Instance().Start();
    GCTime::Instance().SetServerUnixTime(kNow);
  }

  static std::string Text(const std::shared_ptr<ui::GComponent>& com, const std::string& child) {
    auto field = std::dynamic_pointer_cast<ui::GTextField>(com->GetChild(child));
    return field ? field->text() : "<no text field " + child + ">";
  }
  // Client frames until the clock's next second has started (its per-second list has run).
  static void NextSecond() {
    GCTime& time = GCTime::Instance();
    const int32_t second = time.ClientUpSecond();
    for (int i = 0; i < 200 && time.ClientUpSecond() == second; ++i) {
      engine::Time::Instance().BeginFrame();
      time.Update();
      engine::Time::Instance().EndFrame();
    }
    ASSERT_NE(time.ClientUpSecond(), second);
  }

  WorldMapMgr& map = WorldMapMgr::Instance();
  GridUIMgr& mgr = GridUIMgr::Instance();
  ViewMgr& views = ViewMgr::Instance();
  int32_t label = 0, flag = 0;
};

TEST_F(GridUITest, CountdownShowsTheTimeLeftOncePerSecondAndHidesWhenItEnds) {
  View* view = views.AddView(0, 0);
  const int32_t end = kNow + 3725;  // 1 h 2 min 5 s
  std::shared_ptr<ui::GComponent> com = view->AddGridUI(3, 4, label, 5000, -2500, end, 7);
  ASSERT_TRUE(com);
  EXPECT_EQ(Text(com, "time"), "1:02:05");
  EXPECT_TRUE(com->visible());
  EXPECT_EQ(mgr.TimeGridUICnt(), 1u);
  EXPECT_EQ(com->sortingOrder(), 7);

  // Between seconds nothing is rewritten, even when the server time jumps.
  GCTime::Instance().SetServerUnixTime(kNow + 3600);
  EXPECT_EQ(Text(com, "time"), "1:02:05");
  NextSecond();
  EXPECT_EQ(Text(com, "time"), "0:02:04");

  GCTime::Instance().SetServerUnixTime(end - 1);
  NextSecond();
  EXPECT_FALSE(com->visible());
  EXPECT_EQ(Text(com, "time"), "0:02:04");
  EXPECT_EQ(mgr.TimeGridUICnt(), 1u);  // run out, still registered until cleared

  view->RemoveGridUI(3, 4, label);
  EXPECT_EQ(mgr.TimeGridUICnt(), 0u);
}

TEST_F(GridUITest, ResetPlacesTheUIAndStartsOnlyCountdownsStillToRun) {
  struct Case {
    int32_t end_time;
    bool shown, registered;
    int32_t end_time_after;
  };
  const Case cases[] = {
      {kNow - 10, false, false, 0},  // already over: hidden at once
      {kNow, false, false, 0},       // ends this second
      {0, true, false, 0},           // no countdown
      {-5, true, false, -5},
      {kNow + 1, true, true, kNow + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end_time);
    std::shared_ptr<GridUI> grid_ui = mgr.GetGridUIFromPool(label, 3, 4, 0.5f, -0.25f, c.end_time, 2);
    EXPECT_EQ(grid_ui->UI()->visible(), c.shown);
    EXPECT_EQ(mgr.time_grid_ui_dict.count(map.GridObjectToKey(3, 4, label)) == 1, c.registered);
    EXPECT_EQ(grid_ui->end_time, c.end_time_after);
    // The grid's corner (grid_y along world x, grid_x along z) plus the offset.
    EXPECT_EQ(grid_ui->go->transform().LocalPosition(), engine::Vector3(8.5f, 0, 5.75f));
    mgr.BackGridUIToPool(grid_ui);
    EXPECT_EQ(grid_ui->go->transform().LocalPosition(), engine::Vector3(0, 0, 0));
  }
  EXPECT_EQ(mgr.TimeGridUICnt(), 0u);
  EXPECT_EQ(mgr.GridUIMade(), 1u);
  EXPECT_EQ(LogCount("GE_EXC"), 0) << Log();
}

TEST_F(GridUITest, RepeatsAndMissesAreLoggedAndTheOperationCarriesOn) {
  View* view = views.AddView(0, 0);
  ASSERT_TRUE(view->AddGridUI(3, 4, label, 0, 0, 0, 0));
  EXPECT_FALSE(view->AddGridUI(3, 4, label, 0, 0, 0, 0));
  EXPECT_EQ(LogCount("GE_EXC View::AddGridUI repeat grid ui(3, 4,city_label)\n"), 1);
  EXPECT_TRUE(view->AddGridUI(3, 4, flag, 0, 0, 0, 0));  // another component on the same grid
  view->RemoveGridUI(5, 5, label);
  EXPECT_EQ(LogCount("GE_EXC View::RemoveGridUI not find grid ui(5, 5,city_label)\n"), 1);
  EXPECT_EQ(view->GridUICnt(), 2);

  // Removing a countdown never registered writes both lines.
  auto stray = mgr.GetGridUIFromPool(label, 1, 2, 0, 0, 0, 0);
  mgr.RemoveTimeGridUI(1, 2, label, stray);
  EXPECT_EQ(LogCount("GE_EXC can not remove time grid ui(1, 2, city_label)\n"), 1);
  EXPECT_EQ(LogCount("GE_EXC repeat remove time grid ui(1, 2, city_label)\n"), 1);

  // A second countdown on the same grid and component takes the place of the first.
  auto first = mgr.GetGridUIFromPool(label, 6, 6, 0, 0, kNow + 60, 0);
  auto second = mgr.GetGridUIFromPool(label, 6, 6, 0, 0, kNow + 90, 0);
  EXPECT_EQ(LogCount("GE_EXC repeat add time grid ui(6, 6, city_label)\n"), 1);
  EXPECT_EQ(mgr.time_grid_ui_dict.at(map.GridObjectToKey(6, 6, label)), second);
  EXPECT_EQ(mgr.TimeGridUICnt(), 1u);
  EXPECT_EQ(Text(second->UI(), "time"), "0:01:30");

  // A grid UI of a component no pool was made for is cleared and not kept.
  auto own = std::make_shared<GridUI>(GCHelp::Instance().RegisterStringId("troop_flag_own"));
  mgr.BackGridUIToPool(own);
  EXPECT_EQ(LogCount("GE_EXC GridUIMgr::BackGridUIToPool can not find pool\n"), 1);
  // Let go, it takes its label off the map.
  std::shared_ptr<engine::GameObject> own_go = own->go;
  own.reset();
  engine::Engine::Instance().Frame();
  EXPECT_TRUE(own_go->IsDestroyed());
  // One handed back twice is kept once, so it is never handed out to two grids.
  mgr.BackGridUIToPool(stray);
  mgr.BackGridUIToPool(stray);
  EXPECT_EQ(LogCount("GE_EXC GridUIMgr::BackGridUIToPool grid ui is in pool already\n"), 1);
  EXPECT_EQ(mgr.grid_ui_pool[label].size(), 1u);
}

TEST_F(GridUITest, BuiltOnceInTheWorldLayersFacingTheCamera) {
  ui::UIConfig::image_shader_name = "UI/Image";
  mgr.ImageShaderName = "UI/WorldImage";
  const engine::Quaternion camera_rotation = engine::Euler(60, 30, 0);
  Billboard::SetTargetRotation(camera_rotation);
  View* view = views.AddView(0, 0);
  std::shared_ptr<ui::GComponent> com = view->AddGridUI(1, 1, label, 0, 0, 0, 0);
  ASSERT_TRUE(com);

  // Shapes and images in "world_image", text in "world_text"; the toolkit's own settings back.
  const int image = engine::SortingLayer::NameToID("world_image");
  const int text = engine::SortingLayer::NameToID("world_text");
  EXPECT_EQ(com->GetChild("back")->sortingLayerID, image);
  EXPECT_EQ(com->GetChild("icon")->sortingLayerID, image);
  EXPECT_EQ(com->GetChild("name")->sortingLayerID, text);
  auto bar = std::dynamic_pointer_cast<ui::GComponent>(com->GetChild("progress"));
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetChild("bar")->sortingLayerID, image);
  EXPECT_EQ(bar->GetChild("title")->sortingLayerID, text);
  EXPECT_EQ(ui::UIConfig::image_sorting_layer_id, 0);
  EXPECT_EQ(ui::UIConfig::text_field_sorting_layer_id, 0);
  EXPECT_EQ(ui::UIConfig::image_shader_name, "UI/Image");
  mgr.Set3DUIFrontSortingLayer();
  EXPECT_EQ(ui::UIConfig::image_sorting_layer_id, engine::SortingLayer::NameToID("world_image_1"));
  EXPECT_EQ(ui::UIConfig::text_field_sorting_layer_id, engine::SortingLayer::NameToID("world_text_1"));
  mgr.Revert3DUISortingLayer();

  // Made with the shared rotation, turned to the camera's in its first frame, then left alone.
  std::shared_ptr<GridUI> grid_ui = view->grid_ui_dict.begin()->second;
  EXPECT_NEAR(std::abs(glm::dot(grid_ui->go->transform().Rotation(), engine::Euler(50, 45, 0))), 1.0f, 1e-5f);
  EXPECT_TRUE(grid_ui->go->GetComponent<Billboard>());
  engine::Engine::Instance().Frame();
  EXPECT_NEAR(std::abs(glm::dot(grid_ui->go->transform().Rotation(), camera_rotation)), 1.0f, 1e-5f);
  engine::Engine::Instance().Frame();
  EXPECT_FALSE(grid_ui->go->GetComponent<Billboard>());
  EXPECT_EQ(grid_ui->go->transform().Parent(), &mgr.GridUIRoot()->transform());
}

TEST_F(GridUITest, LabelsFollowTheViewsAroundTheCameraFromThePools) {
  // The game keeps the views of the window around the camera, each with a label on its
  // first grid, as a map screen does.
  const int32_t v = 10;
  auto follow = [&](int32_t grid_x, int32_t grid_y) {
    map.UpdateCameraPosition({grid_y * 2.0f + 1, 0, grid_x * 2.0f + 1});
    std::set<std::pair<int32_t, int32_t>> wanted;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const int32_t vx = map.GridToView(grid_x) + dx, vy = map.GridToView(grid_y) + dy;
        if (vx >= 0 && vy >= 0 && vx < 10 && vy < 10) wanted.insert({vx, vy});
      }
    std::vector<std::pair<int32_t, int32_t>> gone;
    for (const auto& entry : views.view_dict)
      if (!wanted.count({entry.second->ViewX(), entry.second->ViewY()}))
        gone.push_back({entry.second->ViewX(), entry.second->ViewY()});
    for (const auto& g : gone) views.RemoveView(g.first, g.second);
    for (const auto& w : wanted)
      if (!views.GetView(w.first, w.second))
        views.AddView(w.first, w.second)->AddGridUI(w.first * v, w.second * v, label, 0, 0, 0, w.first);
  };
  // Labels drawn: panels alive and shown, with where they stand.
  auto shown = [&] {
    std::set<std::pair<int, int>> at;
    for (const auto& panel : ui::UIPanel::Panels())
      if (panel->ui()->visible()) {
        const engine::Vector3 p = panel->transform().LocalPosition();
        at.insert({static_cast<int>(p.z) / 2, static_cast<int>(p.x) / 2});
      }
    return at;
  };
  using Grids = std::set<std::pair<int, int>>;

  follow(0, 0);
  EXPECT_EQ(shown(), (Grids{{0, 0}, {0, 10}, {10, 0}, {10, 10}}));
  follow(25, 15);
  EXPECT_EQ(shown(), (Grids{{10, 0}, {10, 10}, {10, 20}, {20, 0}, {20, 10}, {20, 20}, {30, 0}, {30, 10}, {30, 20}}));
  const size_t made = mgr.GridUIMade();
  EXPECT_EQ(made, 9u);
  // Across the map and back: the pools have grown to the window, nothing more is built.
  for (int32_t x = 25; x < 95; x += 7) follow(x, 15 + (x % 3));
  follow(25, 15);
  EXPECT_EQ(mgr.GridUIMade(), made);
  EXPECT_EQ(shown().size(), 9u);
  // Labels waiting in their pool are not drawn at the map's corner.
  for (const auto& w : std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 0}, {3, 0}}) views.RemoveView(w.first, w.second);
  EXPECT_EQ(shown(), (Grids{{10, 10}, {10, 20}, {20, 10}, {20, 20}, {30, 10}, {30, 20}}));
  EXPECT_EQ(LogCount("GE_EXC"), 0) << Log();
}

TEST(UIPointHelp, OffsetsAndDirectionsWithTheAxesSwapped) {
  struct Case {
    const char* name;
    engine::Vector3 angles, in, pivot, world_to_ui, ui_to_world;
  };
  // in = (x, y, -): the UI offset (or world pair); the UI's x goes to world z, its y to world x.
  const Case cases[] = {
      {"no rotation", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
      {"no rotation, y", {0, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0, 0, 2}, {2, 0, 0}},
      {"turned about y", {0, 90, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}},
      {"pivot taken off first", {0, 90, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0, 0}},
      {"pivot off the ground", {0, 0, 0}, {3, 4, 0}, {1, 2, 5}, {3, 0, 4}, {3, -2, -2}},
      {"looked down at", {90, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, -1, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::Vector3 w = UIPointHelp::WorldToUI(c.angles.x, c.angles.y, c.angles.z, c.in.x, c.in.y,
                                                     c.pivot.x, c.pivot.y, c.pivot.z);
    const engine::Vector3 u = UIPointHelp::UIToWorld(c.angles.x, c.angles.y, c.angles.z, c.in.x, c.in.y,
                                                     c.pivot.x, c.pivot.y, c.pivot.z);
    EXPECT_LT(glm::length(w - c.world_to_ui), 1e-5f) << w.x << " " << w.y << " " << w.z;
    EXPECT_LT(glm::length(u - c.ui_to_world), 1e-5f) << u.x << " " << u.y << " " << u.z;
  }
  // With a camera: its local rotation, not its world one.
  auto parent = engine::GameObject::Create("Rig");
  parent->transform().SetEulerAngles({0, 45, 0});
  auto eye = engine::GameObject::Create("Eye");
  eye->transform().SetParent(&parent->transform(), false);
  auto camera = eye->AddComponent<engine::Camera>();
  EXPECT_LT(glm::length(UIPointHelp::UIToWorld(camera.get(), 1, 0) - engine::Vector3(0, 0, 1)), 1e-5f);
  eye->transform().SetLocalRotation(engine::Euler(0, 90, 0));
  EXPECT_LT(glm::length(UIPointHelp::UIToWorld(camera.get(), 1, 0) - engine::Vector3(1, 0, 0)), 1e-5f);
  EXPECT_EQ(UIPointHelp::UIToWorld(nullptr, 1, 0), engine::Vector3(0, 0, 0));
}

}  // namespace
