/*
 * Mouse presses, moves and releases are turned into the finger lists a touch screen would give.
 * Press, Move and Release only record what happened, and NextFrame then reports one list and moves
 * the phases on. The left button is finger 0, and a held modifier adds finger 1 mirrored through
 * the centre of the screen.
 */
#include "host/TouchEmulator.h"

#include <gtest/gtest.h>

namespace {

using engine::TouchPhase;
using engine::Vector2;

struct Seen {
  int finger;
  TouchPhase phase;
  Vector2 position;
};

// Takes the next frame's list, so each call moves the emulator one frame on and the order of calls
// is the timeline. The sizes are compared first, which keeps the loop from reading past the
// shorter list.
void ExpectFrame(TouchEmulator& t, std::vector<Seen> expected, const char* what) {
  auto touches = t.NextFrame();
  ASSERT_EQ(expected.size(), touches.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].finger, touches[i].finger_id) << what;
    EXPECT_EQ(expected[i].phase, touches[i].phase) << what;
    EXPECT_EQ(expected[i].position, touches[i].position) << what;
  }
}

TEST(TouchEmulator, LeftButtonIsFingerZeroThroughItsPhases) {
  TouchEmulator t(100, 50);
  ExpectFrame(t, {}, "nothing pressed");
  t.Press({10, 20}, false);
  ExpectFrame(t, {{0, TouchPhase::Began, {10, 20}}}, "press");
  ExpectFrame(t, {{0, TouchPhase::Stationary, {10, 20}}}, "held still");
  t.Move({15, 22}, false);
  // Read directly, because the helper does not compare deltas: from 10,20 to 15,22 gives 5,2.
  auto moved = t.NextFrame();
  ASSERT_EQ(1u, moved.size());
  EXPECT_EQ(TouchPhase::Moved, moved[0].phase);
  EXPECT_EQ(Vector2(5, 2), moved[0].delta_position);
  // The pointer has also moved since the last frame, yet the finger is reported once, as Ended at
  // the new place.
  t.Release({16, 22});
  ExpectFrame(t, {{0, TouchPhase::Ended, {16, 22}}}, "release");
  ExpectFrame(t, {}, "after the release");
  // A click between two frames still begins and ends.
  t.Press({1, 1}, false);
  t.Release({1, 1});
  ExpectFrame(t, {{0, TouchPhase::Began, {1, 1}}}, "quick click begins");
  ExpectFrame(t, {{0, TouchPhase::Ended, {1, 1}}}, "quick click ends");
}

TEST(TouchEmulator, ModifierAddsAMirroredSecondFingerForPinch) {
  TouchEmulator t(100, 50);
  t.Press({30, 20}, true);
  // On a 100 by 50 screen the mirror of 30,20 is 100-30 and 50-20, so 70,30.
  ExpectFrame(t, {{0, TouchPhase::Began, {30, 20}}, {1, TouchPhase::Began, {70, 30}}}, "pinch begins");
  t.Move({20, 20}, true);
  ExpectFrame(t, {{0, TouchPhase::Moved, {20, 20}}, {1, TouchPhase::Moved, {80, 30}}}, "fingers spread");
  // Only the modifier changes, so finger 1 ends where it was while finger 0 stays down.
  t.Move({20, 20}, false);
  ExpectFrame(t, {{0, TouchPhase::Stationary, {20, 20}}, {1, TouchPhase::Ended, {80, 30}}}, "modifier let go");
  t.Move({20, 20}, true);
  ExpectFrame(t, {{0, TouchPhase::Stationary, {20, 20}}, {1, TouchPhase::Began, {80, 30}}}, "modifier again");
  // Release takes no modifier, and the second finger must still end along with the first.
  t.Release({20, 20});
  ExpectFrame(t, {{0, TouchPhase::Ended, {20, 20}}, {1, TouchPhase::Ended, {80, 30}}}, "both end");
  ExpectFrame(t, {}, "after");
}

}  // namespace
