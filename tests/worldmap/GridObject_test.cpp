/*
 * Checks how map objects are placed and pooled. A test sizes the map, registers templates and asks
 * the shared GridObjectMgr for objects at a grid, then reads the results back from local
 * positions, the manager's object count and the log. The managers are singletons, so the exact
 * counts hold only if a test starts with empty pools. An object given back must serve the next
 * request for its template before another is made.
 */
#include "client/worldmap/GridObject.h"

#include "client/worldmap/GridObjectMgr.h"
#include "client/worldmap/GridObjectPos.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"
#include "tests/worldmap/support/MapFixture.h"

namespace {

engine::Vector3 Local(const GridObject* o) { return o->GO()->transform().LocalPosition(); }

}  // namespace

TEST_F(MapTest, PositionsInsideTheGridFromTheCornerWithSwappedAxes) {
  struct Case {
    int32_t g, grid_x, grid_y;
    GridObjectPos pos;
    float x, z;
  };
  // World x comes from grid_y and z from grid_x. With G 2, grid (3, 7) has its corner at (7 * 2, 3
  // * 2) = (14, 6). The quads add a quarter or three quarters of G, so quad_1 gives 14 + 1.5 and 6
  // + 0.5.
  const Case cases[] = {
      {2, 3, 7, GridObjectPos::zero, 14, 6},      {2, 3, 7, GridObjectPos::half, 15, 7},
      {2, 3, 7, GridObjectPos::quad_0, 14.5f, 6.5f}, {2, 3, 7, GridObjectPos::quad_1, 15.5f, 6.5f},
      {2, 3, 7, GridObjectPos::quad_2, 14.5f, 7.5f}, {2, 3, 7, GridObjectPos::quad_3, 15.5f, 7.5f},
      {3, 1, 1, GridObjectPos::half, 4, 4},       // integer half of an odd G
      {3, 1, 1, GridObjectPos::quad_3, 5.25f, 5.25f},
      {2, -1, 0, GridObjectPos::zero, 0, -2},     // no check on the grid: scripts' own business
  };
  WorldMapMgr::Instance().Init(100, 10);
  const int32_t id = Template("-map/tower.prefab", 0.3f);
  GridObjectMgr& objects = GridObjectMgr::Instance();
  for (const Case& c : cases) {
    // The size changes between requests, so a reused object must be placed with the G in force
    // when it is taken.
    WorldMapMgr::Instance().GridSize = c.g;
    GridObject* o = objects.GetGridObjectFromPool(id, c.grid_x, c.grid_y, static_cast<int32_t>(c.pos));
    EXPECT_EQ(Local(o), engine::Vector3(c.x, 0.3f, c.z)) << "G " << c.g << " pos " << int(c.pos);
    EXPECT_EQ(o->GO()->transform().Parent(), &objects.GridObjectRoot()->transform());
    EXPECT_EQ((std::make_pair(o->GridX(), o->GridY())), std::make_pair(c.grid_x, c.grid_y));
    objects.BackGridObjeToPool(o);
    // Idle, it waits at the root's origin at its own height.
    EXPECT_EQ(Local(o), engine::Vector3(0, 0.3f, 0));
    // Going idle moves the object but does not deactivate it.
    EXPECT_TRUE(o->GO()->ActiveSelf());
  }
  // Each round gave its object back, so one object served every case.
  EXPECT_EQ(objects.GridObjectCnt(), 1u);
}

TEST_F(MapTest, PoolsHandBackTheSameObjectAndOnlyGrow) {
  WorldMapMgr::Instance().Init(100, 10);
  const int32_t tower = Template("-map/tower.prefab");
  const int32_t tree = Template("-map/tree.prefab", 1.0f);
  GridObjectMgr& objects = GridObjectMgr::Instance();
  GridObject* a = objects.GetGridObjectFromPool(tower, 1, 1, 0);
  GridObject* b = objects.GetGridObjectFromPool(tower, 2, 2, 0);
  GridObject* t = objects.GetGridObjectFromPool(tree, 1, 1, 0);
  EXPECT_NE(a, b);
  EXPECT_NE(a->GO(), b->GO());
  EXPECT_EQ(t->GO()->Name(), "-map/tree.prefab(Clone)");  // an instance of its own template
  EXPECT_EQ(t->init_pos_y, 1.0f);
  objects.BackGridObjeToPool(b);
  // b is the only idle tower, so it must be the one returned; position 1 puts it at 9 * 2 + 1 = 19
  // on both axes.
  EXPECT_EQ(objects.GetGridObjectFromPool(tower, 9, 9, 1), b);
  EXPECT_EQ(Local(b), engine::Vector3(19, 0, 19));
  EXPECT_EQ(objects.GridObjectCnt(), 3u);

  // An object of a template no pool knows is logged and left where it stands.
  GridObject stray(12345, engine::GameObject::Create("stray"));
  stray.go->transform().SetLocalPosition({5, 0, 5});
  objects.BackGridObjeToPool(&stray);
  EXPECT_EQ(LogCount("GE_EXC GridPrefabMgr::BackGameObjeToPool can not find ab_path_string_id(12345)\n"), 1);
  EXPECT_EQ(stray.go->transform().LocalPosition(), engine::Vector3(5, 0, 5));
}

TEST_F(MapTest, ATemplateThatFailsToLoadIsLoggedOnceAndGivesEmptyObjects) {
  WorldMapMgr::Instance().Init(100, 10);
  const int32_t id = MissingTemplate("-map/missing.prefab");
  GridObjectMgr& objects = GridObjectMgr::Instance();
  GridObject* a = objects.GetGridObjectFromPool(id, 3, 7, static_cast<int32_t>(GridObjectPos::half));
  GridObject* b = objects.GetGridObjectFromPool(id, 4, 4, 0);
  ASSERT_NE(a->GO(), nullptr);
  EXPECT_TRUE(a->GO()->Components().empty());
  // The empty object is still placed by its grid, at 7 * 2 + 1 = 15 and 3 * 2 + 1 = 7, with height
  // 0.
  EXPECT_EQ(Local(a), engine::Vector3(15, 0, 7));
  EXPECT_NE(b->GO(), a->GO());
  EXPECT_EQ(LogCount("GE_EXC, GridPrefab load perfab id(" + std::to_string(id) +
                     ") path(-map/missing.prefab) is null\n"), 1);
}
