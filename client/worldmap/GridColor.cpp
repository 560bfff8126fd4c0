/*
 * Builds a view's overlay mesh once, then colours grids by rewriting only texture coordinates and
 * triangle order; the vertices stay as built. AddColor points a quad at its atlas cell and turns
 * it up, while RemoveColor and Clear turn quads down. Each change copies a whole mesh array, edits
 * the copy and sets it back. GridColorMgr and WorldMapMgr need their settings before construction,
 * because the overlay's height and quad count are fixed there.
 */
#include "client/worldmap/GridColor.h"

#include <vector>

#include "client/core/GCIO.h"
#include "client/worldmap/GridColorMgr.h"
#include "client/worldmap/MapArithmetic.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"

namespace {

// Both orders cover the same two triangles with opposite winding. Only the quad's own six entries
// are written, so the array must already hold them: q = 2 uses vertices 8 to 11 and entries 12 to
// 17.
void WriteFacing(std::vector<int>& triangles, int32_t q, bool up) {
  const int k = 4 * q;
  const int up_order[6] = {k, k + 2, k + 3, k, k + 3, k + 1};
  const int down_order[6] = {k, k + 3, k + 2, k, k + 1, k + 3};
  const int* order = up ? up_order : down_order;
  for (int i = 0; i < 6; ++i) triangles[6 * q + i] = order[i];
}

}  // namespace

GridColor::GridColor() {
  const GridColorMgr& colors = GridColorMgr::Instance();
  const WorldMapMgr& map = WorldMapMgr::Instance();
  go = colors.MakeGameObject();
  // Taken before parenting; Reset and Clear use it as the local height.
  init_pos_y = go->transform().Position().y;
  go->transform().SetParent(&colors.GridColorRoot()->transform(), false);
  // The template is expected to carry the mesh; without one (a failed load) the overlay
  // still gets a mesh of its own, so colouring works and simply draws nothing.
  std::shared_ptr<engine::MeshFilter> filter = go->GetComponent<engine::MeshFilter>();
  if (!filter) filter = go->AddComponent<engine::MeshFilter>();
  mesh = filter->GetMesh();

  // A negative count becomes 0: the mesh is then empty and QuadOf answers −1 for every grid.
  side_ = std::max(map.ViewSideGridCnt(), 0);
  const int32_t g = map.GridSize;
  const float y = colors.Y();
  const size_t quads = size_t(side_) * size_t(side_);
  std::vector<engine::Vector3> vertices, normals(4 * quads, engine::Vector3(0, 1, 0));
  std::vector<engine::Vector2> uv(4 * quads, engine::Vector2(0, 0));
  std::vector<int> triangles(6 * quads);
  vertices.reserve(4 * quads);
  for (int32_t r = 0; r < side_; ++r) {
    for (int32_t c = 0; c < side_; ++c) {
      const float x0 = static_cast<float>(worldmap::WrapMul(g, r)), x1 = static_cast<float>(worldmap::WrapMul(g, r + 1));
      const float z0 = static_cast<float>(worldmap::WrapMul(g, c)), z1 = static_cast<float>(worldmap::WrapMul(g, c + 1));
      vertices.insert(vertices.end(), {{x0, y, z0}, {x1, y, z0}, {x0, y, z1}, {x1, y, z1}});
      WriteFacing(triangles, c + side_ * r, false);
    }
  }
  mesh->SetVertices(std::move(vertices));
  mesh->SetNormals(std::move(normals));
  mesh->SetUv(std::move(uv));
  mesh->SetTriangles(std::move(triangles));
}

void GridColor::Reset(int32_t area_x, int32_t area_y) {
  const WorldMapMgr& map = WorldMapMgr::Instance();
  const int32_t view_size = worldmap::WrapMul(map.ViewSideGridCnt(), map.GridSize);
  // Area y runs along x and area x along z, as the rows and columns of the mesh do. With V = 10
  // and G = 2, area (3, 1) lands at x = 20, z = 60.
  go->transform().SetLocalPosition({static_cast<float>(worldmap::WrapMul(view_size, area_y)), init_pos_y,
                                    static_cast<float>(worldmap::WrapMul(view_size, area_x))});
}

void GridColor::Clear() {
  go->transform().SetLocalPosition({0, init_pos_y, 0});
  std::vector<int> triangles = mesh->Triangles();
  for (int32_t q = 0; q < side_ * side_; ++q) WriteFacing(triangles, q, false);
  mesh->SetTriangles(std::move(triangles));
}

int32_t GridColor::QuadOf(const char* operation, int32_t grid_x, int32_t grid_y) const {
  // The remainder drops the view, so the caller must pick the right overlay. With V = 10, grid
  // (23, 41) gives 3 + 10 × 1 = 13.
  if (side_ > 0 && grid_x >= 0 && grid_y >= 0) return grid_x % side_ + side_ * (grid_y % side_);
  // A negative grid would name a quad before the first; there is none to change.
  GCIO::Instance().WriteLine(std::string("GE_EXC GridColor::") + operation + " no quad for grid(" +
                             std::to_string(grid_x) + ", " + std::to_string(grid_y) + ")");
  return -1;
}

void GridColor::SetQuadFacing(int32_t q, bool up) {
  std::vector<int> triangles = mesh->Triangles();
  WriteFacing(triangles, q, up);
  mesh->SetTriangles(std::move(triangles));
}

void GridColor::AddColor(int32_t grid_x, int32_t grid_y, int32_t color_index) {
  const GridColorMgr& colors = GridColorMgr::Instance();
  const int32_t q = QuadOf("AddColor", grid_x, grid_y);
  if (q < 0) return;
  // Both counts are divisors below.
  if (colors.UVRow() <= 0 || colors.UVColumn() <= 0) {
    GCIO::Instance().WriteLine("GE_EXC GridColor::AddColor the colour atlas has no cells (GridColorMgr.Init)");
    return;
  }
  const int32_t row = worldmap::TruncDiv(color_index, colors.UVColumn());
  const int32_t column = worldmap::TruncMod(color_index, colors.UVColumn());
  const float w = 1.0f / static_cast<float>(colors.UVColumn());
  const float h = 1.0f / static_cast<float>(colors.UVRow());
  const float a = w * static_cast<float>(column);
  // Rows count from the top but v from the bottom, hence the flip. With 4 columns and 2 rows,
  // index 5 is row 1, column 1: a = 0.25, b = 0.
  const float b = 1.0f - h * static_cast<float>(worldmap::WrapAdd(row, 1));
  // Pulls all four corners inwards so that sampling does not pick up neighbouring cells.
  const float o = colors.UVFixOffset();
  std::vector<engine::Vector2> uv = mesh->Uv();
  const size_t k = 4 * size_t(q);
  uv[k] = {a + o, b + o};
  uv[k + 1] = {a + w - o, b + o};
  uv[k + 2] = {a + o, b + h - o};
  uv[k + 3] = {a + w - o, b + h - o};
  mesh->SetUv(std::move(uv));
  SetQuadFacing(q, true);
}

void GridColor::RemoveColor(int32_t grid_x, int32_t grid_y) {
  const int32_t q = QuadOf("RemoveColor", grid_x, grid_y);
  if (q >= 0) SetQuadFacing(q, false);
}
