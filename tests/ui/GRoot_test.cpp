// The root stage: hit testing through the hierarchy, gestures turned into touch events,
// clicks that bubble, lists that scroll, and the reports of dispatched events.
#include "platform/ui/GRoot.h"

#include <gtest/gtest.h>

#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/ui/GList.h"
#include "platform/tween/Scheduler.h"
#include "platform/ui/GTween.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIPackage.h"
#include "platform/ui/UIConfig.h"
#include "tests/ui/support/UiFixture.h"

namespace {

const char kScreen[] = R"({
  "width": 1334, "height": 750,
  "children": [
    {"type": "component", "name": "window", "x": 100, "y": 100, "width": 500, "height": 400,
     "children": [
       {"type": "list", "name": "list", "x": 50, "y": 50, "width": 200, "height": 200,
        "defaultItem": "row", "numItems": 10}
     ]},
    {"type": "graph", "name": "hidden", "x": 800, "y": 100, "width": 100, "height": 100,
     "visible": false},
    {"type": "graph", "name": "ghost", "x": 800, "y": 300, "width": 100, "height": 100,
     "touchable": false},
    {"type": "graph", "name": "spun", "x": 1000, "y": 100, "width": 100, "height": 20,
     "pivot": [0.5, 0.5], "rotation": 90}
  ]})";
const char kRow[] =
    R"({"extension": "button", "width": 200, "height": 50,
        "children": [{"type": "text", "name": "title", "width": 200, "height": 50}]})";

class RootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::Instance().screen_width = 1334;
    engine::Application::Instance().screen_height = 750;
    ASSERT_TRUE(uitest::MakePackage("pkg", {{"screen", kScreen}, {"row", kRow}}, {}));
    screen_ = std::dynamic_pointer_cast<ui::GComponent>(ui::UIPackage::CreateObject("pkg", "screen"));
    ASSERT_TRUE(screen_);
    root().AddChild(screen_);
    list_ = std::dynamic_pointer_cast<ui::GList>(screen_->GetChildByPath("window.list"));
    ASSERT_TRUE(list_);
  }
  void TearDown() override {
    // The root outlives each test: leave it as it was found.
    screen_->Dispose();
    root().onClick.Clear();
    root().ClearState();
    ui::UIConfig::on_event = nullptr;
    ui::UIConfig::has_event_type = nullptr;
  }
  static ui::GRoot& root() { return ui::GRoot::inst(); }
  // Design point to the screen pixels a gesture carries (origin bottom-left).
  static glm::vec2 S(float x, float y) { return root().DesignToScreen({x, y}); }
  std::string HitName(float x, float y) {
    ui::GObject* o = root().HitTestAt({x, y});
    return o ? o->name : "";
  }

  std::shared_ptr<ui::GComponent> screen_;
  std::shared_ptr<ui::GList> list_;
};

// A component at the top of its own chain (a panel's, a loader's content) is placed by its own
// x, y, scale and rotation; the stage root's own place never counts.
TEST_F(RootTest, GlobalSpaceCountsATopComponentsOwnPlaceButNotTheStages) {
  auto top = std::make_shared<ui::GComponent>();
  top->SetSize(100, 50);
  auto child = std::make_shared<ui::GGraph>();
  child->SetXY(10, 5);
  top->AddChild(child);
  struct Case {
    glm::vec2 xy, pivot;
    float scale, rotation;
    glm::vec2 origin;  // where the child's (0, 0) lands
  };
  for (const Case& c : {Case{{0, 0}, {0, 0}, 1, 0, {10, 5}}, Case{{30, 40}, {0, 0}, 1, 0, {40, 45}},
                        Case{{30, 40}, {0, 0}, 2, 0, {50, 50}},
                        // A quarter turn about the middle (50, 25): (10, 5) is (-40, -20) from it.
                        Case{{0, 0}, {0.5f, 0.5f}, 1, 90, {70, -15}}}) {
    top->SetXY(c.xy.x, c.xy.y);
    top->SetPivot(c.pivot.x, c.pivot.y);
    top->SetScale(c.scale, c.scale);
    top->SetRotation(c.rotation);
    glm::vec2 at = child->LocalToGlobal({0, 0});
    EXPECT_NEAR(at.x, c.origin.x, 1e-3) << c.xy.x << " " << c.rotation;
    EXPECT_NEAR(at.y, c.origin.y, 1e-3) << c.xy.x << " " << c.rotation;
    glm::vec2 back = child->GlobalToLocal(at);
    EXPECT_NEAR(back.x, 0, 1e-3);
    EXPECT_NEAR(back.y, 0, 1e-3);
  }
  // On the stage, the stage's own x does not move what it shows.
  root().SetXY(25, 0);
  glm::vec2 spun = screen_->GetChild("spun")->LocalToGlobal({0, 0});
  std::string hit_left = HitName(1045, 100), hit_right = HitName(1065, 100);
  root().SetXY(0, 0);
  EXPECT_NEAR(spun.x, 1060, 1e-3);
  EXPECT_EQ(hit_left, "spun");
  EXPECT_EQ(hit_right, "");
}

