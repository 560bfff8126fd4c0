/*
 * Checks the engine's easing curves against a second, double-precision statement of each formula.
 * A table pairs every ease number with its formula, and the first test walks it, comparing exact
 * ends and a few points between. The second test covers input outside 0 to 1, NaN and unknown
 * numbers.
 */
#include "platform/tween/Ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The curves in their textbook form f(t, b, c, d) with b = 0, c = 1, d = 1, written out
// independently of the engine's code.
const double kPi = 3.14159265358979323846;

// Four arcs of one parabola, each shifted so that neighbours meet at 1. At t = 0.5 the second arc
// applies: t becomes about -0.0455, and 7.5625 x t x t + 0.75 gives 0.765625.
double Bounce(double t) {
  if (t < 1 / 2.75) return 7.5625 * t * t;
  if (t < 2 / 2.75) { t -= 1.5 / 2.75; return 7.5625 * t * t + 0.75; }
  if (t < 2.5 / 2.75) { t -= 2.25 / 2.75; return 7.5625 * t * t + 0.9375; }
  t -= 2.625 / 2.75;
  return 7.5625 * t * t + 0.984375;
}
double Elastic(double t, bool out) {
  // s is a quarter period, so at t = 0 the out form's sine is -1 and the result exactly 0. At t =
  // 1 it is still about 0.0005 above 1.
  double p = 0.3, s = p / 4;
  if (out) return std::pow(2, -10 * t) * std::sin((t - s) * 2 * kPi / p) + 1;
  t -= 1;
  return -(std::pow(2, 10 * t) * std::sin((t - s) * 2 * kPi / p));
}
double InOutElastic(double t) {
  double p = 0.3 * 1.5, s = p / 4;
  // Maps 0..1 to -1..1. Both halves give 0.5 at the middle, where the sine is -1, so they join
  // without a jump.
  t = t * 2 - 1;
  if (t < 0) return -0.5 * std::pow(2, 10 * t) * std::sin((t - s) * 2 * kPi / p);
  return std::pow(2, -10 * t) * std::sin((t - s) * 2 * kPi / p) * 0.5 + 1;
}
// The cosine term is 1 at every quarter of t, where the result is g, and 0 midway between, where
// the result is 1. With g = t, t = 0.25 gives 0.25 and t = 0.125 gives 1.
double Flash(double t, double g) { return 1 - std::fabs(std::cos(4 * kPi * t)) * (1 - g); }
double InOutQuad(double t) { return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t; }

struct Curve {
  int number;
  std::function<double(double)> f;
};

