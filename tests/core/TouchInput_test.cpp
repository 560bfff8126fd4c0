// The gesture dispatcher on touch lists fed frame by frame, with recording receivers.
#include "client/core/TouchInput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"

namespace {

using engine::Touch;
using engine::TouchPhase;

std::string Pos(glm::vec2 p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%g,%g)", p.x, p.y);
  return buf;
}

// Writes every event into a shared trace, prefixed with its slot; answers `takes`.
class Recorder : public TouchHandler {
 public:
  // The recorders of a test share one trace, so it shows the order of calls across slots; the
  // vector must outlive the recorder, which keeps a plain pointer.
  Recorder(std::vector<std::string>* trace, std::string slot, bool takes = true)
      : trace_(trace), slot_(std::move(slot)), takes_(takes) {}
  void ClearState() override { Add("ClearState"); }
  bool OnMouseWheel(glm::vec2 pos, float delta) override {
    return Add("Wheel " + Pos(pos) + " " + std::to_string(static_cast<int>(delta)));
  }
  bool OnOneFingerStart(glm::vec2 pos) override { return Add("Start " + Pos(pos)); }
  bool OnOneFingerUpdate(glm::vec2 pos, float duration) override {
    char d[32];
    std::snprintf(d, sizeof d, " %.3f", duration);
    return Add("Update " + Pos(pos) + d);
  }
  bool OnOneFingerEnd(glm::vec2 pos) override { return Add("End " + Pos(pos)); }
  bool OnDragStart(glm::vec2 s, glm::vec2 down) override {
    return Add("DragStart " + Pos(s) + " " + Pos(down));
  }
  bool OnDragUpdate(glm::vec2 s, glm::vec2 cur) override {
    return Add("DragUpdate " + Pos(s) + " " + Pos(cur));
  }
  bool OnDragStop(glm::vec2 pos) override { return Add("DragStop " + Pos(pos)); }
  bool OnPinchStart(glm::vec2 c, float d) override {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %.4f", d);
    return Add("PinchStart " + Pos(c) + buf);
  }
  bool OnPinchUpdate(float d) override {
    char buf[32];
    std::snprintf(buf, sizeof buf, "PinchUpdate %.4f", d);
    return Add(buf);
  }
  bool OnPinchStop() override { return Add("PinchStop"); }

 private:
  // The event is noted before the answer goes back, so a receiver that refuses still shows up in
  // the trace.
  bool Add(const std::string& e) {
    trace_->push_back(slot_ + ":" + e);
    return takes_;
  }
  std::vector<std::string>* trace_;
  std::string slot_;
  bool takes_;
};

class TouchInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Round sizes keep the fractions easy: 40 px across is 0.04, 200 px across 0.2 and 200 px up
    // 0.4.
    engine::Application::Instance().screen_width = 1000;
    engine::Application::Instance().screen_height = 500;
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 10);
    go_ = engine::GameObject::Create("TouchInput");
    input_ = go_->AddComponent<TouchInput>();
  }
  void TearDown() override {
    // These members are static and outlive the fixture. Left in place, a Recorder would write
    // through its pointer into the trace_ of a finished test, and a lock would silence the next
    // one.
    TouchInput::touch_handlers = {};
    TouchInput::lock_cnt = 0;
    TouchInput::new_finger_delegate = nullptr;
  }
  // One frame of 0.1 s.
  void Frame(std::vector<Touch> touches) {
    // The step length and the clock both move by 0.1 s (100000000 ns), and the clock moves after
    // the step, so a finger that began in one frame is 0.1 s old in the next.
    input_->Step(std::move(touches), 0.1f, 0, {0, 0});
    engine::Time::Instance().AdvanceVirtual(100000000);
  }
  static Touch T(int id, float x, float y, TouchPhase phase = TouchPhase::Moved) {
    Touch t;
    t.finger_id = id;
    t.position = {x, y};
    t.phase = phase;
    return t;
  }

  std::vector<std::string> trace_;
  std::shared_ptr<engine::GameObject> go_;
  std::shared_ptr<TouchInput> input_;
};

