// Base of everything drawn in the 3D scene: enabled (the component's flag), a sorting layer
// and order, and a material. The kinds are MeshRenderer, LineRenderer and WorldText; the
// render model asks each for its world-space triangles once per frame (RenderFrame.h).
//
//   auto r = go->GetComponent<engine::Renderer>();
//   r->sorting_layer_id = engine::SortingLayer::NameToID("world_text");
//   r->sorting_order = 10;
//   r->SetEnabled(false);                       // not drawn
//
// Renderers are copied by Instantiate; the copy shares the material (a material belongs to
// the content, not to one object). Main thread.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/RenderFrame.h"

namespace engine {

class Renderer : public Component {
 public:
  int sorting_layer_id = 0;
  int sorting_order = 0;
  std::shared_ptr<Material> material;  // null: the kind's default material

  std::string SortingLayerName() const;
  // An unknown name selects the default layer, as the phone engine does.
  void SetSortingLayerName(const std::string& name);
  // The material drawn with: `material`, or the kind's default.
  virtual std::shared_ptr<Material> EffectiveMaterial() const;

  // --- For the render model ---
  virtual const char* TypeName() const = 0;
  // World-space box of what is drawn; false when there is nothing to draw.
  virtual bool WorldBounds(const RenderView& view, Bounds* bounds) const = 0;
  // Appends this frame's triangles; false (nothing appended) when there is nothing to draw.
  // `material` is EffectiveMaterial(); vertex colours are multiplied by its colour here.
  virtual bool BuildGeometry(const RenderView& view, const Material& material,
                             RenderGeometry& out) const = 0;
  // The kind's main fields, for the scene dump.
  virtual void DumpFields(nlohmann::json& out) const;

 protected:
  virtual std::shared_ptr<Material> DefaultMaterial() const;
};

}  // namespace engine
