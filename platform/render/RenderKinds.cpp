/*
 * Registers the texture decoder on each call and, behind a once flag, the "Camera" component kind,
 * whose three named fields are tied to the members that a bundle's values fill.
 */
#include "platform/render/RenderKinds.h"

#include <mutex>

#include "platform/assets/TypeRegistry.h"
#include "platform/engine/Camera.h"
#include "platform/render/TextureAsset.h"

namespace engine {

void RegisterRenderKinds() {
  RegisterTextureDecoder();
  static std::once_flag once;
  std::call_once(once, [] {
    TypeRegistry::Instance()
        .RegisterComponent<Camera>("Camera")
        .Field("field_of_view", &Camera::field_of_view)
        .Field("near_clip_plane", &Camera::near_clip_plane)
        .Field("far_clip_plane", &Camera::far_clip_plane);
  });
}

}  // namespace engine
