/*
 * Checks views, the map blocks that own the objects standing on their grids, together with the
 * terrain those objects hide. Moving the camera rebuilds the window of grid editors in ScreenMgr,
 * and each editor shows a terrain object unless the grid's hidden count is above zero. Adding an
 * object to a view raises that count over a ring of grids, and removing the object or its whole
 * view lowers it again. Views, objects and terrain all come from pools, which is why the tests
 * compare pointers and counts.
 */
#include "client/worldmap/View.h"

#include "client/worldmap/GridEditorMgr.h"
#include "client/worldmap/GridObject.h"
#include "client/worldmap/GridObjectMgr.h"
#include "client/worldmap/ScreenMgr.h"
#include "client/worldmap/ViewMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "tests/worldmap/support/MapFixture.h"

namespace {

class ViewTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    // 100 grids a side in views of 10 gives 10 views a side, so view (3, 4) has index 4 * 10 + 3 =
    // 43.
    map.Init(100, 10);
    // Every grid is of terrain type 1, shown by a template of its own.
    GridEditorMgr& terrain = GridEditorMgr::Instance();
    // One entry for each grid of the 100 by 100 map, so the size must match Init.
    terrain.grid_type_config.assign(100 * 100, 1);
    ground = Template("-map/ground.prefab");
    terrain.RegGridTypeToStringID(1, ground);
    tower = Template("-map/tower.prefab");
    flag = Template("-map/flag.prefab");
  }
  void CentreOn(int32_t grid_x, int32_t grid_y) {
    // Aims at the middle of the grid with a grid size of 2: (10, 10) becomes (21, 0, 21). The axes
    // are swapped, grid_y running along world x.
    map.UpdateCameraPosition({grid_y * 2.0f + 1, 0, grid_x * 2.0f + 1});
  }
  // Grids of the window whose terrain type object is shown.
  int ShownTerrain() const {
    int n = 0;
    for (const auto& entry : screen.grid_editor_dict) n += entry.second->GridTypeObject() != nullptr;
    return n;
  }

  WorldMapMgr& map = WorldMapMgr::Instance();
  ScreenMgr& screen = ScreenMgr::Instance();
  ViewMgr& views = ViewMgr::Instance();
  int32_t ground = 0, tower = 0, flag = 0;
};

}  // namespace

TEST_F(ViewTest, ViewsAreKeyedByIndexLoggedOnRepeatsAndPooled) {
  View* v = views.AddView(3, 4);
  EXPECT_EQ((std::make_pair(v->ViewX(), v->ViewY())), std::make_pair(3, 4));
  // A repeated add is logged but still returns the existing view, unlike a repeated object, which
  // gives null.
  EXPECT_EQ(views.AddView(3, 4), v);
  EXPECT_EQ(LogCount("GE_EXC, ViewMgr::AddView repeat view(3, 4) index is 43\n"), 1);
  EXPECT_EQ(views.GetView(3, 4), v);
  EXPECT_EQ(views.GetView(4, 3), nullptr);
  EXPECT_EQ(views.ViewCnt(), 1);

  views.RemoveView(5, 5);
  EXPECT_EQ(LogCount("GE_EXC ViewMgr::RemoveViewFromDict can not find view(5, 5) index is 55\n"), 1);
  EXPECT_EQ(views.ViewCnt(), 1);

  // Kept before the removal to show that the overlay stays with the pooled view and is not built
  // again.
  engine::GameObject* overlay = v->grid_color->GO();
  views.RemoveView(3, 4);
  EXPECT_EQ(views.ViewCnt(), 0);
  View* again = views.AddView(0, 9);
  EXPECT_EQ(again, v);  // from the pool, overlay and all
  EXPECT_EQ(again->grid_color->GO(), overlay);
  EXPECT_EQ(views.ViewsMade(), 1u);
}

TEST_F(ViewTest, OneObjectOfEachTemplatePerGrid) {
  View* v = views.AddView(0, 0);
  GridObject* first = v->AddGridObject(2, 3, tower, 1, -1);
  ASSERT_NE(first, nullptr);
  // The position differs from the first call, yet this is a repeat: the key is made of the grid
  // and the template alone.
  EXPECT_EQ(v->AddGridObject(2, 3, tower, 0, -1), nullptr);
  const int64_t key = map.GridObjectToKey(2, 3, tower);
  EXPECT_EQ(LogCount("GE_EXC View::AddGridObject repeat grid object(" + std::to_string(key) +
                     ", 2, 3,-map/tower.prefab)\n"), 1);
  EXPECT_EQ(v->GetGridObject(2, 3, tower), first);
  EXPECT_NE(v->AddGridObject(2, 3, flag, 0, -1), nullptr);
  EXPECT_EQ(v->GridObjectCnt(), 2);

  v->RemoveGridObject(2, 3, tower);
  v->RemoveGridObject(2, 3, tower);
  EXPECT_EQ(LogCount("GE_EXC View::RemoveGridObject not find grid object(2, 3,-map/tower.prefab)\n"), 1);
  // The second removal changed nothing, so the flag is still counted.
  EXPECT_EQ(v->GridObjectCnt(), 1);
  // The removed object is idle again and comes back for the next request.
  EXPECT_EQ(v->AddGridObject(5, 5, tower, 0, -1), first);
}

