/*
 * Shows the engine's finished frames in an SDL window and turns that window's events into engine
 * input. Open starts SDL and makes the window, undoing the start if that fails. PollEvents, meant
 * to run once per frame, drains SDL's queue into keys, mouse and focus, and lets the left button
 * act as a finger through touches_. Present draws a picture scaled to the window's size.
 */
#include "host/DesktopWindow.h"

#include "host/SdlLibrary.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"

std::unique_ptr<DesktopWindow> DesktopWindow::Open(int width, int height, std::string* error) {
  const SdlLibrary* sdl = LoadSdlLibrary(error);
  if (!sdl) return nullptr;
  // The engine draws its own frames; SDL only shows them, so it needs no GL of its own.
  sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (sdl->SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = std::string("SDL cannot start its video: ") + sdl->SDL_GetError();
    return nullptr;
  }
  SDL_Window* w = sdl->SDL_CreateWindow("gcclient", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                        height, SDL_WINDOW_SHOWN);
  if (!w) {
    *error = std::string("SDL cannot open a window: ") + sdl->SDL_GetError();
    sdl->SDL_Quit();
    return nullptr;
  }
  return std::unique_ptr<DesktopWindow>(new DesktopWindow(sdl, w, width, height));
}

DesktopWindow::DesktopWindow(const SdlLibrary* sdl, void* window, int width, int height)
    : sdl_(sdl), window_(window), width_(width), height_(height), touches_(width, height) {
  const char* driver = sdl_->SDL_GetCurrentVideoDriver();
  driver_ = driver ? driver : "";
}

// SDL_Quit ends every SDL subsystem, audio included, so other users of SDL must be closed before
// this.
DesktopWindow::~DesktopWindow() {
  sdl_->SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  sdl_->SDL_Quit();
}

bool DesktopWindow::PollEvents() {
  engine::Input& input = engine::Input::Instance();
  // An Escape press lasts from one poll to the next: key-up events are not read, and the release
  // here ends the press even if the key is still down.
  if (escape_held_) {
    input.ReleaseKey(engine::KeyCode::Escape);
    escape_held_ = false;
  }
  int ww = width_, wh = height_;
  sdl_->SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &ww, &wh);
  // Window pixels (origin top-left) to engine pixels (origin bottom-left, screen size).
  auto to_engine = [&](int x, int y) {
    // A 1280x720 screen in a 640x360 window scales by 2, so (320, 90) becomes (640, 720 - 180 =
    // 540). A zero window size gives scale 1 instead of a division by zero.
    float sx = ww > 0 ? float(width_) / ww : 1, sy = wh > 0 ? float(height_) / wh : 1;
    return engine::Vector2(x * sx, height_ - y * sy);
  };
  bool open = true;
  SDL_Event e;
  // The queue is emptied even after a quit event, so later events still reach the input.
  while (sdl_->SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) engine::Engine::Instance().SetFocus(true);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) engine::Engine::Instance().SetFocus(false);
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat) {
          input.PressKey(engine::KeyCode::Escape);
          escape_held_ = true;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        engine::Vector2 p = to_engine(e.button.x, e.button.y);
        // SDL orders the buttons left, middle, right; here left is 0, right 1 and the rest 2, so a
        // side button counts as the middle one. The sum below needs the three key codes to be
        // consecutive.
        int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        engine::KeyCode key = static_cast<engine::KeyCode>(static_cast<int>(engine::KeyCode::Mouse0) + button);
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (down) input.PressKey(key);
        else input.ReleaseKey(key);
        if (button == 0) {
          bool pinch = (sdl_->SDL_GetModState() & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) != 0;
          if (down) touches_.Press(p, pinch);
          else touches_.Release(p);
        }
        input.SetMousePosition(p);
        break;
      }
      case SDL_MOUSEMOTION: {
        engine::Vector2 p = to_engine(e.motion.x, e.motion.y);
        touches_.Move(p, (sdl_->SDL_GetModState() & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) != 0);
        input.SetMousePosition(p);
        break;
      }
      case SDL_MOUSEWHEEL:
        input.AddMouseScroll(static_cast<float>(e.wheel.y));
        break;
      default:
        break;
    }
  }
  // Only while the mouse acts as a finger: other input (the --input file) may feed touches too.
  std::vector<engine::Touch> touches = touches_.NextFrame();
  if (!touches.empty()) input.SetTouches(std::move(touches));
  return open;
}

void DesktopWindow::Present(const std::vector<engine::Color32>& pixels, int width, int height) {
  // The surface made below reads width * height pixels straight from the vector, so a picture of
  // another size must be refused here.
  if (pixels.size() != static_cast<size_t>(width) * height || width <= 0 || height <= 0) return;
  // The window owns this surface, so it is not freed here; it is fetched each time because a
  // resize makes the old one invalid.
  SDL_Surface* target = sdl_->SDL_GetWindowSurface(static_cast<SDL_Window*>(window_));
  if (!target) return;
  // Bytes R, G, B, A in memory: SDL's ABGR8888 on a little-endian machine, RGBA32 anywhere.
  SDL_Surface* frame = sdl_->SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<engine::Color32*>(pixels.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!frame) return;
  sdl_->SDL_UpperBlitScaled(frame, nullptr, target, nullptr);
  // Frees only the surface around the pixels; the pixels themselves stay the caller's.
  sdl_->SDL_FreeSurface(frame);
  sdl_->SDL_UpdateWindowSurface(static_cast<SDL_Window*>(window_));
  ++shown_;
}
