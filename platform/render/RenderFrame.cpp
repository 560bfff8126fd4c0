/*
 * Turns the scene and the overlay list into flat vertex and index arrays, plus batches to be drawn
 * in order. BuildRenderFrame clears the frame, culls, sorts and batches the renderers if there is
 * a camera, then appends the overlay, which needs none. Scene and overlay keep separate arrays. A
 * batch is one contiguous run of indices, so geometry has to be appended in drawing order, and
 * indices are absolute within their own vertex array.
 */
#include "platform/render/RenderFrame.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/Camera.h"
#include "platform/engine/Scene.h"
#include "platform/render/Overlay.h"
#include "platform/render/Renderer.h"
#include "platform/render/SortingLayer.h"
#include "platform/render/TextLayout.h"

namespace engine {
namespace {

// Sort record of a renderer that passed culling. Its pointers are borrowed and used only while
// BuildScene runs.
struct Item {
  Renderer* renderer;
  Material* material;
  Texture* texture;
  bool transparent;
  int layer_value;
  int sorting_order;
  float distance;
  size_t seq;  // scene order: ties keep it
};

// Gribb-Hartmann planes of the view-projection matrix: a box is outside when all its
// corners are behind one plane.
bool OutsideFrustum(const Matrix4x4& vp, const Bounds& b) {
  // glm stores columns, so after the transpose t[i] is row i and clip x is dot(t[0], p). The
  // condition -w <= x then reads dot(t[3] + t[0], p) >= 0, and the other five planes follow alike.
  glm::mat4 t = glm::transpose(vp);
  Vector4 planes[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (const Vector4& p : planes) {
    // The corner furthest along the plane's normal.
    Vector3 far(p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y, p.z >= 0 ? b.max.z : b.min.z);
    // When even the furthest corner is behind, all eight are. Only the sign matters, so the planes
    // need no normalising.
    if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0) return true;
  }
  // A box beyond a frustum edge but not wholly behind a single plane also ends here; it costs a
  // draw but loses nothing visible.
  return false;
}

// Layer and sorting order are not compared: items arrive already sorted, so joining neighbours
// from different layers keeps their order. The batch then carries the layer values of its first
// item.
bool SameBatch(const DrawBatch& b, const Texture* texture, bool blend, bool cull) {
  return b.texture.get() == texture && b.blend == blend && b.cull_back_faces == cull;
}

void BuildScene(const RenderView& view, RenderFrame* frame) {
  std::vector<Item> items;
  size_t seq = 0;
  for (const auto& go : Scene::Instance().Objects()) {
    if (go->IsBeingDestroyed() || !go->ActiveInHierarchy()) continue;
    for (const auto& c : go->Components()) {
      auto* r = dynamic_cast<Renderer*>(c.get());
      if (!r || !r->IsActiveAndEnabled()) continue;
      // Counted before any test, so the refused and culled counts are parts of this one.
      ++frame->stats.renderers;
      Bounds bounds;
      if (!r->WorldBounds(view, &bounds)) {
        ++frame->stats.refused;
        continue;
      }
      if (OutsideFrustum(view.view_projection, bounds)) {
        ++frame->stats.culled;
        continue;
      }
      std::shared_ptr<Material> m = r->EffectiveMaterial();
      Item it;
      it.renderer = r;
      it.material = m.get();  // renderers and the defaults keep it alive through the frame
      it.texture = m->main_texture ? m->main_texture.get() : Texture::White().get();
      it.transparent = m->IsTransparent();
      it.layer_value = SortingLayer::GetLayerValueFromID(r->sorting_layer_id);
      it.sorting_order = r->sorting_order;
      it.distance = glm::length(bounds.Center() - view.position);
      it.seq = seq++;
      items.push_back(it);
    }
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    // Transparency outranks the layer: an opaque item in layer value 5 is drawn before a
    // transparent one in layer value 0, because blending needs the opaque picture behind it.
    if (a.transparent != b.transparent) return !a.transparent;
    if (a.layer_value != b.layer_value) return a.layer_value < b.layer_value;
    if (a.sorting_order != b.sorting_order) return a.sorting_order < b.sorting_order;
    if (!a.transparent) {
      // Opaque: the depth buffer settles overlaps, so group by material for fewer draws.
      if (a.texture != b.texture) return a.texture < b.texture;
      // Address order means nothing in itself; it only brings equal materials together.
      if (a.material != b.material) return a.material < b.material;
      // Near to far, so the depth test can reject hidden pixels early.
      if (a.distance != b.distance) return a.distance < b.distance;
    } else if (a.distance != b.distance) {
      // Far to near, since a blended surface must find what lies behind it already drawn.
      return a.distance > b.distance;
    }
    // std::sort is not stable; this unique last key keeps equal items in scene order from frame to
    // frame.
    return a.seq < b.seq;
  });

