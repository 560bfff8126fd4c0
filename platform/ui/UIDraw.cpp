#include "platform/ui/UIDraw.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/render/Overlay.h"
#include "platform/render/SortingLayer.h"
#include "platform/render/TextLayout.h"
#include "platform/render/Texture.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIPackage.h"
#include "platform/ui/UIPanel.h"

namespace ui {

namespace {

struct DrawState {
  float alpha = 1;
  bool grayed = false;
  bool clipped = false;
  engine::OverlayRect clip;
  // Turned clipping components above: drawn only inside each of their turned rectangles too
  // (clip is then the upright box around them).
  std::vector<engine::OverlayMask> masks;
  float scale = 1;
  // From the hierarchy's own top (the root, a panel's component) to overlay pixels: the
  // content scale and where that top is drawn.
  engine::OverlayTransform base{{0, 0}, {1, 0}, {0, 1}};
  // Panels in the scene: items are collected with their sorting layer's value and submitted
  // layer by layer once every panel is drawn. Null: straight to the overlay.
  std::vector<std::pair<int, engine::Overlay::Item>>* layered = nullptr;
  int layer_value = 0;
};

void Submit(const engine::OverlayQuad& q, const DrawState& s) {
  if (!s.layered) return engine::Overlay::Instance().AddQuad(q);
  engine::Overlay::Item item;
  item.kind = engine::Overlay::Item::kQuad;
  item.quad = q;
  s.layered->emplace_back(s.layer_value, std::move(item));
}

void Submit(const engine::OverlayText& t, const DrawState& s) {
  if (!s.layered) return engine::Overlay::Instance().AddText(t);
  engine::Overlay::Item item;
  item.kind = engine::Overlay::Item::kText;
  item.text = t;
  s.layered->emplace_back(s.layer_value, std::move(item));
}

engine::Color ToColor(Color c, const DrawState& s) {
  engine::Color out{((c >> 24) & 0xff) / 255.0f, ((c >> 16) & 0xff) / 255.0f,
                    ((c >> 8) & 0xff) / 255.0f, (c & 0xff) / 255.0f * s.alpha};
  if (s.grayed) {
    float g = 0.299f * out.r + 0.587f * out.g + 0.114f * out.b;
    out.r = out.g = out.b = g;
  }
  return out;
}

// From the object's own pixels to overlay pixels: its whole parent chain (scale, rotation,
// the turn about the vertical axis) and the state's base. Affine, so three points give it.
engine::OverlayTransform ToScreen(const GObject& o, const DrawState& s) {
  auto at = [&](glm::vec2 p) { return s.base.Apply(o.LocalToGlobal(p)); };
  glm::vec2 origin = at({0, 0});
  return {origin, at({1, 0}) - origin, at({0, 1}) - origin};
}

// Upright and not mirrored: drawn as a plain screen rectangle.
bool Upright(const engine::OverlayTransform& t) {
  return t.x_axis.y == 0 && t.y_axis.x == 0 && t.x_axis.x >= 0 && t.y_axis.y >= 0;
}

// The object's edges run along the screen's (mirrored or a quarter turn included), so the box
// around it is the object itself. A turn by a multiple of 90 degrees leaves a rounding residue.
bool AxisAligned(const engine::OverlayTransform& t) {
  auto small = [](float v, glm::vec2 against) { return std::fabs(v) <= 1e-5f * glm::length(against); };
  return (small(t.x_axis.y, t.x_axis) && small(t.y_axis.x, t.y_axis)) ||
         (small(t.x_axis.x, t.x_axis) && small(t.y_axis.y, t.y_axis));
}

// The rectangle r of the object's own pixels on the screen, as the quad it is there.
engine::OverlayMask Mask(const engine::OverlayRect& r, const engine::OverlayTransform& t) {
  return {{t.Apply({r.x, r.y}), t.Apply({r.x + r.width, r.y}), t.Apply({r.x + r.width, r.y + r.height}),
           t.Apply({r.x, r.y + r.height})}};
}

// The rectangle r of the object's own pixels on the screen, as an upright box in overlay pixels.
engine::OverlayRect ScreenRect(const engine::OverlayRect& r, const engine::OverlayTransform& t) {
  engine::OverlayMask m = Mask(r, t);
  glm::vec2 lo = m.corners[0], hi = m.corners[0];
  for (const glm::vec2& c : m.corners) lo = glm::min(lo, c), hi = glm::max(hi, c);
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}
engine::OverlayRect ScreenRect(const GObject& o, const engine::OverlayTransform& t) {
  return ScreenRect({0, 0, o.width(), o.height()}, t);
}

engine::OverlayRect Intersect(const engine::OverlayRect& a, const engine::OverlayRect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The rectangle r of the object's own pixels (or the ellipse inscribed in it, or with ring > 0
// only the band that wide inside that ellipse's edge), filled with colour and texture.
void Shape(const GObject& o, const engine::OverlayRect& r, std::shared_ptr<engine::Texture> texture,
           engine::Color color, const DrawState& s, bool ellipse = false, float ring = 0) {
  if (r.width <= 0 || r.height <= 0 || color.a <= 0) return;
  engine::OverlayQuad q;
  engine::OverlayTransform t = ToScreen(o, s);
  // A band keeps its width in the object's own pixels, scaled per axis as the object is.
  if (Upright(t) && ring == 0) {
    q.rect = ScreenRect(r, t);
    if (q.rect.width <= 0 || q.rect.height <= 0) return;
  } else {
    q.rect = r;
    q.transformed = true;
    q.transform = t;
  }
  q.ellipse = ellipse;
  q.ring = ring;
  q.texture = std::move(texture);
  q.color = color;
  q.clip = s.clip;
  q.clipped = s.clipped;
  q.masks = s.masks;
  Submit(q, s);
}
void Shape(const GObject& o, std::shared_ptr<engine::Texture> texture, engine::Color color, const DrawState& s) {
  Shape(o, {0, 0, o.width(), o.height()}, std::move(texture), color, s);
}

// The fill over the whole shape, then the outline on top of it inside the shape's edge, so the
// graph covers exactly the bounds touches find it in, whatever its line size.
void Graph(const GGraph& g, const DrawState& s) {
  const float w = g.width(), h = g.height();
  const engine::OverlayRect all{0, 0, w, h};
  Shape(g, all, nullptr, ToColor(g.fillColor, s), s, g.IsEllipse());
  const engine::Color line_color = ToColor(g.lineColor, s);
  if (g.lineSize <= 0 || line_color.a <= 0 || w <= 0 || h <= 0) return;
  const float line = std::min(g.lineSize, std::min(w, h) / 2);
  if (g.IsEllipse()) return Shape(g, all, nullptr, line_color, s, true, line);
  Shape(g, {0, 0, w, line}, nullptr, line_color, s);
  Shape(g, {0, h - line, w, line}, nullptr, line_color, s);
  Shape(g, {0, line, line, h - 2 * line}, nullptr, line_color, s);
  Shape(g, {w - line, line, line, h - 2 * line}, nullptr, line_color, s);
}

void Text(const GTextField& t, const DrawState& s) {
  std::vector<GTextField::Run> runs = t.Runs();
  if (runs.empty()) return;
  engine::OverlayTransform to_screen = ToScreen(t, s);
  // Text grows with every scale on its way to the screen (its own, its parents', the content
  // scale), as its bounds do. Upright text scaled alike on both axes is laid out in screen
  // pixels at that size, for crisp glyphs; any other in its own pixels, carried to the screen
  // glyph by glyph.
  const bool upright = Upright(to_screen) && std::fabs(to_screen.x_axis.x - to_screen.y_axis.y) <=
                                                 1e-5f * to_screen.y_axis.y;
  float size = static_cast<float>(t.fontSize) * (upright ? to_screen.y_axis.y : 1.0f);
  engine::TextLayout& layout = engine::TextLayout::Instance();
  // Glyphs are clipped to the text's box on the screen: for turned text, its turned box.
  engine::OverlayRect screen_box = ScreenRect(t, to_screen);
  std::vector<engine::OverlayMask> masks = s.masks;
  if (!AxisAligned(to_screen)) masks.push_back(Mask({0, 0, t.width(), t.height()}, to_screen));
  engine::OverlayRect box = upright ? screen_box : engine::OverlayRect{0, 0, t.width(), t.height()};
  float total = 0;
  std::vector<float> widths;
  for (const auto& r : runs) {
    widths.push_back(layout.Measure(r.text, size, t.font).x);
    total += widths.back();
  }
  float x = box.x;
  if (t.align == 1) x += (box.width - total) / 2;
  else if (t.align == 2) x += box.width - total;
  for (size_t k = 0; k < runs.size(); ++k) {
    engine::OverlayText text;
    text.text = runs[k].text;
    text.position = {x, box.y};
    text.font_size = size;
    text.font = t.font;
    text.color = ToColor(runs[k].color, s);
    text.clip = s.clipped ? Intersect(s.clip, screen_box) : screen_box;
    text.clipped = true;
    text.masks = masks;
    text.transformed = !upright;
    text.transform = to_screen;
    if (text.color.a > 0 && !text.text.empty()) Submit(text, s);
    x += widths[k];
  }
}

void DrawObject(const GObject& o, DrawState s);

void DrawChildren(const GComponent& c, const DrawState& s) {
  c.ForEachInDrawOrder([&](const GObject& child) { DrawObject(child, s); });
}

void DrawObject(const GObject& o, DrawState s) {
  if (!o.IsShown() || o.IsDisposed()) return;
  s.alpha *= o.alpha;
  s.grayed = s.grayed || o.grayed;
  if (s.alpha <= 0) return;
  if (s.layered && o.sortingLayerID != 0)
    s.layer_value = engine::SortingLayer::GetLayerValueFromID(o.sortingLayerID);
  if (const GComponent* c = o.AsComponent()) {
    if (c->clipping) {
      // The scissor takes the upright box; a turned component adds its own rectangle as a mask,
      // so the drawing is cut where hit testing cuts.
      engine::OverlayTransform t = ToScreen(o, s);
      engine::OverlayRect r = ScreenRect(o, t);
      s.clip = s.clipped ? Intersect(s.clip, r) : r;
      s.clipped = true;
      if (!AxisAligned(t)) s.masks.push_back(Mask({0, 0, o.width(), o.height()}, t));
    }
    DrawChildren(*c, s);
  } else if (const auto* g = dynamic_cast<const GGraph*>(&o)) {
    Graph(*g, s);
  } else if (const auto* img = dynamic_cast<const GImage*>(&o)) {
    Shape(o, UITexture(img->url), ToColor(img->color, s), s);
  } else if (const auto* t = dynamic_cast<const GTextField*>(&o)) {
    Text(*t, s);
  } else if (const auto* l = dynamic_cast<const GLoader*>(&o)) {
    if (auto com = l->component()) {
      // The content's own coordinates already run through the loader to the top.
      DrawObject(*com, s);
    } else if (!l->texture().empty()) {
      Shape(o, UITexture(l->texture()), ToColor(0xffffffff, s), s);
    }
  }
}

}  // namespace

std::shared_ptr<engine::Texture> UITexture(const std::string& url) {
  static auto* cache = new std::unordered_map<std::string, std::shared_ptr<engine::Texture>>();
  auto it = cache->find(url);
  if (it != cache->end()) return it->second;
  std::shared_ptr<engine::Texture> t;
  if (url.compare(0, 5, "ui://") == 0) {
    const UIPackage::Item* item = UIPackage::GetItemByURL(url);
    if (!item || item->type != UIPackage::ItemType::Image) return nullptr;
    t = engine::Texture::LoadPng(std::vector<uint8_t>(item->data.begin(), item->data.end()), url);
  } else {
    t = engine::Texture::LoadFile(url);
  }
  (*cache)[url] = t;
  return t;
}

void DrawUI(GRoot& root) {
  DrawState s;
  s.scale = root.contentScaleFactor();
  s.base = {{0, 0}, {s.scale, 0}, {0, s.scale}};
  // Panels in the scene first: the screen UI lies on top of them.
  if (auto camera = engine::Camera::Main()) {
    const float screen_h = static_cast<float>(engine::Application::Instance().screen_height);
    std::vector<std::pair<int, engine::Overlay::Item>> layered;
    for (const auto& panel : UIPanel::Panels()) {
      engine::Vector3 p = camera->WorldToScreenPoint(panel->transform().Position());
      if (p.z <= 0) continue;  // behind the camera
      const GComponent& com = *panel->ui();
      DrawState at = s;
      at.layered = &layered;
      at.layer_value = engine::SortingLayer::GetLayerValueFromID(
          engine::SortingLayer::NameToID(panel->sortingLayerName));
      glm::vec2 offset = glm::vec2(p.x, screen_h - p.y) / s.scale -
                         glm::vec2(com.pivot().x * com.width(), com.pivot().y * com.height());
      at.base.origin = offset * s.scale;
      DrawObject(com, at);
    }
    // Panels come in drawing order; a stable sort keeps it within each layer.
    std::stable_sort(layered.begin(), layered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    engine::Overlay& overlay = engine::Overlay::Instance();
    for (const auto& entry : layered) {
      if (entry.second.kind == engine::Overlay::Item::kQuad) overlay.AddQuad(entry.second.quad);
      else overlay.AddText(entry.second.text);
    }
  }
  DrawChildren(root, s);
}

}  // namespace ui
