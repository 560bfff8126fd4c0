/*
 * Runs GCAnimation on a virtual clock of 50 frames a second and checks its curves, refusals, value
 * kinds, time guard, removal, touch locking and destruction. The tests animate a scene object's
 * transform or a Gauge registered as a property target, step time with Frames() and read back
 * values, callback counts and log lines. The clock, log, property registry and lock count are
 * shared by the whole process, so SetUp prepares them and TearDown shuts the engine and the log
 * down.
 */
#include "client/animation/GCAnimation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "client/core/GCIO.h"
#include "client/core/TouchInput.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "tests/support/TempFolder.h"

namespace {

using V = GCAnimationValue;

// A target of our own with a float and an int property.
struct Gauge {
  float alpha = 0;
  int32_t count = 0;
};

// The registry outlives a single test, so a later SetUp finds Gauge already there and returns. The
// names given here are the strings the tests pass to AddAnimation.
void RegisterGauge() {
  auto& reg = engine::PropertyRegistry::Instance();
  if (reg.HasType(typeid(Gauge))) return;
  reg.Add<Gauge>("alpha", engine::ValueKind::Float,
                 [](const Gauge& g) { return engine::PropertyValue::Of(g.alpha); },
                 [](Gauge& g, const engine::PropertyValue& v) { g.alpha = v.AsFloat(); });
  reg.Add<Gauge>("count", engine::ValueKind::Int,
                 [](const Gauge& g) { return engine::PropertyValue::Of(g.count); },
                 [](Gauge& g, const engine::PropertyValue& v) { g.count = v.AsInt(); });
}

class GCAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the log starts, so that the log goes into this test's folder, where Failures()
    // reads it.
    engine::Application::Instance().persistent_data_path = tmp.path();
    GCIO::Instance().StartFileLog();
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 50);  // 0.02 s frames
    RegisterGauge();
    object = engine::GameObject::Create("Animated");
    anim = object->AddComponent<GCAnimation>();
    // The lock count is static, so a value left by an earlier test is cleared.
    TouchInput::lock_cnt = 0;
  }
  void TearDown() override {
    engine::Engine::Instance().Shutdown();  // callbacks capture the test's locals
    GCIO::Instance().Stop();
  }

  // GE_EXC lines logged so far.
  std::vector<std::string> Failures() const {
    std::istringstream in(ReadWholeFile(tmp / "gc_output.txt"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("GE_EXC", 0) == 0) out.push_back(line);
    return out;
  }
  // The delegate keeps the address n and adds one on each call, so the counter must still exist
  // whenever it runs.
  static GCDelegate::EmptyDelegate Counter(int* n) {
    return GCDelegate::EmptyDelegate::Of(n, [n] { ++*n; });
  }
  void Frames(int n) { engine::Engine::Instance().RunFrames(n); }

  TempFolder tmp;
  std::shared_ptr<engine::GameObject> object;
  std::shared_ptr<GCAnimation> anim;
  Gauge gauge;
};

TEST_F(GCAnimationTest, PositionWithOutBackYoyoFollowsTheCurveAndCompletesOnce) {
  Frames(1);  // the component starts; the first frame has no time step
  V from = V::Of(engine::Vector3(0, 0, 0)), to = V::Of(engine::Vector3(4, 2, 0));
  int done = 0;
  auto target = GCAnimationTarget::Of(&object->transform());
  int32_t id = anim->AddAnimation(target, "position", &from, &to, 0.5f, Counter(&done));
  ASSERT_EQ(id, 1);
  // 27 has to select OutBack, since the loop below compares against that curve.
  anim->SetEase(id, 27);
  // Two plays of 0.5 s, the second run backwards, make 1 s in all.
  anim->SetTypeLoops(id, 2, 1);
  for (int f = 1; f < 50; ++f) {  // 0.02 s frames: the two plays end at frame 50
    Frames(1);
    double t = f * 0.02;
    // Progress along the curve: at frame 10, t is 0.2 and p is 0.4; at frame 30, t is 0.6, on the
    // way back, and p is 0.8.
    double p = t < 0.5 ? t / 0.5 : 1 - (t - 0.5) / 0.5;
    double e = tween::Evaluate(tween::Ease::OutBack, static_cast<float>(p));
    ASSERT_NEAR(object->transform().Position().x, 4 * e, 1e-3) << "frame " << f;
    ASSERT_NEAR(object->transform().Position().y, 2 * e, 1e-3) << "frame " << f;
    ASSERT_EQ(done, 0) << "frame " << f;
  }
  Frames(2);  // the summed float steps reach 1 s within one frame of 50
  EXPECT_EQ(object->transform().Position(), engine::Vector3(0, 0, 0));  // back at the start
  EXPECT_EQ(done, 1);
  EXPECT_EQ(anim->Count(), 0);
  EXPECT_TRUE(Failures().empty());
}

