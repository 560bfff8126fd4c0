/*
 * Makes an object visible as a flat square by giving it a mesh and an unlit material of its own.
 */
#include "tests/worldmap/support/Squares.h"

#include <memory>

#include "platform/engine/GameObject.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

void AddSquare(engine::GameObject& go, float side, engine::Color colour) {
  const float h = side / 2;
  auto mesh = std::make_shared<engine::Mesh>("square");
  // For side 2, h is 1 and the corners in (x, z) are (-1,-1), (-1,1), (1,-1), (1,1).
  mesh->SetVertices({{-h, 0, -h}, {-h, 0, h}, {h, 0, -h}, {h, 0, h}});
  mesh->SetTriangles({0, 1, 3, 0, 3, 2});  // clockwise seen from above
  go.AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
  auto material = std::make_shared<engine::Material>("Unlit/Color");
  material->color = colour;
  go.AddComponent<engine::MeshRenderer>()->material = material;
}
