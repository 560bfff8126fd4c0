/*
 * Draws the main camera's view through a single GL renderer and hands the result out as pixels or
 * PNG files. Render has to come before a read or snapshot for these to show the current frame.
 * Snapshot requests are only queued here; the caller of TakeSnapshotRequests does the writing.
 */
#include "platform/render/ScreenRenderer.h"

#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Debug.h"
#include "platform/render/PngFile.h"

namespace engine {

ScreenRenderer& ScreenRenderer::Instance() {
  static ScreenRenderer* screen = new ScreenRenderer();
  return *screen;
}

GlRenderer* ScreenRenderer::Gl() {
  // A failed creation is remembered, so later frames neither retry nor log again.
  if (!gl_ && !gl_failed_) {
    const Application& app = Application::Instance();
    std::string error;
    gl_ = GlRenderer::Create(app.screen_width, app.screen_height, &error);
    if (!gl_) {
      gl_failed_ = true;
      Debug::LogError("[ScreenRenderer] no OpenGL ES 3.0: " + error);
    }
  }
  return gl_.get();
}

bool ScreenRenderer::Render() {
  GlRenderer* gl = Gl();
  if (!gl) return false;
  const Application& app = Application::Instance();
  // Runs every frame so that the target follows a changed screen size; a failed resize also makes
  // Render answer false.
  if (!gl->Resize(app.screen_width, app.screen_height)) return false;
  auto camera = Camera::Main();
  BuildRenderFrame(camera.get(), gl->Width(), gl->Height(), &frame_);
  gl->Draw(frame_);
  return true;
}

bool ScreenRenderer::ReadPixels(std::vector<Color32>* pixels, int* width, int* height) {
  GlRenderer* gl = Gl();
  if (!gl) return false;
  gl->ReadPixels(pixels);
  *width = gl->Width();
  *height = gl->Height();
  return true;
}

bool ScreenRenderer::WriteSnapshot(const std::string& path) {
  int w = 0, h = 0;
  if (!ReadPixels(&pixels_, &w, &h)) return false;
  return WritePngFile(path, w, h, pixels_);
}

bool ScreenRenderer::RequestSnapshot(const std::string& file_name) {
  // The length must exceed 4, so ".png" alone fails, as does any name with a leading dot, a slash,
  // a backslash or a null character.
  bool plain = !file_name.empty() && file_name.size() <= 128 && file_name[0] != '.' &&
               file_name.find('/') == std::string::npos && file_name.find('\\') == std::string::npos &&
               file_name.find('\0') == std::string::npos && file_name.size() > 4 &&
               file_name.compare(file_name.size() - 4, 4, ".png") == 0;
  if (!plain) {
    Debug::LogError("[ScreenRenderer] refused snapshot name \"" + file_name +
                    "\": a plain file name ending in .png");
    return false;
  }
  requests_.push_back(file_name);
  return true;
}

std::vector<std::string> ScreenRenderer::TakeSnapshotRequests() {
  // Swapping empties the queue, so each request is handed out once.
  std::vector<std::string> out;
  out.swap(requests_);
  return out;
}

}  // namespace engine
