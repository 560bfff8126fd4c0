// The texture entries of asset bundles as engine textures, so that templates and materials can
// name a bundle's pictures. The bundle knows nothing of textures: RegisterTextureDecoder
// installs the PNG decoder for its texture kind (once; call it before the first bundle load).
//
//   engine::RegisterTextureDecoder();
//   auto t = engine::AssetCast<engine::TextureAsset>(bundle->LoadAsset("Assets/x/flag"));
//   if (t) material->main_texture = t->texture;
//
// A corrupt picture is refused like any corrupt entry: one line naming bundle and entry, null.
#pragma once

#include <memory>

#include "platform/assets/Asset.h"
#include "platform/render/Texture.h"

namespace engine {

class TextureAsset : public Asset {
 public:
  explicit TextureAsset(std::shared_ptr<Texture> t) : Asset(AssetKind::Texture), texture(std::move(t)) {}
  std::shared_ptr<Texture> texture;
};

void RegisterTextureDecoder();

}  // namespace engine
