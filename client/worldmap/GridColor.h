// The colour overlay of one view: one mesh of V × V quads, one per grid, built once. A
// coloured grid's quad shows a cell of the atlas and faces up; an uncoloured one faces down,
// so that a material culling back faces draws only coloured grids, in one draw per view.
//
// Quad q = (grid_x mod V) + V × (grid_y mod V) owns vertices 4q … 4q + 3 and triangle
// entries 6q … 6q + 5. With r = grid_y mod V and c = grid_x mod V, in the overlay's local
// space: vertex 4q = (G r, y, G c), +1 = (G (r+1), y, G c), +2 = (G r, y, G (c+1)),
// +3 = (G (r+1), y, G (c+1)). Face up: k, k+2, k+3, k, k+3, k+1 (clockwise seen from above,
// the engine's front); face down: k, k+3, k+2, k, k+1, k+3. Main thread.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {
class GameObject;
class Mesh;
}  // namespace engine

class GridColor {
 public:
  // Builds the overlay object under the colour root and its mesh, every quad face down.
  GridColor();
  GridColor(const GridColor&) = delete;
  GridColor& operator=(const GridColor&) = delete;

  // Places the overlay at the corner of view (area_x, area_y).
  void Reset(int32_t area_x, int32_t area_y);
  // Uncolours every quad and parks the overlay at the root's origin.
  void Clear();
  void AddColor(int32_t grid_x, int32_t grid_y, int32_t color_index);
  // Turns the quad face down; its texture coordinates keep the last colour.
  void RemoveColor(int32_t grid_x, int32_t grid_y);

  engine::GameObject* GO() const { return go.get(); }

  std::shared_ptr<engine::GameObject> go;
  std::shared_ptr<engine::Mesh> mesh;
  float init_pos_y = 0;

 private:
  // The quad of a grid of this view, or −1 (logged) for a grid no quad stands for.
  int32_t QuadOf(const char* operation, int32_t grid_x, int32_t grid_y) const;
  void SetQuadFacing(int32_t q, bool up);

  int32_t side_ = 0;  // V when the mesh was built
};