TEST_F(RootTest, HitTestFindsTheTopmostTouchableObject) {
  struct Case {
    float x, y;
    const char* hit;
  } cases[] = {
      {160, 160, "row"},     // the list's first row, inside the window
      {400, 400, ""},        // inside the window, beside the list: the window is not opaque
      {160, 360, ""},        // a row below the clipping list
      {850, 150, ""},        // invisible
      {850, 350, ""},        // untouchable
      {1050, 70, "spun"},    // turned on its pivot: now tall, not wide
      {1005, 110, ""},
      {20, 20, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HitName(c.x, c.y), c.hit) << c.x << "," << c.y;
  // The row's title text does not take the touch: the button does.
  EXPECT_EQ(root().HitTestAt({160, 160}), list_->GetChildAt(0).get());
}

TEST_F(RootTest, TapOnANestedButtonBubblesTheClickAndIsTaken) {
  std::vector<std::string> trace;
  auto rec = [&](const char* who) {
    return ui::EventCallback1([&trace, who](std::shared_ptr<ui::EventContext> c) {
      trace.push_back(std::string(who) + ":" + c->type + ":" + c->initiator->name);
    });
  };
  auto row = list_->GetChildAt(1);
  row->onClick.Add(rec("row"));
  row->onTouchBegin.Add(rec("row"));
  screen_->GetChild("window")->onClick.Add(rec("window"));
  root().onClick.Add(rec("root"));
  list_->onClickItem.Add(rec("list"));

  EXPECT_TRUE(root().OnOneFingerStart(S(160, 210)));
  EXPECT_EQ(root().touchTarget(), row);
  EXPECT_TRUE(root().OnOneFingerEnd(S(160, 210)));
  std::vector<std::string> expected = {"row:onTouchBegin:row", "list:onClickItem:list",
                                       "row:onClick:row", "window:onClick:row", "root:onClick:row"};
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(list_->selectedIndex(), 1);

  // A listener that stops the propagation ends the bubbling there.
  trace.clear();
  screen_->GetChild("window")->onClick.Set([&](std::shared_ptr<ui::EventContext> c) {
    trace.push_back("window stops");
    c->StopPropagation();
  });
  root().OnOneFingerStart(S(160, 210));
  root().OnOneFingerEnd(S(160, 210));
  EXPECT_EQ(trace.back(), "window stops");
}

TEST_F(RootTest, GesturesOverNothingTouchableFallThrough) {
  EXPECT_FALSE(root().OnOneFingerStart(S(20, 20)));
  EXPECT_FALSE(root().OnDragStart(S(80, 20), S(20, 20)));
  EXPECT_FALSE(root().OnPinchStart(S(160, 160), 0.1f));
  // A finger lifted away from its button is no click.
  bool clicked = false;
  list_->GetChildAt(0)->onClick.Add([&](std::shared_ptr<ui::EventContext>) { clicked = true; });
  EXPECT_TRUE(root().OnOneFingerStart(S(160, 160)));
  EXPECT_TRUE(root().OnOneFingerEnd(S(20, 20)));
  EXPECT_FALSE(clicked);
}

TEST_F(RootTest, DragAndWheelScrollTheList) {
  // Ten rows of 50 in a view of 200: 300 to scroll.
  EXPECT_TRUE(root().OnOneFingerStart(S(160, 300)));
  EXPECT_TRUE(root().OnDragStart(S(160, 290), S(160, 300)));
  EXPECT_TRUE(root().OnDragUpdate(S(160, 290), S(160, 190)));
  EXPECT_FLOAT_EQ(list_->scrollPos(), 100);
  EXPECT_EQ(list_->GetChildAt(2)->y(), 0);
  root().OnDragUpdate(S(160, 290), S(160, -1000));
  EXPECT_FLOAT_EQ(list_->scrollPos(), 300);  // held at the end
  EXPECT_TRUE(root().OnDragStop(S(160, 0)));
  root().ClearState();
  EXPECT_TRUE(root().OnMouseWheel(S(160, 160), 1));
  EXPECT_FLOAT_EQ(list_->scrollPos(), 260);
  EXPECT_FALSE(root().OnMouseWheel(S(20, 20), 1));
}

TEST_F(RootTest, DispatchedEventsAreReportedWhenTheirTypeIsWatched) {
  std::vector<std::string> reports;
  ui::UIConfig::has_event_type = [](const std::string& t) { return t == ui::event::kClick; };
  ui::UIConfig::on_event = [&](ui::GObject* o, const std::string& t) {
    reports.push_back(o->name + " " + t);
  };
  root().OnOneFingerStart(S(160, 160));
  root().OnOneFingerEnd(S(160, 160));
  EXPECT_EQ(reports, std::vector<std::string>{"row onClick"});

  // A controller's change is reported for its component, and only when it really changes.
  std::vector<std::pair<ui::GObject*, std::string>> changes;
  ui::UIConfig::has_event_type = [](const std::string& t) { return t == ui::event::kChanged; };
  ui::UIConfig::on_event = [&](ui::GObject* o, const std::string& t) { changes.push_back({o, t}); };
  auto c = std::make_shared<ui::Controller>();
  c->name = "tabs";
  c->pages = {"a", "b"};
  screen_->AddController(c);
  c->SetSelectedIndex(1);
  c->SetSelectedIndex(1);
  c->SetSelectedIndex(5);
  using Change = std::pair<ui::GObject*, std::string>;
  EXPECT_EQ(changes, (std::vector<Change>{{screen_.get(), ui::event::kChanged}}));
}

TEST_F(RootTest, RollOverAndOutFollowTheMousePointerOnTheFrameStep) {
  std::vector<std::string> reports;
  ui::UIConfig::on_event = [&](ui::GObject* o, const std::string& t) {
    if (t == ui::event::kRollOver || t == ui::event::kRollOut) reports.push_back(o->name + " " + t);
  };
  root().EnsureStage();
  engine::Input& input = engine::Input::Instance();
  auto frame_with_pointer = [&](float x, float y, std::vector<engine::Touch> touches = {}) {
    input.SetMousePosition(S(x, y));
    if (!touches.empty()) input.SetTouches(std::move(touches));
    engine::Engine::Instance().Frame();
  };
  frame_with_pointer(160, 160);
  frame_with_pointer(160, 160);  // still there: no second report
  frame_with_pointer(20, 20);
  // While a finger is down the touch target owns the hover.
  frame_with_pointer(170, 170, {{0, S(20, 20), engine::TouchPhase::Stationary}});
  EXPECT_EQ(reports, (std::vector<std::string>{"row onRollOver", "row onRollOut"}));
}

TEST_F(RootTest, TouchEndKeepsTheHoverWhileThePointerStaysOverTheObject) {
  std::vector<std::string> reports;
  ui::UIConfig::on_event = [&](ui::GObject* o, const std::string& t) {
    if (t == ui::event::kRollOver || t == ui::event::kRollOut) reports.push_back(o->name + " " + t);
  };
  // Lifted over the row: it stays hovered until the pointer leaves it.
  root().OnOneFingerStart(S(160, 160));
  root().OnOneFingerEnd(S(165, 165));
  EXPECT_EQ(reports, (std::vector<std::string>{"row onRollOver"}));
  root().OnHover(S(20, 20));
  EXPECT_EQ(reports, (std::vector<std::string>{"row onRollOver", "row onRollOut"}));
  // Dragged off the row and lifted over nothing: it rolls out at the lift.
  reports.clear();
  root().OnOneFingerStart(S(160, 160));
  root().OnDragStart(S(160, 160), S(160, 160));
  root().OnDragStop(S(20, 20));
  EXPECT_EQ(reports, (std::vector<std::string>{"row onRollOver", "row onRollOut"}));
}

TEST_F(RootTest, ContentScaleFitsTheDesignToTheScreen) {
  engine::Application::Instance().screen_width = 2668;
  engine::Application::Instance().screen_height = 1800;
  root().ApplyScreenSize();
  EXPECT_FLOAT_EQ(root().contentScaleFactor(), 2);
  EXPECT_FLOAT_EQ(root().width(), 1334);
  EXPECT_FLOAT_EQ(root().height(), 900);
  glm::vec2 d = root().ScreenToDesign({320, 1800 - 320});
  EXPECT_FLOAT_EQ(d.x, 160);
  EXPECT_FLOAT_EQ(d.y, 160);
  EXPECT_EQ(HitName(160, 160), "row");
}

TEST_F(RootTest, TweensAndTransitionsRunOnTheFrameStep) {
  auto window = screen_->GetChild("window");
  tween::Scheduler& tw = tween::Scheduler::Instance();
  window->TweenMove({300, 100}, 1.0f);
  tw.Advance(0.5f);
  EXPECT_FLOAT_EQ(window->x(), 100 + 200 * 0.75f);  // quadratic out at half time
  // A newer tween of x takes over from the move.
  window->TweenMoveX(200, 1.0f);
  tw.Advance(1.0f);
  EXPECT_FLOAT_EQ(window->x(), 200);
  EXPECT_FALSE(ui::GTween::Instance().IsTweening(window.get()));
  window->TweenScale({3, 3}, 1.0f);
  window->Dispose();  // its tweens end with it
  EXPECT_FALSE(ui::GTween::Instance().IsTweening(window.get()));
  // A fade stores into the object's field; an object let go of without Dispose takes its
  // fade with it, and the next step touches nothing of it.
  int active = tw.ActiveCount();
  {
    auto loose = std::make_shared<ui::GGraph>();
    loose->TweenFade(0, 1.0f);
    tw.Advance(0.5f);
    EXPECT_FLOAT_EQ(loose->alpha, 1 - 0.75f);
    EXPECT_EQ(tw.ActiveCount(), active + 1);
  }
  EXPECT_EQ(tw.ActiveCount(), active);
  tw.Advance(0.25f);
  window = screen_->GetChild("spun");

  auto t = std::make_shared<ui::Transition>();
  t->name = "grow";
  t->items.push_back({"spun", 0.2f, 0.3f, "scale", {2, 2}});
  screen_->AddTransition(t);
  int done = 0;
  t->Play(ui::PlayCompleteCallback([&] { ++done; }));
  for (int k = 0; k < 4; ++k) root().Update(0.1f), tw.Advance(0.1f);
  EXPECT_EQ(done, 0);
  root().Update(0.11f);
  tw.Advance(0.11f);
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(window->scaleX(), 2);

  // The play's time runs out on the root's step, but it completes only once the tween it
  // started lands on the scheduler's step: the callback sees the final values.
  auto fade = std::make_shared<ui::Transition>();
  fade->name = "fade";
  fade->items.push_back({"spun", 0, 0.3f, "alpha", {0.25f, 0}});
  fade->items.push_back({"spun", 0.3f, 0, "x", {40, 0}});
  screen_->AddTransition(fade);
  std::vector<float> seen;
  fade->Play(ui::PlayCompleteCallback([&] { seen = {window->alpha, window->x()}; }));
  root().Update(0.3f);
  EXPECT_TRUE(seen.empty());
  tw.Advance(0.3f);
  EXPECT_EQ(seen, (std::vector<float>{0.25f, 40}));
  EXPECT_FALSE(fade->playing());

  // A tween killed before it lands does not keep the play from completing; a stopped play
  // never completes.
  int fades = 0;
  fade->Play(ui::PlayCompleteCallback([&] { ++fades; }));
  ui::GTween::Instance().Kill(window.get());
  root().Update(0.3f);
  EXPECT_EQ(fades, 1);
  fade->Play(ui::PlayCompleteCallback([&] { ++fades; }));
  fade->Stop();
  root().Update(0.3f);
  tw.Advance(0.3f);
  EXPECT_EQ(fades, 1);
}

}  // namespace
