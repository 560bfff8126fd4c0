/*
 * Holds the out-of-line parts of the asset types: kind names for messages, destruction of
 * templates and the field list of records, which is searched linearly.
 */
#include "platform/assets/Asset.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace engine {

const char* AssetKindName(AssetKind k) {
  switch (k) {
    case AssetKind::Template: return "template";
    case AssetKind::DataAsset: return "data asset";
    case AssetKind::Text: return "text";
    case AssetKind::AudioClip: return "audio clip";
    case AssetKind::Texture: return "texture";
    case AssetKind::Skeleton: return "skeleton";
    case AssetKind::UIPackage: return "UI package";
    case AssetKind::Scene: return "scene";
  }
  // Reached only by a value outside the enumeration, such as one cast from a stored byte.
  return "unknown";
}

void TemplateAsset::Destroy() {
  Asset::Destroy();
  if (root) DestroyImmediate(root.get());
}

const Value* RecordFields::Find(const std::string& name) const {
  for (const auto& f : fields)
    if (f.first == name) return &f.second;
  return nullptr;
}

void RecordFields::Set(const std::string& name, Value v) {
  // Replacing a value keeps the field's position, so the stored order survives edits; only new
  // names go to the end.
  for (auto& f : fields) {
    if (f.first == name) {
      f.second = std::move(v);
      return;
    }
  }
  fields.emplace_back(name, std::move(v));
}

}  // namespace engine
