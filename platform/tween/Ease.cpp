/*
 * Computes eased progress from linear progress with closed-form curves and holds no state, so
 * calls are independent of each other. EaseFromNumber turns a raw number into an Ease, and
 * Evaluate settles the ends of the range before it picks a formula. The bounce and flash families
 * share the helpers below; the other curves are written out in the switch.
 */
#include "platform/tween/Ease.h"

#include <cmath>

namespace tween {
namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;

// Four parabolas of equal curvature that meet at 1. At t = 1 / d the first gives n / (d * d) = 1;
// the second, centred on 1.5 / d, starts there at 0.25 + 0.75 = 1, so changing n, d or an offset
// alone makes the curve jump.
float OutBounce(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// Where the cosine is 1 or -1, as at t = 0.25, the result is g itself.
float FlashOf(float t, float g) { return 1 - std::fabs(std::cos(4 * kPi * t)) * (1 - g); }

float InOutQuad(float t) { return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }

}  // namespace

Ease EaseFromNumber(int number) {
  if (number < 0 || number >= kEaseCount) return Ease::Unset;
  return static_cast<Ease>(number);
}

float Evaluate(Ease ease, float t) {
  // The end values are returned exactly because some formulas miss them: InExpo would give 2^-10
  // at 0. The range also keeps the square roots of the circular curves real.
  if (!(t > 0)) return 0;  // also NaN
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Unset:
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad: return InOutQuad(t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { float u = 1 - t; return 1 - u * u * u; }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4 * t * t * t;
      // Mirrors the first half: t = 0.75 gives u = 0.5 and 1 - 0.125 / 2 = 0.9375.
      float u = 2 - 2 * t;
      return 1 - u * u * u / 2;
    }
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: { float u = 1 - t; return 1 - u * u * u * u; }
    case Ease::InOutQuart: {
      if (t < 0.5f) return 8 * t * t * t * t;
      float u = 2 - 2 * t;
      return 1 - u * u * u * u / 2;
    }
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: { float u = 1 - t; return 1 - u * u * u * u * u; }
    case Ease::InOutQuint: {
      if (t < 0.5f) return 16 * t * t * t * t * t;
      float u = 2 - 2 * t;
      return 1 - u * u * u * u * u / 2;
    }
    case Ease::InExpo: return std::exp2(10 * t - 10);
    case Ease::OutExpo: return 1 - std::exp2(-10 * t);
    case Ease::InOutExpo:
      return t < 0.5f ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(-20 * t + 10)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                      : (std::sqrt(1 - (2 - 2 * t) * (2 - 2 * t)) + 1) / 2;
    case Ease::InElastic: {
      constexpr float p = 0.3f;
      // The quarter-period shift puts the sine at -1 when t = 1, so the curve arrives at 1.
      return -std::exp2(10 * t - 10) * std::sin((t - 1 - p / 4) * 2 * kPi / p);
    }
    case Ease::OutElastic: {
      constexpr float p = 0.3f;
      return std::exp2(-10 * t) * std::sin((t - p / 4) * 2 * kPi / p) + 1;
    }
    case Ease::InOutElastic: {
      constexpr float p = 0.45f;
      float u = 2 * t - 1;
      float s = std::sin((u - p / 4) * 2 * kPi / p);
      if (u < 0) return -0.5f * std::exp2(10 * u) * s;
      return 0.5f * std::exp2(-10 * u) * s + 1;
    }
    // Negative until t is about 0.63, so callers must accept results outside 0 to 1.
    case Ease::InBack: return t * t * ((kBack + 1) * t - kBack);
    case Ease::OutBack: { float u = t - 1; return u * u * ((kBack + 1) * u + kBack) + 1; }
    case Ease::InOutBack: {
      float u = 2 * t;
      if (u < 1) return u * u * ((kBackInOut + 1) * u - kBackInOut) / 2;
      u -= 2;
      return (u * u * ((kBackInOut + 1) * u + kBackInOut) + 2) / 2;
    }
    case Ease::InBounce: return 1 - OutBounce(1 - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce:
      // Each half runs OutBounce at double speed and half height, the first one reversed; both
      // give 0.5 at the middle.
      return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    case Ease::Flash: return FlashOf(t, t);
    case Ease::InFlash: return FlashOf(t, t * t);
    case Ease::OutFlash: return FlashOf(t, 1 - (1 - t) * (1 - t));
    case Ease::InOutFlash: return FlashOf(t, InOutQuad(t));
  }
  // Reached only by a value that matches no enumerator, which then reads as linear.
  return t;
}

}  // namespace tween
