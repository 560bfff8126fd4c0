// Triangle geometry: vertices with optional normals, texture coordinates and colours, and a
// list of triangles as indices into the vertices. The arrays are read and written whole, as
// the game code does (read the array, change entries, write it back).
//
//   auto mesh = std::make_shared<engine::Mesh>();
//   mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
//   mesh->SetUv({{0, 0}, {0, 1}, {1, 0}});
//   mesh->SetTriangles({0, 1, 2});                 // clockwise as seen from the front
//
// Rules, checked where the arrays are written:
// - SetTriangles refuses (one "GE_EXC" line, false, the old list kept) a list whose length is
//   not a multiple of 3 or that names a vertex past the end.
// - Normals, texture coordinates and colours are either empty or one per vertex; a mismatch
//   is refused the same way. Assign vertices before the rest, as the game code does; a new
//   vertex array of another length drops the other arrays that no longer match.
// - A mesh whose triangles name vertices that are gone (fewer vertices written later) is not
//   drawn, and says so once (IsDrawable).
// Every change raises Version(), so a drawing backend knows when to upload again. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Color.h"

namespace engine {

struct Bounds {
  Vector3 min{0, 0, 0};
  Vector3 max{0, 0, 0};
  Vector3 Center() const { return (min + max) * 0.5f; }
  Vector3 Extents() const { return (max - min) * 0.5f; }
};

class Mesh {
 public:
  Mesh() = default;
  explicit Mesh(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  const std::vector<Vector3>& Vertices() const { return vertices_; }
  const std::vector<Vector3>& Normals() const { return normals_; }
  const std::vector<Vector2>& Uv() const { return uv_; }
  const std::vector<Color>& Colors() const { return colors_; }
  const std::vector<int>& Triangles() const { return triangles_; }

  // An array the caller keeps is copied into the mesh's own, which keeps its storage: a writer
  // rebuilding a mesh every frame from arrays of its own allocates nothing. One it gives up is
  // moved in.
  void SetVertices(const std::vector<Vector3>& vertices);
  void SetVertices(std::vector<Vector3>&& vertices);
  bool SetNormals(const std::vector<Vector3>& normals);
  bool SetNormals(std::vector<Vector3>&& normals);
  bool SetUv(const std::vector<Vector2>& uv);
  bool SetUv(std::vector<Vector2>&& uv);
  bool SetColors(const std::vector<Color>& colors);
  bool SetColors(std::vector<Color>&& colors);
  bool SetTriangles(const std::vector<int>& triangles);
  bool SetTriangles(std::vector<int>&& triangles);
  void Clear();

  int VertexCount() const { return static_cast<int>(vertices_.size()); }
  // Local-space box around every vertex (all zero for an empty mesh).
  const Bounds& GetBounds() const { return bounds_; }
  // Every triangle index names a vertex; logs once when it does not.
  bool IsDrawable() const;
  uint64_t Version() const { return version_; }

 private:
  bool Refuse(const std::string& what) const;
  void Changed() { ++version_; warned_ = false; }
  template <class V>
  void PutVertices(V&& vertices);
  template <class A, class V>
  bool PutPerVertex(A& array, V&& values, const char* what);
  template <class V>
  bool PutTriangles(V&& triangles);

  std::string name_;
  std::vector<Vector3> vertices_;
  std::vector<Vector3> normals_;
  std::vector<Vector2> uv_;
  std::vector<Color> colors_;
  std::vector<int> triangles_;
  int max_index_ = -1;  // largest triangle index, -1 for none
  Bounds bounds_;
  uint64_t version_ = 1;
  mutable bool warned_ = false;
};

}  // namespace engine
