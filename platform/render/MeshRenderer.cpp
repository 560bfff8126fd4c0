/*
 * Supplies one object's mesh to the frame builder in two steps: a world-space box for culling,
 * then world-space vertices with indices. Both go through DrawnMesh, so they refuse the same
 * meshes, and neither keeps state between calls.
 */
#include "platform/render/MeshRenderer.h"

#include <nlohmann/json.hpp>

#include "platform/engine/GameObject.h"
#include "platform/render/MeshFilter.h"

namespace engine {

const Mesh* MeshRenderer::DrawnMesh() const {
  auto filter = GetComponent<MeshFilter>();
  if (!filter || !filter->SharedMesh()) return nullptr;
  const Mesh* mesh = filter->SharedMesh().get();
  if (mesh->Triangles().empty() || !mesh->IsDrawable()) return nullptr;
  return mesh;
}

bool MeshRenderer::WorldBounds(const RenderView&, Bounds* bounds) const {
  const Mesh* mesh = DrawnMesh();
  if (!mesh) return false;
  Matrix4x4 m = transform().LocalToWorldMatrix();
  const Bounds& b = mesh->GetBounds();
  Vector3 lo(0), hi(0);
  // The bits of i pick max or min per axis: i = 5 (binary 101) takes max x, min y, max z. Under
  // rotation any corner may be the outermost.
  for (int i = 0; i < 8; ++i) {
    Vector3 corner((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
    Vector3 w = Vector3(m * Vector4(corner, 1));
    // The first corner seeds both ends; starting from zero would stretch the box to the world
    // origin.
    lo = i ? glm::min(lo, w) : w;
    hi = i ? glm::max(hi, w) : w;
  }
  bounds->min = lo;
  bounds->max = hi;
  return true;
}

bool MeshRenderer::BuildGeometry(const RenderView&, const Material& material, RenderGeometry& out) const {
  const Mesh* mesh = DrawnMesh();
  if (!mesh) return false;
  Matrix4x4 m = transform().LocalToWorldMatrix();
  const auto& vertices = mesh->Vertices();
  const auto& uv = mesh->Uv();
  const auto& colors = mesh->Colors();
  bool has_uv = uv.size() == vertices.size();
  bool has_colors = colors.size() == vertices.size();
  Color32 plain = ToColor32(material.color);
  size_t first = out.vertices.size();
  out.vertices.resize(first + vertices.size());
  DrawVertex* dst = out.vertices.data() + first;
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Vector3& v = vertices[i];
    dst[i].position = Vector3(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3]);
    dst[i].uv = has_uv ? uv[i] : Vector2(0, 0);
    dst[i].color = has_colors ? ToColor32(colors[i] * material.color) : plain;
  }
  const auto& triangles = mesh->Triangles();
  // These indices still count from 0 within this mesh; BuildScene adds the vertex base, so adding
  // it here would shift them twice.
  out.indices.insert(out.indices.end(), triangles.begin(), triangles.end());
  return true;
}

void MeshRenderer::DumpFields(nlohmann::json& out) const {
  auto filter = GetComponent<MeshFilter>();
  out["has_mesh"] = filter && filter->SharedMesh() != nullptr;
}

}  // namespace engine
