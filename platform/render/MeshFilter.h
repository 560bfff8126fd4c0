// Holds the mesh a MeshRenderer on the same object draws.
//
//   auto filter = go->AddComponent<engine::MeshFilter>();
//   filter->SetSharedMesh(quad);          // shared with every copy made by Instantiate
//   auto own = filter->GetMesh();         // this object's own copy, made on first use
//   own->SetTriangles(...);               // changes this object only
//
// GetMesh copies the shared mesh the first time it is called (an empty mesh when there is
// none), so a copy made from a template can change its mesh without changing the template's
// or its siblings'. After that the shared mesh and the own mesh are the same. Main thread.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/render/Mesh.h"

namespace engine {

class MeshFilter : public Copyable<MeshFilter> {
 public:
  MeshFilter() = default;
  // A copy shares the original's mesh until it asks for its own.
  MeshFilter(const MeshFilter& other) : Copyable<MeshFilter>(other), shared_(other.shared_) {}

  const std::shared_ptr<Mesh>& SharedMesh() const { return shared_; }
  void SetSharedMesh(std::shared_ptr<Mesh> mesh) { shared_ = std::move(mesh); own_ = false; }
  // This object's own mesh, copied from the shared one on first use.
  std::shared_ptr<Mesh> GetMesh();
  // Makes `mesh` this object's own mesh.
  void SetMesh(std::shared_ptr<Mesh> mesh) { shared_ = std::move(mesh); own_ = true; }

 private:
  std::shared_ptr<Mesh> shared_;
  bool own_ = false;
};

}  // namespace engine
