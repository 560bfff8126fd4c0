#include "platform/tween/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

// Every allocation of this program is counted, so a test can show that a step allocates nothing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> g_allocations{0};
}
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using tween::Ease;
using tween::LoopType;
using tween::Scheduler;

constexpr float kDt = 1.f / 60;

// The value a tween from a to b over d seconds shows after t seconds of play.
double Expected(double a, double b, double d, Ease ease, int loops, LoopType type, double t) {
  double change = b - a;
  if (loops > 0 && t >= d * loops) {
    int last = loops - 1;
    if (type == LoopType::Yoyo) return (last & 1) ? a : b;
    if (type == LoopType::Incremental) return a + change * loops;
    return b;
  }
  int play = static_cast<int>(std::floor(t / d));
  double p = t / d - play;
  if (type == LoopType::Yoyo && (play & 1)) p = 1 - p;
  double base = type == LoopType::Incremental ? play : 0;
  return a + change * (tween::Evaluate(ease, static_cast<float>(p)) + base);
}

TEST(Scheduler, SampledFramesFollowTheClosedFormForEveryLoopType) {
  struct Case {
    Ease ease;
    int loops;
    LoopType type;
  };
  const Case cases[] = {
      {Ease::OutBack, 2, LoopType::Yoyo},     {Ease::OutBack, 3, LoopType::Yoyo},
      {Ease::InOutSine, 3, LoopType::Restart}, {Ease::OutQuad, 3, LoopType::Incremental},
      {Ease::Linear, 1, LoopType::Restart},    {Ease::OutBounce, -1, LoopType::Yoyo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ease " << int(c.ease) << " loops " << c.loops << " type "
                                    << int(c.type));
    Scheduler tw;
    std::vector<float> seen;
    int completions = 0;
    // "position" from (0, 0, 0) to (2, -4, 1) over 0.5 s.
    engine::Vector3 pos;
    tween::Id id = tw.Vec3({0, 0, 0}, {2, -4, 1}, 0.5f, [&](const engine::Vector3& v) { pos = v; seen.push_back(v.x); });
    tw.SetEase(id, c.ease);
    tw.SetLoops(id, c.loops, c.type);
    tw.OnComplete(id, [&] { ++completions; });
    int frames = 100;  // 1.67 s: past the end of every finite case
    for (int f = 1; f <= frames; ++f) {
      tw.Advance(kDt);
      double t = f * static_cast<double>(kDt);
      ASSERT_EQ(seen.size(), static_cast<size_t>(f)) << "frame " << f;
      bool done = c.loops > 0 && t >= 0.5 * c.loops;
      ASSERT_NEAR(pos.x, Expected(0, 2, 0.5, c.ease, c.loops, c.type, t), 1e-4) << "frame " << f;
      ASSERT_NEAR(pos.y, Expected(0, -4, 0.5, c.ease, c.loops, c.type, t), 2e-4) << "frame " << f;
      ASSERT_EQ(completions, done ? 1 : 0) << "frame " << f;
      if (done) {
        EXPECT_FALSE(tw.IsActive(id));
        break;
      }
    }
    if (c.loops < 0) {
      EXPECT_TRUE(tw.IsActive(id));
    }
  }
}

TEST(Scheduler, DelayWritesNothingThenCarriesItsRemainderAndTheGetterGivesTheStart) {
  Scheduler tw;
  float value = 7;
  int writes = 0;
  tween::Id id = tw.StartFrom(
      tween::ValueKind::Float, [&] { return tween::Value::Of(value); }, tween::Value::Of(17.f), 1.f,
      [&](const tween::Value& v) { value = v.AsFloat(); ++writes; });
  tw.SetDelay(id, 0.25f);
  tw.Advance(0.2f);
  EXPECT_EQ(writes, 0);
  value = 9;  // the start is read when the delay is over
  tw.Advance(0.1f);  // 0.05 s of play
  EXPECT_EQ(writes, 1);
  EXPECT_NEAR(value, 9 + 8 * 0.05, 1e-5);
  EXPECT_FALSE(tw.IsTweening(nullptr));
}

