// What the render model adds to asset bundles: their texture entries as engine textures
// (TextureAsset.h) and the component kind "Camera" (field_of_view, near_clip_plane,
// far_clip_plane) for scenes that bring their own camera. Once; call it before the first
// bundle load.
#pragma once

namespace engine {

void RegisterRenderKinds();

}  // namespace engine
