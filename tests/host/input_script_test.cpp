/*
 * Input scripts are parsed from text in memory, and their events are asked for by frame number and
 * time. Parse fills the event list, Due hands out the events that have become ready, in file order
 * and once each, and TouchFeed turns the touch events among them into one finger list per frame.
 * Callers ask Due first, apply what it returns, and then take the frame's list.
 */
#include "host/InputScript.h"

#include <gtest/gtest.h>

TEST(InputScript, FiresEventsInOrderOnceTheirTimeHasCome) {
  InputScript script;
  std::string error;
  // Five lines give three events: the comment line and the blank one are skipped, and the text
  // after # on an event line is dropped.
  ASSERT_TRUE(script.Parse("# focus test\n"
                           "0.5 focus off\n"
                           "\n"
                           "f40 focus on   # back\n"
                           "1.0 key escape\n",
                           &error))
      << error;
  ASSERT_EQ(script.events().size(), 3u);
  EXPECT_TRUE(script.Due(10, 0.2).empty());
  // A time equal to the event's own counts as reached.
  auto due = script.Due(30, 0.5);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_FALSE(due[0].focused);
  // The frame event holds back the later one, even though its time has passed: file order.
  EXPECT_TRUE(script.Due(39, 2.0).empty());
  // Frame 40 frees the frame event and the key behind it, so both come out of one call.
  due = script.Due(40, 2.0);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_TRUE(due[0].focused);
  EXPECT_EQ(due[1].kind, InputEvent::Kind::Key);
  EXPECT_EQ(due[1].key, "escape");
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Due(100, 9).empty());
}

TEST(InputScript, NamesTheBadLine) {
  // The entries cover an unknown start mark, bad or surplus words, an unknown command, a finger
  // number outside the range and wrong argument counts.
  const char* bad[] = {"x focus on",          "1 focus maybe",      "1 key space",
                       "1 jump",              "1 focus on on",      "f focus on",
                       "1 touch down 0 5",    "1 touch hop 0 1 2",  "1 touch down 10 1 2",
                       "1 touch up 0 x 2",    "1 wheel",            "1 wheel 1 2"};
  for (const char* line : bad) {
    InputScript script;
    std::string error;
    // A valid first line puts the bad one second, so the number in the message must really be
    // counted.
    EXPECT_FALSE(script.Parse(std::string("0 focus on\n") + line + "\n", &error)) << line;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
  }
}

TEST(InputScript, FingersAreListedEveryFrameFromDownToUp) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("0 touch down 1 10 20\n0 touch up 1 10 20\n0 key back\n0 wheel -1\n",
                           &error))
      << error;
  auto due = script.Due(0, 0);
  ASSERT_EQ(due.size(), 4u);
  // The script's "back" is stored under the name "escape", so both spellings lead to the same key.
  EXPECT_EQ(due[2].key, "escape");
  EXPECT_EQ(due[3].delta, -1);
  TouchFeed feed;
  feed.Apply(due[0]);
  feed.Apply(due[1]);  // the same frame: the up waits for the next one, so the tap is seen
  std::vector<engine::Touch> list = feed.NextFrame();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].phase, engine::TouchPhase::Began);
  list = feed.NextFrame();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].phase, engine::TouchPhase::Ended);
  EXPECT_EQ(list[0].position, engine::Vector2(10, 20));
  // The finger stops being active once its Ended entry has been handed out.
  EXPECT_FALSE(feed.Active());
  EXPECT_TRUE(feed.NextFrame().empty());
}
