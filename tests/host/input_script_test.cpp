#include "host/InputScript.h"

#include <gtest/gtest.h>

TEST(InputScript, FiresEventsInOrderOnceTheirTimeHasCome) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("# focus test\n"
                           "0.5 focus off\n"
                           "\n"
                           "f40 focus on   # back\n"
                           "1.0 key escape\n",
                           &error))
      << error;
  ASSERT_EQ(script.events().size(), 3u);
  EXPECT_TRUE(script.Due(10, 0.2).empty());
  auto due = script.Due(30, 0.5);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_FALSE(due[0].focused);
  // The frame event holds back the later one, even though its time has passed: file order.
  EXPECT_TRUE(script.Due(39, 2.0).empty());
  due = script.Due(40, 2.0);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_TRUE(due[0].focused);
  EXPECT_EQ(due[1].kind, InputEvent::Kind::Key);
  EXPECT_EQ(due[1].key, "escape");
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.Due(100, 9).empty());
}

TEST(InputScript, NamesTheBadLine) {
  const char* bad[] = {"x focus on", "1 focus maybe", "1 key space", "1 jump", "1 focus on on",
                       "f focus on"};
  for (const char* line : bad) {
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(std::string("0 focus on\n") + line + "\n", &error)) << line;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
  }
}
