/*
 * Decides whether a material needs blending, from its shader name, colour and texture in turn, and
 * supplies one shared default material.
 */
#include "platform/render/Material.h"

namespace engine {

bool Material::IsTransparent() const {
  static const char* const kBlendedFamilies[] = {"Sprites/", "UI/", "GUI/", "Particles/"};
  // rfind from position 0 matches only a prefix: "UI/Text" counts, "My/UI/Text" does not.
  for (const char* family : kBlendedFamilies)
    if (shader_name.rfind(family, 0) == 0) return true;
  if (shader_name.find("Transparent") != std::string::npos) return true;
  if (color.a < 1.0f) return true;
  return main_texture && main_texture->HasTransparency();
}

std::shared_ptr<Material> Material::DefaultSprite() {
  // Built on the first call and never freed. Callers share the one object, so changing it changes
  // it for all of them.
  static std::shared_ptr<Material>* m = [] {
    auto made = std::make_shared<Material>("Sprites/Default");
    made->cull_back_faces = false;
    return new std::shared_ptr<Material>(made);
  }();
  return *m;
}

}  // namespace engine