TEST(Scheduler, IntsRoundAndRotationsTakeTheShorterWay) {
  Scheduler tw;
  int32_t count = -1;
  tw.Int(0, 10, 1.f, [&](int32_t v) { count = v; });
  engine::Quaternion q;
  tw.Rotate(engine::Euler(0, 350, 0), engine::Euler(0, 10, 0), 1.f, [&](const engine::Quaternion& r) { q = r; });
  tw.Advance(0.26f);
  EXPECT_EQ(count, 3);  // 2.6 rounds to 3
  tw.Advance(0.24f);
  EXPECT_EQ(count, 5);
  // Halfway from 350 to 10 degrees the shorter way is 0 degrees, not 180.
  engine::Vector3 e = engine::EulerAngles(q);
  EXPECT_NEAR(std::fmod(e.y + 180.f, 360.f) - 180.f, 0.f, 1e-3);
}

TEST(Scheduler, KillByIdAndByTargetWithAndWithoutCompleting) {
  Scheduler tw;
  int a_target = 0, b_target = 0;
  float v1 = 0, v2 = 0, v3 = 0;
  int done1 = 0, done2 = 0, done3 = 0;
  tween::Id t1 = tw.Float(0, 1, 1, [&](float v) { v1 = v; });
  tween::Id t2 = tw.Float(0, 2, 1, [&](float v) { v2 = v; });
  tween::Id t3 = tw.Float(0, 3, 1, [&](float v) { v3 = v; });
  tw.SetTarget(t1, &a_target);
  tw.SetTarget(t2, &a_target);
  tw.SetTarget(t3, &b_target);
  tw.SetLoops(t2, 2, LoopType::Yoyo);  // completed, it ends where the second play ends: at 0
  tw.OnComplete(t1, [&] { ++done1; });
  tw.OnComplete(t2, [&] { ++done2; });
  tw.OnComplete(t3, [&] { ++done3; });
  tw.Advance(0.3f);
  EXPECT_TRUE(tw.IsTweening(&a_target));

  EXPECT_EQ(tw.KillTarget(&a_target, true), 2);
  EXPECT_EQ(v1, 1.f);
  EXPECT_EQ(v2, 0.f);
  EXPECT_EQ(done1 + done2, 2);
  EXPECT_FALSE(tw.IsTweening(&a_target));
  EXPECT_FALSE(tw.Kill(t1));  // gone: ignored
  EXPECT_FALSE(tw.SetEase(t1, Ease::InQuad));

  EXPECT_TRUE(tw.Kill(t3, false));
  EXPECT_NEAR(v3, 0.9f, 1e-5);
  EXPECT_EQ(done3, 0);
  EXPECT_EQ(tw.ActiveCount(), 0);
  EXPECT_EQ(tw.KillTarget(nullptr, true), 0);

  // Endless loops completed end the play under way.
  float v4 = 0;
  tween::Id t4 = tw.Float(0, 1, 1, [&](float v) { v4 = v; });
  tw.SetLoops(t4, -1, LoopType::Incremental);
  tw.Advance(1.5f);
  EXPECT_TRUE(tw.Kill(t4, true));
  EXPECT_EQ(v4, 2.f);
}

TEST(Scheduler, ActionsMayKillAndStartTweensDuringAStep) {
  Scheduler tw;
  std::vector<int> order;
  tween::Id second = 0, third = 0;
  tween::Id first = tw.Float(0, 1, 0.1f, [&](float) { order.push_back(1); });
  second = tw.Float(0, 1, 1, [&](float) { order.push_back(2); });
  tw.OnUpdate(first, [&] {
    tw.Kill(first);   // itself, inside its own action
    tw.Kill(second);  // and one not stepped yet
    third = tw.Float(0, 1, 1, [&](float) { order.push_back(3); });
  });
  tw.Advance(kDt);
  EXPECT_EQ(order, std::vector<int>({1}));  // the tween it started waits for the next step
  EXPECT_FALSE(tw.IsActive(first));
  EXPECT_FALSE(tw.IsActive(second));
  tw.Advance(kDt);
  EXPECT_EQ(order, std::vector<int>({1, 3}));
  // A completion action that starts a tween of the same target is not killed with it.
  int target = 0;
  tween::Id fourth = 0;
  tw.SetTarget(third, &target);
  tw.OnComplete(third, [&] { fourth = tw.Float(0, 1, 1, [](float) {}); tw.SetTarget(fourth, &target); });
  EXPECT_EQ(tw.KillTarget(&target, true), 1);
  EXPECT_TRUE(tw.IsActive(fourth));
  // Ids are not reused once their slot is.
  EXPECT_NE(fourth, first);
  EXPECT_FALSE(tw.IsActive(first));
}

