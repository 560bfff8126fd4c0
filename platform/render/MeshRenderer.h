// Draws the mesh of the MeshFilter on the same object with the renderer's material, placed by
// the object's transform. Nothing is drawn without a filter or a mesh, or for a mesh that is
// not drawable (Mesh::IsDrawable).
//
//   go->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
//   auto r = go->AddComponent<engine::MeshRenderer>();
//   r->material = material;
#pragma once

#include "platform/render/Renderer.h"

namespace engine {

class MeshRenderer : public Copyable<MeshRenderer, Renderer> {
 public:
  const char* TypeName() const override { return "MeshRenderer"; }
  bool WorldBounds(const RenderView& view, Bounds* bounds) const override;
  bool BuildGeometry(const RenderView& view, const Material& material,
                     RenderGeometry& out) const override;
  void DumpFields(nlohmann::json& out) const override;

 private:
  const Mesh* DrawnMesh() const;
};

}  // namespace engine
