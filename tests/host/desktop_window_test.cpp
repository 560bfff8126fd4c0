// The desktop window under SDL's offscreen video driver: real SDL events in, the engine's
// touches, wheel and keys out.
#include "host/DesktopWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/Input.h"

namespace {

// Push and Mouse only fill SDL's event queue; nothing reaches the engine until Frame polls it.
class OffscreenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    window_ = DesktopWindow::Open(200, 100, &error);
    ASSERT_TRUE(window_) << error;
  }

  void Push(SDL_Event e) { ASSERT_EQ(1, SDL_PushEvent(&e)); }
  void Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  // Polling comes first, so that BeginFrame makes the new events part of the frame being checked.
  // The reference is to the one shared Input, so a test can keep it over later frames.
  engine::Input& Frame() {
    EXPECT_TRUE(window_->PollEvents());
    engine::Input::Instance().BeginFrame();
    return engine::Input::Instance();
  }

  std::unique_ptr<DesktopWindow> window_;
};

TEST_F(OffscreenWindow, MouseWheelAndEscapeBecomeEngineInput) {
  EXPECT_EQ("offscreen", window_->VideoDriver());
  // The window is 100 high, so y 30 from the top is 100 - 30 = 70 from the bottom.
  Mouse(SDL_MOUSEBUTTONDOWN, 50, 30);
  engine::Input& in = Frame();
  ASSERT_EQ(1, in.TouchCount());
  EXPECT_EQ(engine::TouchPhase::Began, in.GetTouch(0).phase);
  // Window pixels from the top-left become engine pixels from the bottom-left.
  EXPECT_EQ(engine::Vector2(50, 70), in.GetTouch(0).position);
  EXPECT_TRUE(in.GetMouseButtonDown(0));

  // Three events are queued before a single Frame, so all must show in the same frame.
  Mouse(SDL_MOUSEBUTTONUP, 60, 30);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  Push(wheel);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_ESCAPE;
  Push(key);
  Frame();
  // A released touch is still counted in the frame it ends in.
  ASSERT_EQ(1, in.TouchCount());
  EXPECT_EQ(engine::TouchPhase::Ended, in.GetTouch(0).phase);
  EXPECT_EQ(2, in.MouseScrollDelta().y);
  EXPECT_TRUE(in.GetKeyDown(engine::KeyCode::Escape));

  Frame();
  EXPECT_EQ(0, in.TouchCount());
  EXPECT_FALSE(in.GetKey(engine::KeyCode::Escape)) << "the back key is let go the next frame";

  window_->Present(std::vector<engine::Color32>(200 * 100, {255, 0, 0, 255}), 200, 100);
  EXPECT_EQ(1, window_->FramesShown());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  // Polled directly, because Frame expects PollEvents to return true.
  EXPECT_FALSE(window_->PollEvents());
}

}  // namespace
