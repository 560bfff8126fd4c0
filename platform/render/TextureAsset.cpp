#include "platform/render/TextureAsset.h"

#include <mutex>

#include "platform/assets/AssetBundle.h"

namespace engine {

void RegisterTextureDecoder() {
  static std::once_flag once;
  std::call_once(once, [] {
    AssetBundle::RegisterDecoder(AssetKind::Texture,
                                 [](const uint8_t* data, size_t size, const std::string& label) -> std::shared_ptr<Asset> {
                                   // Runs on the loader thread: the bundle logs the refusal
                                   // on the main thread.
                                   std::string error;
                                   auto t = Texture::DecodePng(data, size, label, &error);
                                   return t ? std::make_shared<TextureAsset>(std::move(t)) : nullptr;
                                 });
  });
}

}  // namespace engine
