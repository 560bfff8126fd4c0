// Draws render frames (RenderFrame.h) with OpenGL ES 3.0, the API a phone runs, into an
// offscreen target of its own through EGL. Headless it runs on Mesa's software rasteriser
// (llvmpipe) with no display at all; on a desktop with a GPU the same code runs on the GPU.
//
//   std::string error;
//   auto gl = engine::GlRenderer::Create(1334, 750, &error);   // null: error says why
//   engine::RenderFrame frame;
//   engine::BuildRenderFrame(engine::Camera::Main().get(), 1334, 750, &frame);
//   gl->Draw(frame);
//   std::vector<engine::Color32> pixels;
//   gl->ReadPixels(&pixels);                                   // top row first
//
// One program draws everything: texture × vertex colour. Scene batches use the depth buffer
// (opaque ones write it, transparent ones only test it), cull back faces where the material
// asks (front faces wind clockwise on screen) and blend transparent ones; the overlay is
// drawn after, blended, with no depth test and scissored to its clip rectangles. Textures are
// uploaded on first use and again when their Version() changes. Main thread; one renderer
// per thread at a time, since its EGL context is made current on the calling thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/render/Color.h"
#include "platform/render/RenderFrame.h"

namespace engine {

class GlRenderer {
 public:
  static std::unique_ptr<GlRenderer> Create(int width, int height, std::string* error);
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  int Width() const;
  int Height() const;
  // A new target size; false (logged) when the GL refuses it.
  bool Resize(int width, int height);
  void Draw(const RenderFrame& frame);
  void ReadPixels(std::vector<Color32>* top_row_first);
  // Waits until everything drawn is done (for timings).
  void Finish();
  // Time the last Draw spent handing its vertex and index buffers to GL (part of Draw).
  double LastUploadMillis() const;
  // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
  std::string RendererName() const;

  struct Impl;

 private:
  explicit GlRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
