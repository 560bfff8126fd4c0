/*
 * Lays out a string through the shared text service and turns it into quads in the object's local
 * plane. Bounds and geometry both start from the same cached run and anchor offset, so they agree
 * on where the text stands. The cache follows the text, the size and the atlas version, since a
 * refilled atlas moves the glyph pictures.
 */
#include "platform/render/WorldText.h"

#include <nlohmann/json.hpp>

#include "platform/engine/GameObject.h"

namespace engine {
namespace {

// Where the anchor sits in the text's box, as fractions of its width and height from the
// top-left.
Vector2 AnchorFraction(TextAnchor a) {
  // Relies on the enum's row-by-row order: MiddleRight is 5, so 5 % 3 = 2 gives x 1.0 and 5 / 3 =
  // 1 gives y 0.5.
  int i = static_cast<int>(a);
  return Vector2((i % 3) * 0.5f, (i / 3) * 0.5f);
}

}  // namespace

std::shared_ptr<Material> WorldText::DefaultMaterial() const {
  // One material serves all world text, so a change to it shows in every instance.
  static std::shared_ptr<Material>* m = [] {
    auto made = std::make_shared<Material>("GUI/Text Shader");
    made->main_texture = TextLayout::Instance().Atlas();
    made->cull_back_faces = false;
    return new std::shared_ptr<Material>(made);
  }();
  return *m;
}

const TextRun& WorldText::Run() const {
  auto atlas = TextLayout::Instance().Atlas();
  if (run_size_ != font_size || run_text_ != text || run_atlas_version_ != atlas->Version()) {
    run_ = TextLayout::Instance().Layout(text, static_cast<float>(font_size));
    run_text_ = text;
    run_size_ = font_size;
    // Reading the version before Layout would miss the glyphs it drew, and the next call would lay
    // out again.
    run_atlas_version_ = atlas->Version();  // after the layout drew its glyphs
  }
  return run_;
}

bool WorldText::WorldBounds(const RenderView&, Bounds* bounds) const {
  if (text.empty()) return false;
  const TextRun& run = Run();
  if (run.glyphs.empty()) return false;
  Vector2 a = AnchorFraction(anchor) * Vector2(run.width, run.height);
  Matrix4x4 m = transform().LocalToWorldMatrix();
  Vector3 lo(0), hi(0);
  for (int i = 0; i < 4; ++i) {
    float px = (i & 1) ? run.width : 0, py = (i & 2) ? run.height : 0;
    // Layout y runs down and local y up, hence the swapped subtraction. A centred 100x32 run at
    // 0.02 puts its top-left corner at (-1, 0.32).
    Vector3 local((px - a.x) * character_size, (a.y - py) * character_size, 0);
    Vector3 w = Vector3(m * Vector4(local, 1));
    // The first corner seeds the box; otherwise the world origin would be included.
    lo = i ? glm::min(lo, w) : w;
    hi = i ? glm::max(hi, w) : w;
  }
  bounds->min = lo;
  bounds->max = hi;
  return true;
}

bool WorldText::BuildGeometry(const RenderView&, const Material& material, RenderGeometry& out) const {
  if (text.empty()) return false;
  const TextRun& run = Run();
  if (run.glyphs.empty()) return false;
  Vector2 a = AnchorFraction(anchor) * Vector2(run.width, run.height);
  Matrix4x4 m = transform().LocalToWorldMatrix();
  Color32 c = ToColor32(color * material.color);
  auto world = [&](float px, float py) {
    return Vector3(m * Vector4((px - a.x) * character_size, (a.y - py) * character_size, 0, 1));
  };
  const size_t start = out.vertices.size();
  for (const PlacedGlyph& g : run.glyphs) {
    // Indices count from this text's first vertex, not from the start of the buffer: the second
    // glyph has base 4 and uses 4, 5, 6, 6, 5, 7.
    uint32_t base = static_cast<uint32_t>(out.vertices.size() - start);
    out.vertices.push_back({world(g.x, g.y), {g.uv_min.x, g.uv_max.y}, c});
    out.vertices.push_back({world(g.x + g.width, g.y), {g.uv_max.x, g.uv_max.y}, c});
    out.vertices.push_back({world(g.x, g.y + g.height), {g.uv_min.x, g.uv_min.y}, c});
    out.vertices.push_back({world(g.x + g.width, g.y + g.height), {g.uv_max.x, g.uv_min.y}, c});
    // Clockwise for a viewer looking along the object's +z: top-left, top-right, bottom-left.
    const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t i : idx) out.indices.push_back(base + i);
  }
  return true;
}

void WorldText::DumpFields(nlohmann::json& out) const {
  out["text"] = text;
  out["font_size"] = font_size;
  out["character_size"] = character_size;
  out["color"] = nlohmann::json::array({color.r, color.g, color.b, color.a});
  out["anchor"] = static_cast<int>(anchor);
}

}  // namespace engine
