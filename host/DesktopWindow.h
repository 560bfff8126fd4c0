// The --window of the host program: an SDL2 window that shows the drawn frames and turns the
// mouse, the wheel and the keyboard into the engine's input (TouchEmulator for the touches;
// Escape presses the back key). Closing the window ends the run. SDL is loaded when the
// window opens, so runs without a window never load it. Under SDL's offscreen video driver
// (SDL_VIDEODRIVER=offscreen) it runs without a display.
//
//   std::string error;
//   auto window = DesktopWindow::Open(1334, 750, &error);   // null: error says why
//   while (window->PollEvents()) { frame...; window->Present(pixels, w, h); }
//
// Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/TouchEmulator.h"
#include "platform/render/Color.h"

struct SdlLibrary;

class DesktopWindow {
 public:
  static std::unique_ptr<DesktopWindow> Open(int width, int height, std::string* error);
  ~DesktopWindow();

  // Feeds what happened since the last call to the engine's input; false once the window
  // was closed.
  bool PollEvents();
  // Shows a picture (rows top first), scaled to the window.
  void Present(const std::vector<engine::Color32>& pixels, int width, int height);
  const std::string& VideoDriver() const { return driver_; }
  int FramesShown() const { return shown_; }

 private:
  DesktopWindow(const SdlLibrary* sdl, void* window, int width, int height);

  const SdlLibrary* sdl_;
  void* window_;
  int width_, height_;
  TouchEmulator touches_;
  bool escape_held_ = false;
  std::string driver_;
  int shown_ = 0;
};