  RenderGeometry out{frame->vertices, frame->indices};
  for (const Item& it : items) {
    // Both sizes serve twice: as the start of this renderer's geometry and as the point to roll
    // back to.
    uint32_t base = static_cast<uint32_t>(frame->vertices.size());
    size_t first_index = frame->indices.size();
    if (!it.renderer->BuildGeometry(view, *it.material, out)) {
      // A refusing renderer may already have written something. Leftovers would fall inside the
      // index range of a later batch.
      frame->vertices.resize(base);
      frame->indices.resize(first_index);
      ++frame->stats.refused;
      continue;
    }
    // Renderers number their vertices from 0. With base 100 the triangle 0, 1, 2 becomes 100, 101,
    // 102, which lets several renderers share one draw.
    for (size_t i = first_index; i < frame->indices.size(); ++i) frame->indices[i] += base;
    uint32_t count = static_cast<uint32_t>(frame->indices.size() - first_index);
    bool blend = it.transparent;
    bool cull = it.material->cull_back_faces;
    // Only the last batch can grow: extending an earlier one would break its contiguous range and
    // the drawing order.
    if (!frame->batches.empty() && SameBatch(frame->batches.back(), it.texture, blend, cull)) {
      frame->batches.back().index_count += count;
      frame->batches.back().renderer_count++;
    } else {
      DrawBatch b;
      b.texture = it.material->main_texture ? it.material->main_texture : Texture::White();
      b.blend = blend;
      b.cull_back_faces = cull;
      b.layer_value = it.layer_value;
      b.sorting_order = it.sorting_order;
      b.first_index = static_cast<uint32_t>(first_index);
      b.index_count = count;
      b.renderer_count = 1;
      frame->batches.push_back(b);
    }
    frame->stats.triangles += static_cast<int>(count / 3);
  }
}

// Rounds outwards to whole pixels, so partly covered edge pixels stay visible. With x = 10.4 and
// width 5.2 the right edge is 15.6, giving x = 10 and width 16 - 10 = 6. A negative size becomes
// 0.
PixelRect ClipRect(const OverlayRect& r) {
  PixelRect p;
  p.x = static_cast<int>(std::floor(r.x));
  p.y = static_cast<int>(std::floor(r.y));
  p.width = std::max(0, static_cast<int>(std::ceil(r.x + r.width)) - p.x);
  p.height = std::max(0, static_cast<int>(std::ceil(r.y + r.height)) - p.y);
  return p;
}

// The overlay batch the next item goes into: the last one while texture, clip and masks stay.
// A new batch with masks puts their triangles first.
DrawBatch& OverlayBatch(RenderFrame* frame, const std::shared_ptr<Texture>& texture, bool clipped,
                        const PixelRect& clip, const std::vector<OverlayMask>& masks) {
  // The rectangles are compared only when clipping is on, so a leftover clip value in unclipped
  // items does not split a batch.
  if (frame->overlay_batches.empty() || frame->overlay_batches.back().texture != texture ||
      frame->overlay_batches.back().clipped != clipped ||
      (clipped && !(frame->overlay_batches.back().clip == clip)) ||
      frame->overlay_batches.back().masks != masks) {
    DrawBatch b;
    b.masks = masks;
    b.mask_first_index = static_cast<uint32_t>(frame->overlay_indices.size());
    for (const OverlayMask& m : masks) {
      uint32_t base = static_cast<uint32_t>(frame->overlay_vertices.size());
      for (const Vector2& c : m.corners) frame->overlay_vertices.push_back({{c.x, c.y, 0}, {0, 0}, {255, 255, 255, 255}});
      // Two triangles fanned from the first corner cover the quad, which relies on the corners
      // running around a convex shape.
      const uint32_t idx[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
      frame->overlay_indices.insert(frame->overlay_indices.end(), idx, idx + 6);
    }
    b.texture = texture;
    b.blend = true;
    b.cull_back_faces = false;
    b.depth_test = false;
    b.clipped = clipped;
    b.clip = clip;
    // Read after the mask triangles went in. Two masks starting at index 30 fill 30 to 41, so the
    // batch's own range starts at 42 and leaves them out.
    b.first_index = static_cast<uint32_t>(frame->overlay_indices.size());
    // The callers raise index_count as they append their triangles.
    frame->overlay_batches.push_back(b);
  }
  return frame->overlay_batches.back();
}

// Where a point of an item's own pixels lands on the screen.
Vector2 Place(const OverlayTransform* t, const Vector2& p) { return t ? t->Apply(p) : p; }

// The quad p0 (top-left) .. p1 (bottom-right) in the item's own pixels.
void AppendOverlayQuad(RenderFrame* frame, const std::shared_ptr<Texture>& texture, bool clipped,
                       const PixelRect& clip, const std::vector<OverlayMask>& masks, const Vector2& p0, const Vector2& p1,
                       const Vector2& uv_min, const Vector2& uv_max, Color32 color,
                       const OverlayTransform* transform = nullptr) {
  // This has to precede reading base, because a new batch with masks adds vertices of its own. The
  // reference stays valid since no batch is added below.
  DrawBatch& b = OverlayBatch(frame, texture, clipped, clip, masks);
  uint32_t base = static_cast<uint32_t>(frame->overlay_vertices.size());
  auto vertex = [&](float x, float y, float u, float v) {
    Vector2 at = Place(transform, {x, y});
    frame->overlay_vertices.push_back({{at.x, at.y, 0}, {u, v}, color});
  };
  // p0 is the top-left corner on screen, where the texture's top (uv_max.y) shows.
  vertex(p0.x, p0.y, uv_min.x, uv_max.y);
  vertex(p1.x, p0.y, uv_max.x, uv_max.y);
  vertex(p0.x, p1.y, uv_min.x, uv_min.y);
  vertex(p1.x, p1.y, uv_max.x, uv_min.y);
  // The order is top-left, top-right, bottom-left, bottom-right, so the two triangles share the
  // diagonal between vertices 1 and 2.
  const uint32_t idx[6] = {base, base + 1, base + 2, base + 2, base + 1, base + 3};
  frame->overlay_indices.insert(frame->overlay_indices.end(), idx, idx + 6);
  b.index_count += 6;
}

// The ellipse inscribed in the quad p0 .. p1, as a fan of triangles about its centre, or with
// ring > 0 only the band that wide inside its edge, as a strip between the edge and an inner
// ellipse; the texture is laid over the whole quad, as on a rectangle.
void AppendOverlayEllipse(RenderFrame* frame, const std::shared_ptr<Texture>& texture, bool clipped,
                          const PixelRect& clip, const std::vector<OverlayMask>& masks, const Vector2& p0,
                          const Vector2& p1, const Vector2& uv_min, const Vector2& uv_max, Color32 color,
                          const OverlayTransform* transform, float ring) {
  // Enough segments that no chord strays a visible fraction of a pixel from the curve.
  Vector2 radius = (p1 - p0) * 0.5f;
  // The larger radius after the transform's scaling, so an enlarged ellipse gets more segments.
  float on_screen = transform ? std::max(glm::length(transform->x_axis) * std::fabs(radius.x),
                                         glm::length(transform->y_axis) * std::fabs(radius.y))
                              : std::max(std::fabs(radius.x), std::fabs(radius.y));
  // About one segment per pixel of radius: 40 gives 40 segments, whose chords stray about 0.12
  // pixel from the curve. A radius of 5 is raised to 16 segments, and 1000 is held at 256.
  const int segments = std::clamp(static_cast<int>(on_screen), 16, 256);
  // A band as wide as the smaller radius leaves no hole: the whole ellipse.
  Vector2 inner = radius - Vector2(ring, ring);
  // Radii 50 and 20 with ring 5 leave an inner ellipse of 45 and 15. With ring 20 the inner y
  // radius is 0, so the filled fan is used.
  const bool band = ring > 0 && inner.x > 0 && inner.y > 0;
  DrawBatch& b = OverlayBatch(frame, texture, clipped, clip, masks);
  uint32_t base = static_cast<uint32_t>(frame->overlay_vertices.size());
  Vector2 centre = (p0 + p1) * 0.5f;
  auto vertex = [&](const Vector2& p) {
    // BuildOverlay skips quads without a positive width and height, which keeps this divisor from
    // being zero.
    Vector2 f = (p - p0) / (p1 - p0);  // 0..1 across the quad, top-left first
    Vector2 uv(uv_min.x + (uv_max.x - uv_min.x) * f.x, uv_max.y - (uv_max.y - uv_min.y) * f.y);
    Vector2 at = Place(transform, p);
    frame->overlay_vertices.push_back({{at.x, at.y, 0}, uv, color});
  };
  if (band) {
    for (int k = 0; k < segments; ++k) {
      float a = static_cast<float>(k) * 6.283185307179586f / static_cast<float>(segments);
      Vector2 dir(std::cos(a), std::sin(a));
      // Edge and inner vertices alternate: edge point k is at base + 2k, its inner partner right
      // after it.
      vertex(centre + radius * dir);
      vertex(centre + inner * dir);
    }
    for (int k = 0; k < segments; ++k) {
      const uint32_t o0 = base + 2 * k, i0 = o0 + 1;
      // The modulo closes the band. With 16 segments, k = 15 joins back to base; base + 32 would
      // be past the vertices written here.
      const uint32_t o1 = base + 2 * ((k + 1) % segments), i1 = o1 + 1;
      const uint32_t idx[6] = {o0, o1, i0, i0, o1, i1};
      frame->overlay_indices.insert(frame->overlay_indices.end(), idx, idx + 6);
    }
    b.index_count += static_cast<uint32_t>(segments) * 6;
    return;
  }
  vertex(centre);
  for (int k = 0; k < segments; ++k) {
    float a = static_cast<float>(k) * 6.283185307179586f / static_cast<float>(segments);
    vertex(centre + Vector2(radius.x * std::cos(a), radius.y * std::sin(a)));
  }
  // The centre sits at base and the rim starts at base + 1. With 16 segments the last triangle is
  // base, base + 16, base + 1.
  for (int k = 0; k < segments; ++k) {
    const uint32_t idx[3] = {base, base + 1 + static_cast<uint32_t>(k),
                             base + 1 + static_cast<uint32_t>((k + 1) % segments)};
    frame->overlay_indices.insert(frame->overlay_indices.end(), idx, idx + 3);
  }
  b.index_count += static_cast<uint32_t>(segments) * 3;
}

void BuildOverlay(RenderFrame* frame) {
  for (const Overlay::Item& item : Overlay::Instance().Items()) {
    ++frame->stats.overlay_items;
    // Shows afterwards whether the item drew anything. A text without glyphs adds no indices, and
    // there may then be no batch for back() to return.
    size_t indices_before = frame->overlay_indices.size();
    if (item.kind == Overlay::Item::kQuad) {
      const OverlayQuad& q = item.quad;
      // Such a quad still counts as an overlay item.
      if (q.rect.width <= 0 || q.rect.height <= 0) continue;
      const OverlayTransform* t = q.transformed ? &q.transform : nullptr;
      Vector2 p0(q.rect.x, q.rect.y), p1(q.rect.x + q.rect.width, q.rect.y + q.rect.height);
      const std::shared_ptr<Texture>& texture = q.texture ? q.texture : Texture::White();
      if (q.ellipse)
        AppendOverlayEllipse(frame, texture, q.clipped, ClipRect(q.clip), q.masks, p0, p1, q.uv_min,
                             q.uv_max, ToColor32(q.color), t, q.ring);
      else
        AppendOverlayQuad(frame, texture, q.clipped, ClipRect(q.clip), q.masks, p0, p1, q.uv_min, q.uv_max,
                          ToColor32(q.color), t);
    } else {
      const OverlayText& t = item.text;
      TextRun run = TextLayout::Instance().Layout(t.text, t.font_size, t.font);
      Color32 color = ToColor32(t.color);
      // Every glyph goes through the same batching as a quad, so a run on one atlas normally ends
      // up in one draw. Glyph offsets are added to the text position first, and the transform
      // carries the sum to the screen.
      for (const PlacedGlyph& g : run.glyphs) {
        Vector2 p0(t.position.x + g.x, t.position.y + g.y);
        AppendOverlayQuad(frame, run.atlas, t.clipped, ClipRect(t.clip), t.masks, p0,
                          p0 + Vector2(g.width, g.height), g.uv_min, g.uv_max, color,
                          t.transformed ? &t.transform : nullptr);
      }
    }
    // An item counts in the batch it ended in (a text run may start a new one midway).
    if (frame->overlay_indices.size() > indices_before) frame->overlay_batches.back().renderer_count++;
  }
}

}  // namespace

// Clearing vectors keeps their capacity, so reusing one frame object spares most reallocation.
void RenderFrame::Clear() {
  view = RenderView{};
  has_camera = false;
  vertices.clear();
  indices.clear();
  batches.clear();
  overlay_vertices.clear();
  overlay_indices.clear();
  overlay_batches.clear();
  stats = RenderStats{};
}

RenderView MakeRenderView(const Camera& camera, int width, int height) {
  RenderView v;
  // At least 1, so the aspect ratio below cannot divide by zero.
  v.width = std::max(1, width);
  v.height = std::max(1, height);
  const Transform& t = camera.transform();
  Quaternion rot = t.Rotation();
  v.position = t.Position();
  // Forward is +z, which the left-handed projection below depends on.
  v.forward = rot * Vector3(0, 0, 1);
  v.up = rot * Vector3(0, 1, 0);
  // World to camera: the inverse of the camera's placement (its scale does not count).
  v.view = glm::mat4_cast(glm::inverse(rot)) * glm::translate(Matrix4x4(1.0f), -v.position);
  float aspect = static_cast<float>(v.width) / static_cast<float>(v.height);
  // Depth runs from -1 to 1 here, and the near plane t[3] + t[2] in OutsideFrustum relies on that.
  // A 0 to 1 projection would need t[2] alone.
  v.projection = glm::perspectiveLH_NO(camera.field_of_view * kDeg2Rad, aspect,
                                       camera.near_clip_plane, camera.far_clip_plane);
  v.view_projection = v.projection * v.view;
  return v;
}

void BuildRenderFrame(const Camera* camera, int width, int height, RenderFrame* frame) {
  frame->Clear();
  // Set before the camera check, so a frame with only an overlay still has its size.
  frame->view.width = std::max(1, width);
  frame->view.height = std::max(1, height);
  if (camera) {
    frame->view = MakeRenderView(*camera, width, height);
    frame->has_camera = true;
    BuildScene(frame->view, frame);
  }
  BuildOverlay(frame);
  // One per batch; the mask triangles of a batch are not counted separately.
  frame->stats.draw_calls = static_cast<int>(frame->batches.size() + frame->overlay_batches.size());
}

}  // namespace engine