TEST(Scheduler, AFieldTweenStoresWhatTheSetterFormGetsForEveryLoopType) {
  struct Case {
    Ease ease;
    int loops;
    LoopType type;
    float delay, speed;
    bool ignore_time_scale;
  };
  const Case cases[] = {
      {Ease::OutBack, 3, LoopType::Restart, 0, 1, false},
      {Ease::InOutElastic, 3, LoopType::Yoyo, 0.1f, 1, false},
      {Ease::OutBounce, 2, LoopType::Incremental, 0, 1.7f, false},
      {Ease::InQuad, -1, LoopType::Yoyo, 0.05f, 1, true},
      {Ease::Linear, 1, LoopType::Restart, 0, 0.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ease " << int(c.ease) << " loops " << c.loops << " type "
                                    << int(c.type));
    Scheduler tw;
    float field = -1, via_setter = -1;
    int field_writes = 0, setter_writes = 0, field_done = 0, setter_done = 0;
    tween::Id ids[2] = {tw.FloatTo(&field, 3, -5, 0.3f),
                        tw.Float(3, -5, 0.3f, [&](float v) { via_setter = v; ++setter_writes; })};
    for (tween::Id id : ids) {
      tw.SetEase(id, c.ease);
      tw.SetLoops(id, c.loops, c.type);
      tw.SetDelay(id, c.delay);
      tw.SetSpeed(id, c.speed);
      tw.SetIgnoreTimeScale(id, c.ignore_time_scale);
    }
    tw.OnComplete(ids[0], [&] { ++field_done; });
    tw.OnComplete(ids[1], [&] { ++setter_done; });
    for (int f = 1; f <= 90; ++f) {
      float before = field;
      tw.Advance(kDt, 0.75f * kDt);
      if (field != before) ++field_writes;
      ASSERT_EQ(field, via_setter) << "frame " << f;  // bit for bit: the same arithmetic
      ASSERT_EQ(tw.IsActive(ids[0]), tw.IsActive(ids[1])) << "frame " << f;
      ASSERT_EQ(field_done, setter_done) << "frame " << f;
    }
    EXPECT_GT(field_writes, 5);
    EXPECT_GT(setter_writes, 5);
    EXPECT_EQ(field_done, c.loops > 0 ? 1 : 0);
    // An endless one completed by a kill ends the play under way the same way.
    if (c.loops < 0) {
      EXPECT_TRUE(tw.Kill(ids[0], true));
      EXPECT_TRUE(tw.Kill(ids[1], true));
      EXPECT_EQ(field, via_setter);
      EXPECT_EQ(field_done, 1);
    }
  }
}

