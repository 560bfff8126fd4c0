/*
 * Supplies the shared parts of a renderer: its sorting layer by name, stored as an id, and the
 * material it draws with.
 */
#include "platform/render/Renderer.h"

#include <nlohmann/json.hpp>

#include "platform/render/SortingLayer.h"

namespace engine {

std::string Renderer::SortingLayerName() const { return SortingLayer::IDToName(sorting_layer_id); }

void Renderer::SetSortingLayerName(const std::string& name) {
  sorting_layer_id = SortingLayer::NameToID(name);
}

std::shared_ptr<Material> Renderer::EffectiveMaterial() const {
  return material ? material : DefaultMaterial();
}

std::shared_ptr<Material> Renderer::DefaultMaterial() const {
  // One material serves every renderer that keeps this default, so changing it changes them all.
  static std::shared_ptr<Material>* m = new std::shared_ptr<Material>(std::make_shared<Material>());
  return *m;
}

void Renderer::DumpFields(nlohmann::json& out) const {}

}  // namespace engine
