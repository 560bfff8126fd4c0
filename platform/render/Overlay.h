// The screen-space overlay: what a UI toolkit draws on top of the 3D scene. The toolkit
// submits its quads and text runs each frame; the renderer draws them after the scene, in
// submission order (later on top), with blending and no depth test.
//
//   auto& ui = engine::Overlay::Instance();
//   engine::OverlayQuad q;
//   q.rect = {100, 50, 200, 40};            // pixels, origin top-left, y down
//   q.texture = atlas;  q.uv_min = {0, 0.5f};  q.uv_max = {0.5f, 1};
//   q.color = {1, 1, 1, 0.8f};
//   q.clip = {0, 0, 300, 300};  q.clipped = true;
//   ui.AddQuad(q);
//   ui.AddText({"開始 Start", {110, 58}, 24, {1, 1, 1, 1}});
//
// A quad or text may carry a transform: its rect or position is then in the item's own
// pixels, and every corner is carried to the screen through the transform (rotated and
// mirrored UI objects); the clip stays in screen pixels. A quad may be drawn as the ellipse
// inscribed in its rect, or as only the band of that ellipse inside its edge (an outline).
// Besides the upright clip rectangle, an item may carry masks: convex quads of the screen it
// is drawn inside of, all at once (a turned clipping area; the GL backend uses the stencil).
//
// The list belongs to one frame: the first submission in a new frame (Time::FrameCount)
// drops what the previous frame submitted, so a toolkit that stops submitting leaves the
// overlay empty one frame later, and nobody needs to clear it. Submissions outside a frame
// join the current frame's list. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Color.h"
#include "platform/render/Texture.h"

namespace engine {

// Pixels: origin top-left of the screen, y down.
struct OverlayRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// An affine map from an item's own pixels to the screen: p -> origin + x_axis * p.x + y_axis * p.y.
struct OverlayTransform {
  Vector2 origin{0, 0};
  Vector2 x_axis{1, 0};
  Vector2 y_axis{0, 1};
  Vector2 Apply(const Vector2& p) const { return origin + x_axis * p.x + y_axis * p.y; }
};

// A convex quad of the screen in pixels, corners in order around it.
struct OverlayMask {
  Vector2 corners[4];
  bool operator==(const OverlayMask& o) const {
    for (int k = 0; k < 4; ++k)
      if (corners[k] != o.corners[k]) return false;
    return true;
  }
};

struct OverlayQuad {
  OverlayRect rect;
  std::shared_ptr<Texture> texture;  // null: plain colour
  // Texture coordinates of the rect's bottom-left and top-right corners (v up, as textures).
  Vector2 uv_min{0, 0};
  Vector2 uv_max{1, 1};
  Color color{1, 1, 1, 1};
  OverlayRect clip;                   // used when clipped
  bool clipped = false;
  bool ellipse = false;               // the ellipse inscribed in rect, texture mapped over rect
  float ring = 0;                     // ellipse only, > 0: just the band this wide (rect pixels) inside its edge
  std::vector<OverlayMask> masks;     // drawn only inside every one of these
  bool transformed = false;           // rect is carried to the screen through transform
  OverlayTransform transform;
};

struct OverlayText {
  std::string text;                   // UTF-8; "\n" breaks lines
  Vector2 position{0, 0};             // top-left of the first line's box, pixels
  float font_size = 24;               // pixels per em
  Color color{1, 1, 1, 1};
  OverlayRect clip;
  bool clipped = false;
  std::vector<OverlayMask> masks;     // drawn only inside every one of these
  std::string font;                   // a font known to TextLayout by name; "" or unknown: the fallback list
  bool transformed = false;           // position and glyphs are carried to the screen through transform
  OverlayTransform transform;
};

class Overlay {
 public:
  struct Item {
    enum Kind { kQuad, kText } kind = kQuad;
    OverlayQuad quad;
    OverlayText text;
  };

  static Overlay& Instance();

  void AddQuad(const OverlayQuad& quad);
  void AddText(const OverlayText& text);
  // This frame's items, in submission order.
  const std::vector<Item>& Items() const;
  void Clear();

 private:
  void Touch() const;

  mutable std::vector<Item> items_;
  mutable int frame_ = -1;
};

}  // namespace engine
