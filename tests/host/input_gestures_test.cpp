// Timed input lines played into the engine as the host plays them, through the gesture
// dispatcher: the UI root in slot 0 lets every gesture over empty UI fall through to a
// recording receiver in slot 1, whose trace is compared with the recorded one.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/TouchInput.h"
#include "client/core/UIRootTouchHandler.h"
#include "host/InputScript.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"

namespace {

// Rounds to whole pixels, so 10.4 and 20 give "10,20" and tiny float differences do not change the
// trace. Text too long for the buffer would be cut off, not written past its end.
std::string Pos(glm::vec2 p) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.0f,%.0f", p.x, p.y);
  return buf;
}

// Turns each handler call into one line of text, in the order of the calls. The line holds the
// method's name and its arguments, so both a wrong order and a wrong value show up in the
// comparison.
class TraceHandler : public TouchHandler {
 public:
  std::vector<std::string> trace;
  void ClearState() override { trace.push_back("ClearState"); }
  bool OnMouseWheel(glm::vec2 p, float d) override { return Add("OnMouseWheel " + Pos(p) + " " + Num(d)); }
  bool OnOneFingerStart(glm::vec2 p) override { return Add("OnOneFingerStart " + Pos(p)); }
  bool OnOneFingerUpdate(glm::vec2 p, float d) override {
    return Add("OnOneFingerUpdate " + Pos(p) + " " + Num(d));
  }
  bool OnOneFingerEnd(glm::vec2 p) override { return Add("OnOneFingerEnd " + Pos(p)); }
  bool OnDragStart(glm::vec2 s, glm::vec2 d) override { return Add("OnDragStart " + Pos(s) + " " + Pos(d)); }
  bool OnDragUpdate(glm::vec2 s, glm::vec2 c) override { return Add("OnDragUpdate " + Pos(s) + " " + Pos(c)); }
  bool OnDragStop(glm::vec2 p) override { return Add("OnDragStop " + Pos(p)); }
  bool OnPinchStart(glm::vec2 c, float d) override { return Add("OnPinchStart " + Pos(c) + " " + Num(d)); }
  bool OnPinchUpdate(float d) override { return Add("OnPinchUpdate " + Num(d)); }
  bool OnPinchStop() override { return Add("OnPinchStop"); }

 private:
  // Distances and wheel steps keep three decimals, unlike positions, because fractions matter
  // there.
  static std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
  }
  // The true returned here becomes the answer of each gesture method that reports one, so the
  // recorder accepts whatever reaches it.
  bool Add(const std::string& e) {
    trace.push_back(e);
    return true;
  }
};

// A file that cannot be opened gives an empty string, so a lost trace file shows up as a mismatch
// and not as an error of its own.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(InputGestures, InputLinesGiveTheRecordedGestureTrace) {
  // The screen size and the clock are fixed before the input component is created, so positions
  // and times come out the same on each run.
  engine::Application::Instance().screen_width = 1334;
  engine::Application::Instance().screen_height = 750;
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  engine::GameObject::Create("TouchInput")->AddComponent<TouchInput>();
  TouchInput::SetHandler(std::make_shared<UIRootTouchHandler>(), 0);
  // The test keeps its own shared reference, so the trace can still be read after the dispatcher
  // has been given the recorder.
  auto recorder = std::make_shared<TraceHandler>();
  TouchInput::SetHandler(recorder, 1);

  InputScript script;
  std::string error;
  ASSERT_TRUE(script.Load(std::string(GC_SOURCE_DIR) + "/tests/host/data/gestures.input", &error)) << error;
  // The script is moved into the player and must not be used afterwards.
  InputPlayer player(std::move(script));
  engine::Engine& eng = engine::Engine::Instance();
  engine::Time& time = engine::Time::Instance();
  // The bound is the engine's own frame number, not a count of rounds.
  while (time.FrameCount() < 40) {
    // Input goes in before the frame runs, so an event due at this frame is seen by this frame.
    // With the two calls swapped, gestures would come one frame late.
    player.BeforeFrame(time.FrameCount(), time.RealtimeSinceStartup());
    eng.Frame();
  }
  std::string actual;
  // The last entry gets a newline too, so the recorded file has to end with one for the exact
  // comparison to hold.
  for (const std::string& e : recorder->trace) actual += e + "\n";
  const std::string expected_file = std::string(GC_SOURCE_DIR) + "/tests/host/data/gestures.trace";
  EXPECT_EQ(actual, ReadFile(expected_file)) << "actual trace:\n" << actual;
}

}  // namespace
