// Keys, mouse and touches as the components see them during a frame. The host feeds what
// happened since the last frame; the frame driver's Input::BeginFrame turns that into this
// frame's state, so every component of one frame sees the same input.
//
//   host:       Input::Instance().PressKey(KeyCode::Escape);      // down until ReleaseKey
//               Input::Instance().AddMouseScroll(1);              // wheel step
//               Input::Instance().SetTouches({{0, {100, 200}, TouchPhase::Began}});
//   component:  if (Input::Instance().GetKeyDown(KeyCode::Escape)) ...
//               for (const Touch& t : Input::Instance().Touches()) ...
//
// A key pressed and released between two frames still reads as down in the next frame (and
// up in it too). The touch list is the one fed before this frame; a frame with none fed has
// no touches, so the host feeds every frame while fingers are down (Stationary included).
// Screen positions are pixels, origin bottom-left. Main thread.
#pragma once

#include <bitset>
#include <vector>

#include "platform/engine/Math.h"

namespace engine {

// The phone engine's key numbers.
enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48,
  Alpha9 = 57,
  A = 97,
  Z = 122,
  Delete = 127,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  F1 = 282,
  F12 = 293,
  Mouse0 = 323,  // left button
  Mouse1 = 324,  // right button
  Mouse2 = 325,  // middle button
};

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int finger_id = 0;
  Vector2 position{0, 0};
  TouchPhase phase = TouchPhase::Began;
  Vector2 delta_position{0, 0};
};

class Input {
 public:
  static Input& Instance();
  Input() = default;

  // --- Host: events since the last frame ---
  void PressKey(KeyCode key);
  void ReleaseKey(KeyCode key);
  void AddMouseScroll(float delta_y) { fed_scroll_.y += delta_y; }
  void SetMousePosition(const Vector2& pixels) { fed_mouse_ = pixels; }
  // The touch list of the next frame.
  void SetTouches(std::vector<Touch> touches);

  // --- Frame driver: makes the fed events this frame's state. ---
  void BeginFrame();

  // --- Readers, during a frame ---
  bool GetKey(KeyCode key) const { return Test(held_, key); }
  bool GetKeyDown(KeyCode key) const { return Test(down_, key); }
  bool GetKeyUp(KeyCode key) const { return Test(up_, key); }
  bool GetMouseButton(int button) const { return GetKey(MouseKey(button)); }
  bool GetMouseButtonDown(int button) const { return GetKeyDown(MouseKey(button)); }
  bool GetMouseButtonUp(int button) const { return GetKeyUp(MouseKey(button)); }
  // Wheel movement of this frame; y is the usual wheel.
  Vector2 MouseScrollDelta() const { return scroll_; }
  Vector2 MousePosition() const { return mouse_; }
  int TouchCount() const { return static_cast<int>(touches_.size()); }
  // Out of range: a default touch.
  Touch GetTouch(int index) const;
  const std::vector<Touch>& Touches() const { return touches_; }

 private:
  static constexpr int kKeys = 512;
  static bool Test(const std::bitset<kKeys>& set, KeyCode key) {
    int k = static_cast<int>(key);
    return k > 0 && k < kKeys && set.test(k);
  }
  static KeyCode MouseKey(int button) {
    return button >= 0 && button <= 2 ? static_cast<KeyCode>(323 + button) : KeyCode::None;
  }

  std::bitset<kKeys> fed_held_, fed_down_, fed_up_;
  std::bitset<kKeys> held_, down_, up_;
  Vector2 fed_scroll_{0, 0}, scroll_{0, 0};
  Vector2 fed_mouse_{0, 0}, mouse_{0, 0};
  std::vector<Touch> fed_touches_, touches_;
  bool touches_fed_ = false;
};

}  // namespace engine