TEST_F(GCAnimationTest, RefusalsLogTheirLinesAndOnlyLateOnesUseAnId) {
  auto target = GCAnimationTarget::Of(&gauge);
  V f0 = V::Of(0.0), f1 = V::Of(1.0), i0 = V::Of(int32_t(0)), text = V::Other("str");
  int done = 0;
  // In turn: no start value, an int start with a float end, and a property that is not registered.
  EXPECT_EQ(anim->AddAnimation(target, "alpha", nullptr, &f1, 1, Counter(&done)), -1);
  EXPECT_EQ(anim->AddAnimation(target, "alpha", &i0, &f1, 1, Counter(&done)), -1);
  EXPECT_EQ(anim->AddAnimation(target, "beta", &f0, &f1, 1, Counter(&done)), -1);
  EXPECT_EQ(anim->index, 0);  // none of these used an id
  EXPECT_EQ(anim->AddAnimation(target, "alpha", &text, &text, 1, Counter(&done)), -1);
  EXPECT_EQ(anim->index, 1);  // the value kind is checked after the id is taken
  // Id 1 went to the refused call above, so the first accepted animation gets 2.
  EXPECT_EQ(anim->AddAnimation(target, "alpha", &f0, &f1, 1, Counter(&done)), 2);
  EXPECT_EQ(Failures(), (std::vector<std::string>{
                            "GE_EXC [GCAnimation] NullValue",
                            "GE_EXC [GCAnimation] TypeDontMatch",
                            "GE_EXC [GCAnimation] UnknownProperty[Gauge][beta]",
                            "GE_EXC [GCAnimation] UnknownPropertyType[str]",
                        }));
  // Unknown ids are ignored by every setting call.
  anim->SetDelay(99, 1);
  anim->SetEase(99, 2);
  anim->SetLoops(99, 2);
  anim->SetTypeLoops(99, 2, 1);
  anim->RemoveAnimation(99, true);
  EXPECT_EQ(anim->GetAnimation(99), nullptr);
  EXPECT_EQ(done, 0);
}

TEST_F(GCAnimationTest, FloatsIntsAndLongsAnimateTheirProperties) {
  Frames(1);
  auto target = GCAnimationTarget::Of(&gauge);
  V f0 = V::Of(0.0), f1 = V::Of(1.0);
  // A long start and end: the low 32 bits of each (2^32 + 10 counts as 10).
  V l0 = V::Of(int64_t(0)), l1 = V::Of(int64_t((1LL << 32) + 10));
  anim->AddAnimation(target, "alpha", &f0, &f1, 1, {});
  anim->AddAnimation(target, "count", &l0, &l1, 1, {});
  Frames(25);
  EXPECT_NEAR(gauge.alpha, 0.5f, 1e-5);
  // After 25 of 50 frames the count is half of 10, which shows that the high half of the long end
  // value was dropped.
  EXPECT_EQ(gauge.count, 5);
  Frames(25);
  EXPECT_EQ(gauge.alpha, 1.f);
  EXPECT_EQ(gauge.count, 10);
}

TEST_F(GCAnimationTest, TheGuardCompletesALoopingAnimationAtItsTimePlusFixTime) {
  Frames(1);
  auto target = GCAnimationTarget::Of(&gauge);
  V f0 = V::Of(0.0), f1 = V::Of(1.0);
  int done = 0;
  int32_t id = anim->AddAnimation(target, "alpha", &f0, &f1, 2, Counter(&done));
  // With -1 loops the tween does not end by itself, so it is left to the guard to complete it.
  anim->SetLoops(id, -1);
  // The 2 s of the animation plus 3 s of grace.
  EXPECT_FLOAT_EQ(anim->cur_remain_time, 5);
  Frames(249);  // 4.98 s
  EXPECT_EQ(done, 0);
  EXPECT_NE(anim->GetAnimation(id), nullptr);
  Frames(1);    // 5 s
  Frames(1);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(anim->GetAnimation(id), nullptr);
  EXPECT_EQ(anim->cur_remain_time, -1);
  // Completing the entry must also stop the endless tween, or it would go on writing alpha.
  EXPECT_FALSE(tween::Scheduler::Instance().IsTweening(&gauge));
  Frames(10);
  EXPECT_EQ(done, 1);
}

