/*
 * Stores a mesh's vertices, per-vertex arrays and triangles, checking each list before it replaces
 * the old one. Vertices go in first, since the other setters check against their count. Copying
 * and moving setters share one template each, and a stored change ends in Changed().
 */
#include "platform/render/Mesh.h"

#include <algorithm>
#include <utility>

#include "platform/engine/Debug.h"

namespace engine {

// Logs the reason and returns false, so a setter can refuse in one statement.
bool Mesh::Refuse(const std::string& what) const {
  Debug::LogError("[Mesh] " + (name_.empty() ? std::string("mesh") : "\"" + name_ + "\"") + ": " + what);
  return false;
}

// Drops any per-vertex array whose length no longer fits, but keeps the triangles, which may now
// point past the end; IsDrawable catches that.
template <class V>
void Mesh::PutVertices(V&& vertices) {
  vertices_ = std::forward<V>(vertices);
  size_t n = vertices_.size();
  if (normals_.size() != n) normals_.clear();
  if (uv_.size() != n) uv_.clear();
  if (colors_.size() != n) colors_.clear();
  // Without vertices the bounds stay at their default value.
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

// An empty list is accepted and removes the array; any other must have one value per vertex. A
// refused list leaves the old one in place.
template <class A, class V>
bool Mesh::PutPerVertex(A& array, V&& values, const char* what) {
  if (!values.empty() && values.size() != vertices_.size())
    return Refuse(std::to_string(values.size()) + " " + what + " for " + std::to_string(vertices_.size()) + " vertices");
  array = std::forward<V>(values);
  Changed();
  return true;
}

template <class V>
bool Mesh::PutTriangles(V&& triangles) {
  if (triangles.size() % 3 != 0)
    return Refuse("triangle list of " + std::to_string(triangles.size()) + " indices is not a multiple of 3");
  int n = VertexCount();
  int max_index = -1;
  // The whole list is checked before anything is stored, so a bad index leaves the old triangles
  // intact.
  for (size_t i = 0; i < triangles.size(); ++i) {
    if (triangles[i] < 0 || triangles[i] >= n)
      return Refuse("triangle index " + std::to_string(triangles[i]) + " at " + std::to_string(i) +
                    " out of range for " + std::to_string(n) + " vertices");
    max_index = std::max(max_index, triangles[i]);
  }
  triangles_ = std::forward<V>(triangles);
  // The highest index, or -1 for an empty list, lets IsDrawable check the mesh without walking the
  // triangles.
  max_index_ = max_index;
  Changed();
  return true;
}

void Mesh::SetVertices(const std::vector<Vector3>& vertices) { PutVertices(vertices); }
void Mesh::SetVertices(std::vector<Vector3>&& vertices) { PutVertices(std::move(vertices)); }
bool Mesh::SetNormals(const std::vector<Vector3>& normals) { return PutPerVertex(normals_, normals, "normals"); }
bool Mesh::SetNormals(std::vector<Vector3>&& normals) { return PutPerVertex(normals_, std::move(normals), "normals"); }
bool Mesh::SetUv(const std::vector<Vector2>& uv) { return PutPerVertex(uv_, uv, "texture coordinates"); }
bool Mesh::SetUv(std::vector<Vector2>&& uv) { return PutPerVertex(uv_, std::move(uv), "texture coordinates"); }
bool Mesh::SetColors(const std::vector<Color>& colors) { return PutPerVertex(colors_, colors, "colours"); }
bool Mesh::SetColors(std::vector<Color>&& colors) { return PutPerVertex(colors_, std::move(colors), "colours"); }
bool Mesh::SetTriangles(const std::vector<int>& triangles) { return PutTriangles(triangles); }
bool Mesh::SetTriangles(std::vector<int>&& triangles) { return PutTriangles(std::move(triangles)); }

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

// After going from 4 vertices to 3, triangles that use index 3 fail the test 3 < 3. An empty list
// always passes with -1. warned_ keeps a mesh tested every frame from filling the log.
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
