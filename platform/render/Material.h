// How a renderer's geometry is coloured: a texture, a colour that multiplies it, a shader
// name and whether back faces are culled. Materials are shared (std::shared_ptr): renderers
// that hold the same material are drawn in one batch when their sorting allows it.
//
//   auto m = std::make_shared<engine::Material>("Unlit/Texture");
//   m->main_texture = engine::Texture::LoadResource("grid_color");
//   m->color = {1, 1, 1, 0.5f};
//   m->cull_back_faces = true;
//
// Front faces wind clockwise as the camera sees them (the phone engine's rule, left-handed
// axes). A material is transparent, drawn after every opaque one, back to front and blended,
// when its shader name says so (it contains "Transparent", or its family is "Sprites/",
// "UI/", "GUI/" or "Particles/"), when its colour's alpha is below 1, or when its texture has transparent
// pixels. There is one drawing program for every shader name: texture × vertex colour ×
// material colour; the name is kept for the scripts and for batching. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/render/Color.h"
#include "platform/render/Texture.h"

namespace engine {

class Material {
 public:
  explicit Material(std::string shader = "Unlit/Texture") : shader_name(std::move(shader)) {}

  std::string shader_name;
  std::shared_ptr<Texture> main_texture;  // null: white
  Color color{1, 1, 1, 1};
  bool cull_back_faces = true;

  bool IsTransparent() const;
  // The material lines and world text get when they have none: white, blended, both faces.
  static std::shared_ptr<Material> DefaultSprite();
};

}  // namespace engine
