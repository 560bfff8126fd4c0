// One frame of the render model, ready for a drawing backend: the scene's renderers culled
// against the camera, sorted, turned into world-space triangles and merged into batches, then
// the screen overlay. Building it needs no GPU, so tests and the scene dump can use it
// headless; the GL backend only uploads and draws what it holds.
//
//   engine::RenderFrame frame;
//   engine::BuildRenderFrame(engine::Camera::Main().get(), 1334, 750, &frame);
//   for (const engine::DrawBatch& b : frame.batches) ...   // draw in this order
//
// Order of the scene's batches: opaque before transparent; within each, by sorting layer
// value, then sorting order; opaque ones then group by material and go near to far, the
// transparent ones go far to near (distance from the camera to the centre of the renderer's
// bounds). Neighbours in that order with the same texture, colour, blending and culling are
// merged into one batch: one draw call. The overlay follows in submission order, merged the
// same way while the texture and the clip rectangle stay the same.
//
// Without a camera the scene part is empty and only the overlay is drawn. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Color.h"
#include "platform/render/Overlay.h"
#include "platform/render/Texture.h"

namespace engine {

class Camera;
class Renderer;

// 24 bytes: position, texture coordinate, colour (material colour × vertex colour).
struct DrawVertex {
  Vector3 position;
  Vector2 uv;
  Color32 color;
};

// Pixel rectangle of the screen, origin top-left, y down.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

struct DrawBatch {
  std::shared_ptr<Texture> texture;  // never null
  bool blend = false;
  bool cull_back_faces = true;
  bool depth_test = true;           // false for the overlay
  bool clipped = false;             // scissor to clip (overlay only)
  PixelRect clip;
  // Overlay only: drawn inside every one of these quads too. Their triangles (6 indices each, in
  // this order) start at mask_first_index of the frame's overlay index list.
  std::vector<OverlayMask> masks;
  uint32_t mask_first_index = 0;
  int layer_value = 0;
  int sorting_order = 0;
  uint32_t first_index = 0;         // into the frame's index list
  uint32_t index_count = 0;
  int renderer_count = 0;           // renderers or overlay items merged here
};

// What the camera sees, as the renderers need it to build their geometry.
struct RenderView {
  Matrix4x4 view{1.0f};             // world to camera (left-handed, camera looks along +z)
  Matrix4x4 projection{1.0f};       // camera to clip space (OpenGL conventions)
  Matrix4x4 view_projection{1.0f};
  Vector3 position{0, 0, 0};
  Vector3 forward{0, 0, 1};
  Vector3 up{0, 1, 0};
  int width = 1;
  int height = 1;
};

struct RenderStats {
  int renderers = 0;                // active, enabled renderers seen
  int culled = 0;                   // outside the camera's view
  int refused = 0;                  // nothing drawable (bad mesh, empty text, ...)
  int triangles = 0;
  int draw_calls = 0;               // scene and overlay batches
  int overlay_items = 0;
};

struct RenderFrame {
  RenderView view;
  bool has_camera = false;
  Color clear_color{0.19f, 0.30f, 0.47f, 1};
  std::vector<DrawVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<DrawBatch> batches;

  // Overlay: positions are pixels (x right, y down, z 0), drawn after the scene.
  std::vector<DrawVertex> overlay_vertices;
  std::vector<uint32_t> overlay_indices;
  std::vector<DrawBatch> overlay_batches;

  RenderStats stats;

  void Clear();
};

// Fills `frame` (cleared first) for `camera` (may be null) on a width x height target.
void BuildRenderFrame(const Camera* camera, int width, int height, RenderFrame* frame);
// The camera's matrices for a width x height target.
RenderView MakeRenderView(const Camera& camera, int width, int height);

// What one renderer adds: world-space triangles; indices count from 0 in `vertices`.
struct RenderGeometry {
  std::vector<DrawVertex>& vertices;
  std::vector<uint32_t>& indices;
};

}  // namespace engine
