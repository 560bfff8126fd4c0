/*
 * Feeds keys, wheel and touches into Input and checks what a component sees of them in Update.
 * Events are fed first, then one engine frame runs the Reader, which copies the state into its
 * fields, and the test compares those. Wheel and touches belong to the frame they were fed for,
 * while a held key stays until its release.
 */
#include "platform/engine/Input.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"

namespace engine {
namespace {

// Reads the input the way a component does, during Update.
class Reader : public Copyable<Reader> {
 public:
  bool esc_down = false, esc_held = false, esc_up = false;
  float wheel = 0;
  std::vector<Touch> touches;

 protected:
  void Update() override {
    const Input& in = Input::Instance();
    esc_down = in.GetKeyDown(KeyCode::Escape);
    esc_held = in.GetKey(KeyCode::Escape);
    esc_up = in.GetKeyUp(KeyCode::Escape);
    wheel = in.MouseScrollDelta().y;
    touches = in.Touches();
  }
};

class InputTest : public testing::Test {
 protected:
  void SetUp() override { Time::Instance().Configure(ClockMode::Virtual, 60); }
  void TearDown() override { Engine::Instance().Shutdown(); }
  Input& input = Input::Instance();
  // Made through GameObject so that the reader is a live component and Frame calls its Update.
  std::shared_ptr<Reader> r = GameObject::Create("reader")->AddComponent<Reader>();
  void Frame() { Engine::Instance().Frame(); }
};

TEST_F(InputTest, KeyDownLastsOneFrameAndHeldUntilReleased) {
  struct Step {
    int action;  // 0 none, 1 press, 2 release, 3 press and release before the frame
    bool down, held, up;
  } steps[] = {
      {0, false, false, false}, {1, true, true, false},  {0, false, true, false},
      {1, false, true, false},  // pressing a held key again is no new press
      {2, false, false, true},  {0, false, false, false}, {3, true, false, true},
      {0, false, false, false},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    // Actions are read as bits, 1 for press and 2 for release, so 3 does both before the frame:
    // down and up are then both reported and held is not.
    if (s.action & 1) input.PressKey(KeyCode::Escape);
    if (s.action & 2) input.ReleaseKey(KeyCode::Escape);
    Frame();
    EXPECT_EQ(s.down, r->esc_down);
    EXPECT_EQ(s.held, r->esc_held);
    EXPECT_EQ(s.up, r->esc_up);
  }
  EXPECT_FALSE(input.GetKeyDown(KeyCode::Return));
  EXPECT_FALSE(input.GetKey(static_cast<KeyCode>(100000)));  // out of range reads as up
}

TEST_F(InputTest, WheelAndTouchesBelongToOneFrame) {
  // Scroll adds up within a frame, 1 + 0.5, while the touch list is set as a whole.
  input.AddMouseScroll(1);
  input.AddMouseScroll(0.5f);
  input.SetTouches({{3, {10, 20}, TouchPhase::Began}, {4, {30, 40}, TouchPhase::Moved}});
  Frame();
  EXPECT_FLOAT_EQ(1.5f, r->wheel);
  ASSERT_EQ(2u, r->touches.size());
  EXPECT_EQ(3, r->touches[0].finger_id);
  EXPECT_EQ(TouchPhase::Moved, r->touches[1].phase);
  EXPECT_FLOAT_EQ(40, input.GetTouch(1).position.y);
  EXPECT_EQ(0, input.GetTouch(2).finger_id);  // out of range: a default touch

  Frame();  // nothing fed
  EXPECT_FLOAT_EQ(0, r->wheel);
  EXPECT_TRUE(r->touches.empty());
  EXPECT_EQ(0, input.TouchCount());
}

}  // namespace
}  // namespace engine