TEST_F(ViewTest, ObjectsHideTheTerrainUnderTheirFootprintUntilTheyGo) {
  CentreOn(10, 10);  // a 3 × 3 window: half sizes 0, ExtendRingCnt 1
  ASSERT_EQ(ShownTerrain(), 9);
  ASSERT_NE(screen.GetGridTypeObject(10, 10), nullptr);
  EXPECT_EQ(screen.GetGridTypeObject(10, 10)->transform().LocalPosition(), engine::Vector3(21, 0, 21));
  EXPECT_EQ(screen.GetGridTypeObject(50, 50), nullptr);  // outside the window

  View* v = views.AddView(1, 1);
  // Ring 1 around (10, 10) covers grids 9 to 11 both ways, the whole window. With the flag added,
  // each grid has a count of 2, and terrain returns only when both are gone.
  v->AddGridObject(10, 10, tower, 1, 1);
  v->AddGridObject(10, 10, flag, 1, 1);
  EXPECT_EQ(ShownTerrain(), 0);
  EXPECT_EQ(screen.GetGridTypeObject(10, 10), nullptr);
  v->RemoveGridObject(10, 10, tower);
  EXPECT_EQ(ShownTerrain(), 0);  // the flag still stands over all nine
  v->RemoveGridObject(10, 10, flag);
  EXPECT_EQ(ShownTerrain(), 9);

  // A negative ring hides nothing and its removal counts nothing down.
  v->AddGridObject(10, 10, tower, 1, 0);
  // The tower's ring 0 hides just its own grid, leaving 9 - 1 = 8 shown. The flag's ring of -1
  // adds nothing, although its grid is in the window.
  v->AddGridObject(11, 11, flag, 1, -1);
  EXPECT_EQ(ShownTerrain(), 8);
  v->RemoveGridObject(11, 11, flag);
  EXPECT_EQ(screen.HiddenGridTypeRefCnt(10, 10), 1);
  // Removing the view gives everything back and shows its terrain again.
  views.RemoveView(1, 1);
  EXPECT_EQ(ShownTerrain(), 9);
  EXPECT_TRUE(screen.hidden_grid_type_ref_dict.empty());
}

TEST_F(ViewTest, PanningCreatesNoSceneObjectsOnceThePoolsAreWarm) {
  // With ExtendRingCnt 1 the window reaches 4 grids along grid_x and 3 along grid_y from its
  // centre, 9 by 7 away from the edges.
  map.screen_half_width_grid_cnt = 3;
  map.screen_half_height_grid_cnt = 2;
  GridEditorMgr::Instance().InitSurface(10, "-map/surface.prefab");  // no template: empty tiles, logged
  EXPECT_EQ(LogCount("GE_EXC GridEditorMgr::InitSurface load surface(-map/surface.prefab) is null\n"), 1);
  // Warm up: one full sweep along grid_x and grid_y.
  for (int32_t x = 0; x < 100; ++x) CentreOn(x, 50);
  for (int32_t y = 0; y < 100; ++y) CentreOn(50, y);
  // Taken after the sweeps, when the pools should have reached their peak; any later growth means
  // something was not reused.
  const size_t objects = engine::Scene::Instance().ObjectCount();
  const size_t grid_objects = GridObjectMgr::Instance().GridObjectCnt();
  // Goes back and forth: rows 0, 10, 20 run forwards and rows 5, 15, 25 backwards, so x does not
  // jump between rows.
  for (int32_t y = 0; y < 100; y += 5)
    for (int32_t x = 0; x < 100; ++x) CentreOn(y % 10 ? 99 - x : x, y);
  EXPECT_EQ(engine::Scene::Instance().ObjectCount(), objects);
  EXPECT_EQ(GridObjectMgr::Instance().GridObjectCnt(), grid_objects);
  // The walk ends at (0, 95), where clamping leaves 5 by 7 = 35 grids, so the expected number is
  // read from the window.
  EXPECT_EQ(ShownTerrain(), int(screen.grid_editor_dict.size()));
  // The one line is the surface load logged at the start; panning must add none.
  EXPECT_EQ(LogCount("GE_EXC"), 1);
}