TEST_F(TouchInputTest, TapPressDragAndPinchGiveTheRecordedTrace) {
  TouchInput::SetHandler(std::make_shared<Recorder>(&trace_, "1"), 1);
  // Tap.
  Frame({T(0, 100, 100, TouchPhase::Began)});
  Frame({T(0, 100, 100, TouchPhase::Ended)});
  // A press moved by 4 % of the width stays a press.
  Frame({T(1, 100, 100, TouchPhase::Began)});
  // 40 / 1000 = 0.04 stays under the drag limit, so the receiver gets OnOneFingerUpdate with 0.1 s
  // since the press.
  Frame({T(1, 140, 100)});
  Frame({T(1, 140, 100, TouchPhase::Ended)});
  // At 5 % it becomes a drag.
  Frame({T(2, 100, 100, TouchPhase::Began)});
  // 50 / 1000 = 0.05 is enough, so the limit itself counts as a drag; DragStart carries the
  // current position first and the press position second.
  Frame({T(2, 150, 100)});
  Frame({T(2, 160, 100)});
  Frame({T(2, 160, 100, TouchPhase::Ended)});
  // Pinch: two fingers for 0.2 s, then it starts; lifting one stops it once.
  Frame({T(3, 100, 100, TouchPhase::Began), T(4, 300, 100, TouchPhase::Began)});
  Frame({T(3, 100, 100), T(4, 300, 100)});
  Frame({T(3, 100, 100), T(4, 300, 100)});
  Frame({T(3, 100, 100), T(4, 400, 100)});
  Frame({T(3, 100, 100, TouchPhase::Ended), T(4, 400, 100)});
  // The finger left over from the pinch gives no Start, Update or End, not even when it lifts.
  Frame({T(4, 400, 100)});
  Frame({T(4, 400, 100, TouchPhase::Ended)});

  std::vector<std::string> expected = {
      "1:Start (100,100)",
      "1:End (100,100)",
      "1:ClearState",
      "1:Start (100,100)",
      "1:Update (140,100) 0.100",
      "1:End (140,100)",
      "1:ClearState",
      "1:Start (100,100)",
      "1:DragStart (150,100) (100,100)",
      "1:DragUpdate (150,100) (160,100)",
      "1:DragStop (160,100)",
      "1:ClearState",
      // Two frames count the 0.2 s, the third starts the pinch at the midpoint; distance is
      // 200/1000 of the width.
      "1:PinchStart (200,100) 0.2000",
      "1:PinchUpdate 0.3000",
      "1:PinchStop",
  };
  EXPECT_EQ(trace_, expected);
}

TEST_F(TouchInputTest, FirstTakerCapturesTheGestureAndLaterSlotsGetNothing) {
  TouchInput::SetHandler(std::make_shared<Recorder>(&trace_, "0", false), 0);
  TouchInput::SetHandler(std::make_shared<Recorder>(&trace_, "1"), 1);
  TouchInput::SetHandler(std::make_shared<Recorder>(&trace_, "2"), 2);
  TouchInput::SetHandler(std::make_shared<Recorder>(&trace_, "x"), 3);  // ignored
  // Slot 0 refuses the Start, slot 1 takes it, and from then on slot 1 alone is called; slot 2 is
  // not even asked.
  Frame({T(0, 100, 100, TouchPhase::Began)});
  // 100 px is already 0.1 of the width, so the drag starts with no OnOneFingerUpdate before it.
  Frame({T(0, 200, 100)});
  Frame({T(0, 200, 100, TouchPhase::Ended)});
  Frame({});
  std::vector<std::string> expected = {"0:Start (100,100)", "1:Start (100,100)",
                                       "1:DragStart (200,100) (100,100)", "1:DragStop (200,100)",
                                       "1:ClearState"};
  EXPECT_EQ(trace_, expected);
}