const Curve kCurves[] = {
    {0, [](double t) { return t; }},
    {1, [](double t) { return t; }},
    {2, [](double t) { return -std::cos(t * kPi / 2) + 1; }},
    {3, [](double t) { return std::sin(t * kPi / 2); }},
    {4, [](double t) { return -0.5 * (std::cos(kPi * t) - 1); }},
    {5, [](double t) { return t * t; }},
    {6, [](double t) { return -t * (t - 2); }},
    {7, InOutQuad},
    {8, [](double t) { return t * t * t; }},
    {9, [](double t) { t -= 1; return t * t * t + 1; }},
    {10, [](double t) { t *= 2; if (t < 1) return 0.5 * t * t * t; t -= 2; return 0.5 * (t * t * t + 2); }},
    {11, [](double t) { return t * t * t * t; }},
    {12, [](double t) { t -= 1; return -(t * t * t * t - 1); }},
    {13, [](double t) { t *= 2; if (t < 1) return 0.5 * t * t * t * t; t -= 2; return -0.5 * (t * t * t * t - 2); }},
    {14, [](double t) { return t * t * t * t * t; }},
    {15, [](double t) { t -= 1; return t * t * t * t * t + 1; }},
    {16, [](double t) { t *= 2; if (t < 1) return 0.5 * t * t * t * t * t; t -= 2; return 0.5 * (t * t * t * t * t + 2); }},
    {17, [](double t) { return std::pow(2, 10 * (t - 1)); }},
    {18, [](double t) { return -std::pow(2, -10 * t) + 1; }},
    {19, [](double t) { t *= 2; if (t < 1) return 0.5 * std::pow(2, 10 * (t - 1)); return 0.5 * (-std::pow(2, -10 * (t - 1)) + 2); }},
    {20, [](double t) { return -(std::sqrt(1 - t * t) - 1); }},
    {21, [](double t) { t -= 1; return std::sqrt(1 - t * t); }},
    {22, [](double t) { t *= 2; if (t < 1) return -0.5 * (std::sqrt(1 - t * t) - 1); t -= 2; return 0.5 * (std::sqrt(1 - t * t) + 1); }},
    {23, [](double t) { return Elastic(t, false); }},
    {24, [](double t) { return Elastic(t, true); }},
    {25, InOutElastic},
    {26, [](double t) { double s = 1.70158; return t * t * ((s + 1) * t - s); }},
    {27, [](double t) { double s = 1.70158; t -= 1; return t * t * ((s + 1) * t + s) + 1; }},
    {28, [](double t) { double s = 1.70158 * 1.525; t *= 2; if (t < 1) return 0.5 * (t * t * ((s + 1) * t - s)); t -= 2; return 0.5 * (t * t * ((s + 1) * t + s) + 2); }},
    {29, [](double t) { return 1 - Bounce(1 - t); }},
    {30, Bounce},
    {31, [](double t) { return t < 0.5 ? (1 - Bounce(1 - 2 * t)) * 0.5 : Bounce(2 * t - 1) * 0.5 + 0.5; }},
    {32, [](double t) { return Flash(t, t); }},
    {33, [](double t) { return Flash(t, t * t); }},
    {34, [](double t) { return Flash(t, -t * (t - 2)); }},
    {35, [](double t) { return Flash(t, InOutQuad(t)); }},
};

TEST(Ease, EveryCurveMatchesItsClosedFormAndEndsAtZeroAndOne) {
  // An ease added to the engine needs a row in the table, or this stops the test.
  ASSERT_EQ(sizeof(kCurves) / sizeof(kCurves[0]), static_cast<size_t>(tween::kEaseCount));
  for (const Curve& c : kCurves) {
    SCOPED_TRACE("ease " + std::to_string(c.number));
    tween::Ease e = tween::EaseFromNumber(c.number);
    ASSERT_EQ(static_cast<int>(e), c.number);
    // The ends are compared exactly with 0 and 1, not with the formula, because some formulas miss
    // them: number 17 gives 2^-10, about 0.001, at t = 0.
    EXPECT_EQ(tween::Evaluate(e, 0.f), 0.f);
    EXPECT_EQ(tween::Evaluate(e, 1.f), 1.f);
    for (double t : {0.1, 0.25, 0.5, 0.7, 0.9}) {
      EXPECT_NEAR(tween::Evaluate(e, static_cast<float>(t)), c.f(t), 2e-5) << "t = " << t;
    }
  }
}

TEST(Ease, OutOfRangeInputsClampAndUnknownNumbersAreUnset) {
  EXPECT_EQ(tween::Evaluate(tween::Ease::OutBack, -0.5f), 0.f);
  EXPECT_EQ(tween::Evaluate(tween::Ease::OutBack, 2.f), 1.f);
  // NaN fails every ordered comparison, so a plain clamp could let it through; it must count as
  // the start.
  EXPECT_EQ(tween::Evaluate(tween::Ease::InQuad, std::nanf("")), 0.f);
  // The table's numbers run from 0 to 35, so 36 and -1 are the nearest unknown ones on either
  // side.
  EXPECT_EQ(tween::EaseFromNumber(36), tween::Ease::Unset);
  EXPECT_EQ(tween::EaseFromNumber(-1), tween::Ease::Unset);
  // The back curves overshoot: out-back passes its end before settling.
  EXPECT_GT(tween::Evaluate(tween::Ease::OutBack, 0.6f), 1.f);
}

}  // namespace