TEST_F(GCAnimationTest, RemovingOneStopsEveryTweenOfItsTargetAndTheGuardCompletesTheOther) {
  Frames(1);
  auto target = GCAnimationTarget::Of(&gauge);
  V f0 = V::Of(0.0), f1 = V::Of(1.0), i0 = V::Of(int32_t(0)), i9 = V::Of(int32_t(9));
  int done_a = 0, done_b = 0;
  int32_t a = anim->AddAnimation(target, "alpha", &f0, &f1, 1, Counter(&done_a));
  int32_t b = anim->AddAnimation(target, "count", &i0, &i9, 1, Counter(&done_b));
  Frames(10);
  // Tweens are stopped by target, and both animations share gauge, so b keeps its entry but loses
  // its tween.
  anim->RemoveAnimation(a, false);
  EXPECT_EQ(anim->GetAnimation(a), nullptr);
  EXPECT_NE(anim->GetAnimation(b), nullptr);
  EXPECT_FALSE(tween::Scheduler::Instance().IsTweening(&gauge));
  int32_t count = gauge.count;
  Frames(100);  // 2 s: past b's own end, but its tween is gone
  EXPECT_EQ(gauge.count, count);
  EXPECT_EQ(done_b, 0);
  // By the end of this step 210 frames, or 4.2 s, have passed, beyond b's limit of 4 s.
  Frames(100);  // past 1 + 3 s: the guard completes b directly
  EXPECT_EQ(done_b, 1);
  EXPECT_EQ(done_a, 0);
  EXPECT_EQ(anim->Count(), 0);
  EXPECT_EQ(Failures(), std::vector<std::string>{"GE_EXC [GCAnimation] OverTimeCheck"});
}

TEST_F(GCAnimationTest, TouchLockedInstancesHoldOneLockWhileAnimatingAndResetBadTimes) {
  Frames(1);
  anim->is_lock_touch = true;
  auto target = GCAnimationTarget::Of(&gauge);
  V f0 = V::Of(0.0), f1 = V::Of(1.0);
  // A time of 0 is logged and replaced by max_lock_time, 10 s here, as the frame counts below
  // show.
  int32_t a = anim->AddAnimation(target, "alpha", &f0, &f1, 0, {});
  anim->AddAnimation(target, "alpha", &f0, &f1, 0.5f, {});
  // The lock is held per instance rather than per animation, so two running animations still count
  // as one.
  EXPECT_TRUE(anim->has_lock);
  EXPECT_EQ(TouchInput::lock_cnt, 1);
  // 26 frames are 0.52 s, just past the second animation's 0.5 s.
  Frames(26);  // the second is done; the first runs for max_lock_time
  EXPECT_EQ(anim->Count(), 1);
  EXPECT_EQ(TouchInput::lock_cnt, 1);
  // With the 26 before, 501 frames or 10.02 s.
  Frames(475);  // 10 s in all
  EXPECT_EQ(anim->GetAnimation(a), nullptr);
  EXPECT_FALSE(anim->has_lock);
  EXPECT_EQ(TouchInput::lock_cnt, 0);
  EXPECT_EQ(Failures(), std::vector<std::string>{"GE_EXC [GCAnimation] ResetMaxTime 0"});

  // An instance without touch locking never touches the count.
  auto plain = engine::GameObject::Create("Plain")->AddComponent<GCAnimation>();
  plain->AddAnimation(target, "alpha", &f0, &f1, 0, {});
  Frames(300);
  EXPECT_EQ(TouchInput::lock_cnt, 0);
  EXPECT_FALSE(plain->has_lock);
}

TEST_F(GCAnimationTest, DestroyingTheComponentStopsItsTweensWithoutCallbacksAndReleasesTheLock) {
  Frames(1);
  anim->is_lock_touch = true;
  auto target = GCAnimationTarget::Of(&gauge);
  V f0 = V::Of(0.0), f1 = V::Of(1.0);
  int done = 0, steps = 0;
  int32_t id = anim->AddAnimation(target, "alpha", &f0, &f1, 1, Counter(&done));
  // Called once per frame while the tween runs, so five frames give five steps.
  anim->SetOnUpdate(id, Counter(&steps));
  Frames(5);
  EXPECT_EQ(steps, 5);
  engine::DestroyImmediate(object);
  // Another 2 s, well past the animation's end, so a surviving tween would have raised steps or
  // done.
  Frames(100);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(TouchInput::lock_cnt, 0);
  EXPECT_FALSE(tween::Scheduler::Instance().IsTweening(&gauge));
}

}  // namespace