TEST_F(TouchInputTest, SecondFingerWhileDraggingClearsTheReceiverThenPinches) {
  TouchInput::SetHandler(std::make_shared<Recorder>(&trace_, "1"), 1);
  Frame({T(0, 100, 100, TouchPhase::Began)});
  Frame({T(0, 200, 100)});
  // Drops Start and DragStart, so the indices below count from the second finger's arrival.
  trace_.clear();
  Frame({T(0, 200, 100), T(1, 200, 300, TouchPhase::Began)});
  Frame({T(0, 200, 100), T(1, 200, 300)});
  Frame({T(0, 200, 100), T(1, 200, 300)});
  // Guards the indexing that follows; entry 1 is counted but not compared.
  ASSERT_EQ(trace_.size(), 4u);
  EXPECT_EQ(trace_[0], "1:ClearState");
  EXPECT_EQ(trace_[2], "1:ClearState");
  // 200 px of 500 in height: 0.4.
  EXPECT_EQ(trace_[3], "1:PinchStart (200,200) 0.4000");
  // One finger left: no one-finger events until both are up.
  trace_.clear();
  // Finger 1 is missing from the list without an Ended phase, and that alone stops the pinch. The
  // 100 px move in the next frame would be a drag for a fresh finger.
  Frame({T(0, 200, 100)});
  Frame({T(0, 300, 100)});
  Frame({T(0, 300, 100, TouchPhase::Ended)});
  EXPECT_EQ(trace_, (std::vector<std::string>{"1:PinchStop"}));
}

TEST_F(TouchInputTest, LockCountStopsEverythingAndNeverGoesBelowZero) {
  TouchInput::SetHandler(std::make_shared<Recorder>(&trace_, "0"), 0);
  TouchInput::IncLockCnt();
  TouchInput::IncLockCnt();
  TouchInput::DecLockCnt();
  // Two increments and one decrement leave the count at 1, so the dispatcher is still locked.
  Frame({T(0, 100, 100, TouchPhase::Began)});
  EXPECT_TRUE(trace_.empty());
  EXPECT_EQ(input_->TouchClickCnt(), 0);
  TouchInput::DecLockCnt();
  // One decrement more than there were increments. At -1 the next IncLockCnt would just bring the
  // count to 0 and lock nothing.
  TouchInput::DecLockCnt();
  EXPECT_EQ(TouchInput::lock_cnt, 0);
  Frame({T(0, 100, 100, TouchPhase::Began)});
  EXPECT_EQ(trace_, (std::vector<std::string>{"0:Start (100,100)"}));
}

TEST_F(TouchInputTest, NewFingerIndicesAndTheClickCounter) {
  std::vector<int> indices;
  // The lambda refers to the local indices, so TearDown has to clear this static before another
  // test feeds touches.
  TouchInput::new_finger_delegate = [&](int idx, glm::vec3 pos) {
    indices.push_back(idx);
    EXPECT_EQ(pos.z, 0);
  };
  Frame({T(0, 1, 1, TouchPhase::Began), T(1, 2, 2, TouchPhase::Began),
         T(2, 3, 3, TouchPhase::Began)});
  EXPECT_EQ(indices, (std::vector<int>{0, 1}));

  // The counter holds still exactly while one uninterrupted finger stays down.
  Frame({});
  int before = input_->TouchClickCnt();
  Frame({T(5, 1, 1, TouchPhase::Began)});
  EXPECT_EQ(input_->TouchClickCnt(), before + 1);
  Frame({T(5, 1, 1)});
  Frame({T(5, 1, 1)});
  EXPECT_EQ(input_->TouchClickCnt(), before + 1);
  Frame({T(5, 1, 1, TouchPhase::Ended)});
  Frame({});
  // One for the Began frame, one for the Ended frame and one for the empty frame after it.
  EXPECT_EQ(input_->TouchClickCnt(), before + 3);
}

TEST_F(TouchInputTest, WheelGoesToTheFirstSlotThatTakesIt) {
  TouchInput::SetHandler(std::make_shared<Recorder>(&trace_, "0", false), 0);
  TouchInput::SetHandler(std::make_shared<Recorder>(&trace_, "1"), 1);
  TouchInput::SetHandler(std::make_shared<Recorder>(&trace_, "2"), 2);
  // Frame passes a wheel delta of 0, so the step is called directly.
  input_->Step({}, 0.1f, -2, {10, 20});
  EXPECT_EQ(trace_, (std::vector<std::string>{"0:Wheel (10,20) -2", "1:Wheel (10,20) -2"}));
  // Taking the wheel does not capture the receiver, unlike taking a Start.
  EXPECT_EQ(input_->monopoly_handler, nullptr);
}

}  // namespace
