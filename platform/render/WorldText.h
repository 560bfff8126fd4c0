// Text drawn in the 3D scene, in the object's local x/y plane, readable from in front (from a
// camera looking along the object's +z), like a sign. Labels and map text use it.
//
//   auto t = go->AddComponent<engine::WorldText>();
//   t->text = "洛阳 Luoyang";
//   t->font_size = 32;              // pixels of the glyph raster
//   t->character_size = 0.02f;      // world units per raster pixel
//   t->anchor = engine::TextAnchor::MiddleCenter;
//
// Lines break at "\n". Glyphs come from the shared font service (the Latin font first, then a
// CJK font for what it lacks); the glyph pictures live in one atlas texture, so all world text
// of one sorting layer and order draws in one batch. It always draws with the text material
// (the atlas, blended, both faces); `material` is not used, `color` colours it. Empty text
// draws nothing. Main thread.
#pragma once

#include <string>

#include "platform/render/Renderer.h"
#include "platform/render/TextLayout.h"

namespace engine {

enum class TextAnchor {
  UpperLeft = 0, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

class WorldText : public Copyable<WorldText, Renderer> {
 public:
  std::string text;
  int font_size = 32;
  float character_size = 0.02f;
  Color color{1, 1, 1, 1};
  TextAnchor anchor = TextAnchor::MiddleCenter;

  const char* TypeName() const override { return "WorldText"; }
  std::shared_ptr<Material> EffectiveMaterial() const override { return DefaultMaterial(); }
  bool WorldBounds(const RenderView& view, Bounds* bounds) const override;
  bool BuildGeometry(const RenderView& view, const Material& material,
                     RenderGeometry& out) const override;
  void DumpFields(nlohmann::json& out) const override;

 protected:
  std::shared_ptr<Material> DefaultMaterial() const override;

 private:
  // The layout of the current text; laid out again when the text, the size or the atlas
  // changed.
  const TextRun& Run() const;

  mutable TextRun run_;
  mutable std::string run_text_;
  mutable int run_size_ = -1;
  mutable uint64_t run_atlas_version_ = 0;
};

}  // namespace engine
