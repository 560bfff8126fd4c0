#include "platform/render/Mesh.h"

#include <algorithm>

#include "platform/engine/Debug.h"

namespace engine {

bool Mesh::Refuse(const std::string& what) const {
  Debug::LogError("[Mesh] " + (name_.empty() ? std::string("mesh") : "\"" + name_ + "\"") + ": " + what);
  return false;
}

void Mesh::SetVertices(std::vector<Vector3> vertices) {
  vertices_ = std::move(vertices);
  size_t n = vertices_.size();
  if (normals_.size() != n) normals_.clear();
  if (uv_.size() != n) uv_.clear();
  if (colors_.size() != n) colors_.clear();
  bounds_ = Bounds{};
  if (!vertices_.empty()) {
    bounds_.min = bounds_.max = vertices_[0];
    for (const Vector3& v : vertices_) {
      bounds_.min = glm::min(bounds_.min, v);
      bounds_.max = glm::max(bounds_.max, v);
    }
  }
  Changed();
}

bool Mesh::SetNormals(std::vector<Vector3> normals) {
  if (!normals.empty() && normals.size() != vertices_.size())
    return Refuse(std::to_string(normals.size()) + " normals for " + std::to_string(vertices_.size()) + " vertices");
  normals_ = std::move(normals);
  Changed();
  return true;
}

bool Mesh::SetUv(std::vector<Vector2> uv) {
  if (!uv.empty() && uv.size() != vertices_.size())
    return Refuse(std::to_string(uv.size()) + " texture coordinates for " + std::to_string(vertices_.size()) + " vertices");
  uv_ = std::move(uv);
  Changed();
  return true;
}

bool Mesh::SetColors(std::vector<Color> colors) {
  if (!colors.empty() && colors.size() != vertices_.size())
    return Refuse(std::to_string(colors.size()) + " colours for " + std::to_string(vertices_.size()) + " vertices");
  colors_ = std::move(colors);
  Changed();
  return true;
}

bool Mesh::SetTriangles(std::vector<int> triangles) {
  if (triangles.size() % 3 != 0)
    return Refuse("triangle list of " + std::to_string(triangles.size()) + " indices is not a multiple of 3");
  int n = VertexCount();
  int max_index = -1;
  for (size_t i = 0; i < triangles.size(); ++i) {
    if (triangles[i] < 0 || triangles[i] >= n)
      return Refuse("triangle index " + std::to_string(triangles[i]) + " at " + std::to_string(i) +
                    " out of range for " + std::to_string(n) + " vertices");
    max_index = std::max(max_index, triangles[i]);
  }
  triangles_ = std::move(triangles);
  max_index_ = max_index;
  Changed();
  return true;
}

void Mesh::Clear() {
  vertices_.clear();
  normals_.clear();
  uv_.clear();
  colors_.clear();
  triangles_.clear();
  max_index_ = -1;
  bounds_ = Bounds{};
  Changed();
}

bool Mesh::IsDrawable() const {
  int n = VertexCount();
  bool ok = max_index_ < n;
  if (!ok && !warned_) {
    warned_ = true;
    Refuse("not drawn: triangles name vertices past the " + std::to_string(n) + " it has");
  }
  return ok;
}

}  // namespace engine
