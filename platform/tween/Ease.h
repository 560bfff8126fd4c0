// Easing curves by number, the numbers the game scripts pass. Each curve maps the linear
// progress t of one play of a tween (0 at its start, 1 at its end) to eased progress; every
// curve gives 0 at t = 0 and 1 at t = 1, and the back and elastic ones overshoot in between.
//
// The curves are the usual closed forms (back: overshoot 1.70158, 1.70158 * 1.525 in-out;
// elastic: amplitude 1, period 0.3, 0.45 in-out; bounce: the four-arc form). The flash curves
// blink between the eased value and the end value:
//   flash(t) = 1 - |cos(4 pi t)| * (1 - g(t))
// with g linear, in-quad, out-quad, in-out-quad for flash, in-flash, out-flash, in-out-flash:
// four flashes to the end value at t = 1/8, 3/8, 5/8, 7/8, and flash(0.5) = g(0.5).
#pragma once

namespace tween {

enum class Ease : int {
  Unset = 0,
  Linear = 1,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Flash, InFlash, OutFlash, InOutFlash,
};

constexpr int kEaseCount = 36;

// The ease of a script number; numbers outside 0 .. 35 give Unset.
Ease EaseFromNumber(int number);

// Eased progress of t for the curve. Unset reads as linear. t is clamped to [0, 1].
float Evaluate(Ease ease, float t);

}  // namespace tween
