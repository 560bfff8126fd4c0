// The client's screen: each frame built from the main camera at the screen size
// (Application::screen_width x screen_height) and drawn by one GlRenderer, which is made on
// first use. Snapshots are the drawn frame as a PNG file.
//
//   auto& screen = engine::ScreenRenderer::Instance();
//   if (screen.Render()) screen.WriteSnapshot("/tmp/shots/frame_000060.png");
//   screen.RequestSnapshot("title.png");     // a script's request, served by the host
//
// Without a usable GL (no EGL, no driver) Render answers false and logs the reason once; the
// client goes on without pictures. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/render/GlRenderer.h"
#include "platform/render/RenderFrame.h"

namespace engine {

class ScreenRenderer {
 public:
  static ScreenRenderer& Instance();
  ScreenRenderer() = default;

  // Builds and draws this frame; false when there is no GL.
  bool Render();
  const RenderFrame& LastFrame() const { return frame_; }
  // The last rendered frame's pixels, top row first.
  bool ReadPixels(std::vector<Color32>* pixels, int* width, int* height);
  // Writes the last rendered frame; false (logged) on failure.
  bool WriteSnapshot(const std::string& path);
  GlRenderer* Gl();

  // A snapshot asked for by a script, by file name only: a plain name ending in ".png",
  // written by the host into its snapshot folder after the frame. Other names are refused
  // (false, logged): a script chooses no folder.
  bool RequestSnapshot(const std::string& file_name);
  std::vector<std::string> TakeSnapshotRequests();

 private:
  std::unique_ptr<GlRenderer> gl_;
  bool gl_failed_ = false;
  RenderFrame frame_;
  std::vector<Color32> pixels_;
  std::vector<std::string> requests_;
};

}  // namespace engine