TEST(Scheduler, AFieldTweenIsKilledByIdAndTargetAndRunsItsActions) {
  Scheduler tw;
  EXPECT_EQ(tw.FloatTo(nullptr, 0, 1, 1), 0u);
  EXPECT_EQ(tw.ActiveCount(), 0);

  int owner = 0;
  float a = 0, b = 0, c = 0;
  std::vector<float> b_at_update;  // the action sees the value already stored
  int done = 0;
  tween::Id ta = tw.FloatTo(&a, 0, 10, 1);
  tween::Id tb = tw.FloatTo(&b, 0, 20, 1);
  tween::Id tc = tw.FloatTo(&c, 0, 30, 1);
  tw.SetTarget(ta, &owner);
  tw.SetTarget(tb, &owner);
  tw.OnUpdate(tb, [&] { b_at_update.push_back(b); });
  tw.OnComplete(tb, [&] { ++done; EXPECT_EQ(b, 20.f); });
  tw.Advance(0.5f);
  EXPECT_EQ(a, 5.f);
  EXPECT_EQ(c, 15.f);
  EXPECT_EQ(b_at_update, std::vector<float>({10.f}));

  // Completing by target stores the end in each field, then runs the update and completion.
  EXPECT_EQ(tw.KillTarget(&owner, true), 2);
  EXPECT_EQ(a, 10.f);
  EXPECT_EQ(b, 20.f);
  EXPECT_EQ(b_at_update, std::vector<float>({10.f, 20.f}));
  EXPECT_EQ(done, 1);
  // A killed tween leaves its field alone from then on, and its id stays dead.
  EXPECT_TRUE(tw.Kill(tc, false));
  a = b = c = -1;
  tw.Advance(0.25f);
  EXPECT_EQ(a, -1.f);
  EXPECT_EQ(b, -1.f);
  EXPECT_EQ(c, -1.f);
  tween::Id again = tw.FloatTo(&c, 0, 1, 1);  // may take a recycled slot, never an old id
  EXPECT_NE(again, ta);
  EXPECT_NE(again, tb);
  EXPECT_NE(again, tc);
  EXPECT_FALSE(tw.IsActive(tc));
  EXPECT_FALSE(tw.SetEase(tc, Ease::InQuad));
  tw.Advance(0.25f);
  EXPECT_EQ(c, 0.25f);
}

TEST(Scheduler, ASetterThatThrowsMidPlayEndsOnlyItsOwnTween) {
  Scheduler tw;
  float field = 0;
  int calls = 0, done = 0;
  tween::Id bad = tw.Float(0, 1, 1, [&](float) {
    if (++calls == 2) throw std::runtime_error("setter broke");
  });
  tw.OnComplete(bad, [&] { ++done; });
  tween::Id good = tw.FloatTo(&field, 0, 1, 1);
  tw.Advance(0.25f);  // the first step starts both
  tw.Advance(0.25f);  // the second, mid-play, throws
  EXPECT_FALSE(tw.IsActive(bad));
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(tw.IsActive(good));
  EXPECT_EQ(field, 0.5f);
  tw.Advance(0.25f);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(field, 0.75f);
  EXPECT_EQ(tw.ActiveCount(), 1);
}

TEST(Scheduler, StepsAllocateNothing) {
  Scheduler tw;
  tw.Reserve(5000);
  std::vector<float> out(5000);
  for (int i = 0; i < 5000; ++i) {
    float d = 0.5f + i % 7 * 0.1f;
    // Half store into their field, half call a setter and an update action.
    tween::Id id = i % 2 ? tw.FloatTo(&out[i], 0, 1, d)
                         : tw.Float(0, 1, d, [&out, i](float v) { out[i] = v; });
    tw.SetEase(id, tween::EaseFromNumber(i % tween::kEaseCount));
    tw.SetLoops(id, i % 3 ? -1 : 2, tween::LoopTypeFromNumber(i % 3));
    if (i % 2 == 0) tw.OnUpdate(id, [] {});
  }
  long before = g_allocations.load();
  for (int f = 0; f < 120; ++f) tw.Advance(kDt);
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_GT(tw.ActiveCount(), 0);
  EXPECT_LT(tw.ActiveCount(), 5000);  // the finite ones ended within the two seconds
}

TEST(Scheduler, TheSharedSchedulerRunsOnScaledFrameTime) {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 50);
  auto& tw = Scheduler::Instance();
  float scaled = 0, unscaled = 0;
  tw.Float(0, 1, 1, [&](float v) { scaled = v; });
  tween::Id u = tw.Float(0, 1, 1, [&](float v) { unscaled = v; });
  tw.SetIgnoreTimeScale(u, true);
  engine::Time::Instance().SetTimeScale(2);
  engine::Engine::Instance().RunFrames(10);  // the first frame has no step
  EXPECT_NEAR(scaled, 9 * 0.02 * 2, 1e-5);
  EXPECT_NEAR(unscaled, 9 * 0.02, 1e-5);
  engine::Time::Instance().SetTimeScale(1);
}

}  // namespace
