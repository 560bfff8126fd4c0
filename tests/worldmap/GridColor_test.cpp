#include "client/worldmap/GridColor.h"

#include <glm/glm.hpp>

#include "client/worldmap/GridColorMgr.h"
#include "client/worldmap/ViewMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "tests/worldmap/support/MapFixture.h"

namespace {

class ColorTest : public MapTest {
 protected:
  // An overlay template with a mesh of its own at height 0.5, and a 4 × 4 atlas.
  void InitColors(int32_t n, int32_t v) {
    map.Init(n, v);
    const int32_t id = Template("-map/color.prefab", 0.5f);
    templates["-map/color.prefab"]->AddComponent<engine::MeshFilter>()->SetSharedMesh(std::make_shared<engine::Mesh>());
    GridColorMgr::Instance().Init(id, 1000, 4, 4);  // y = 0.1
  }
  std::vector<int> Quad(const GridColor& c, int q) const {
    const std::vector<int>& t = c.mesh->Triangles();
    return std::vector<int>(t.begin() + 6 * q, t.begin() + 6 * q + 6);
  }
  // The normal of a triangle by the engine's rule: clockwise as seen is the front.
  engine::Vector3 FrontNormal(const GridColor& c, int q, int first) const {
    const auto& v = c.mesh->Vertices();
    const auto& t = c.mesh->Triangles();
    engine::Vector3 a = v[t[6 * q + first]], b = v[t[6 * q + first + 1]], d = v[t[6 * q + first + 2]];
    return glm::normalize(glm::cross(b - a, d - a));
  }
  WorldMapMgr& map = WorldMapMgr::Instance();
};

}  // namespace

TEST_F(ColorTest, MeshOfOneQuadPerGridFacingDown) {
  InitColors(20, 2);
  GridColor color;
  ASSERT_EQ(color.mesh->VertexCount(), 16);
  EXPECT_EQ(color.mesh->Normals(), std::vector<engine::Vector3>(16, engine::Vector3(0, 1, 0)));
  EXPECT_EQ(color.mesh->Uv(), std::vector<engine::Vector2>(16, engine::Vector2(0, 0)));
  // Quad 3 (grid_x mod 2 = 1, grid_y mod 2 = 1): row 1 along x, column 1 along z.
  EXPECT_EQ(color.mesh->Vertices()[12], engine::Vector3(2, 0.1f, 2));
  EXPECT_EQ(color.mesh->Vertices()[13], engine::Vector3(4, 0.1f, 2));
  EXPECT_EQ(color.mesh->Vertices()[14], engine::Vector3(2, 0.1f, 4));
  EXPECT_EQ(color.mesh->Vertices()[15], engine::Vector3(4, 0.1f, 4));
  EXPECT_EQ(Quad(color, 3), (std::vector<int>{12, 15, 14, 12, 13, 15}));
  EXPECT_EQ(FrontNormal(color, 3, 0), engine::Vector3(0, -1, 0));
  // Its own mesh: the template's stays empty.
  EXPECT_EQ(templates["-map/color.prefab"]->GetComponent<engine::MeshFilter>()->SharedMesh()->VertexCount(), 0);
  EXPECT_EQ(color.GO()->transform().Parent(), &GridColorMgr::Instance().GridColorRoot()->transform());
}

TEST_F(ColorTest, ColouringPointsAtAnAtlasCellAndTurnsTheQuadUp) {
  InitColors(20, 2);
  GridColor color;
  color.AddColor(3, 1, 5);  // quad 1 + 2 × 1 = 3; colour 5 of 4 × 4 is row 1, column 1
  const auto& uv = color.mesh->Uv();
  EXPECT_NEAR(uv[12].x, 0.251f, 1e-6);
  EXPECT_NEAR(uv[12].y, 0.501f, 1e-6);
  EXPECT_NEAR(uv[15].x, 0.499f, 1e-6);
  EXPECT_NEAR(uv[15].y, 0.749f, 1e-6);
  EXPECT_NEAR(uv[13].x, 0.499f, 1e-6);
  EXPECT_NEAR(uv[13].y, 0.501f, 1e-6);
  EXPECT_EQ(Quad(color, 3), (std::vector<int>{12, 14, 15, 12, 15, 13}));
  EXPECT_EQ(FrontNormal(color, 3, 0), engine::Vector3(0, 1, 0));
  EXPECT_EQ(FrontNormal(color, 3, 3), engine::Vector3(0, 1, 0));
  EXPECT_EQ(Quad(color, 0), (std::vector<int>{0, 3, 2, 0, 1, 3}));  // others untouched

  // Uncoloured: face down again, the texture coordinates keep the old cell.
  color.RemoveColor(3, 1);
  EXPECT_EQ(Quad(color, 3), (std::vector<int>{12, 15, 14, 12, 13, 15}));
  EXPECT_NEAR(color.mesh->Uv()[12].x, 0.251f, 1e-6);
  // Coloured again with colour 0 (top-left cell): both change.
  color.AddColor(1, 1, 0);
  EXPECT_NEAR(color.mesh->Uv()[12].x, 0.001f, 1e-6);
  EXPECT_NEAR(color.mesh->Uv()[12].y, 0.751f, 1e-6);
  EXPECT_EQ(Quad(color, 3), (std::vector<int>{12, 14, 15, 12, 15, 13}));

  // A negative grid names no quad: logged, nothing changes.
  color.AddColor(-1, 0, 2);
  EXPECT_EQ(LogCount("GE_EXC GridColor::AddColor no quad for grid(-1, 0)\n"), 1);
  EXPECT_EQ(Quad(color, 1), (std::vector<int>{4, 7, 6, 4, 5, 7}));
}

TEST_F(ColorTest, ViewsPlaceTheirOverlayAndClearItWhenReleased) {
  InitColors(100, 10);
  ViewMgr& views = ViewMgr::Instance();
  View* v = views.AddView(3, 1);
  EXPECT_EQ(v->grid_color->GO()->transform().LocalPosition(), engine::Vector3(20, 0.5f, 60));
  EXPECT_EQ(v->grid_color->mesh->VertexCount(), 400);
  v->AddGridColor(31, 12, 6);
  v->AddGridColor(35, 19, 6);
  EXPECT_EQ(Quad(*v->grid_color, 1 + 10 * 2)[1], 4 * 21 + 2);  // face up
  v->RemoveGridColor(35, 19);
  EXPECT_EQ(Quad(*v->grid_color, 5 + 10 * 9)[1], 4 * 95 + 3);  // face down
  views.RemoveView(3, 1);
  EXPECT_EQ(v->grid_color->GO()->transform().LocalPosition(), engine::Vector3(0, 0.5f, 0));
  EXPECT_EQ(Quad(*v->grid_color, 21)[1], 4 * 21 + 3);
  EXPECT_NE(v->grid_color->mesh->Uv()[4 * 21], engine::Vector2(0, 0));  // kept
}

TEST_F(ColorTest, WithoutAnAtlasColouringIsLoggedAndTheOverlayStillHasAMesh) {
  map.Init(20, 2);
  GridColor color;  // no GridColorMgr.Init: an empty object with a mesh of its own
  ASSERT_NE(color.mesh, nullptr);
  EXPECT_EQ(color.mesh->VertexCount(), 16);
  color.AddColor(0, 0, 1);
  EXPECT_EQ(LogCount("GE_EXC GridColor::AddColor the colour atlas has no cells (GridColorMgr.Init)\n"), 1);
}
