// Integer steps of the map's coordinate conversions, with the behaviour of 32-bit signed
// arithmetic that wraps (the scripts may pass any int32): no overflow is ever undefined, a
// division truncates toward zero and a remainder takes the sign of the dividend.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "client/script/ScriptError.h"

namespace worldmap {

inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// A zero divisor is the caller's mistake and reaches the script as ZeroDivisionError.
// INT32_MIN ÷ −1 wraps to INT32_MIN (remainder 0) instead of trapping.
inline int32_t TruncDiv(int32_t a, int32_t b) {
  if (b == 0) throw GCScriptError(GCScriptErrorKind::ZeroDivision, "integer division by zero");
  if (b == -1) return WrapSub(0, a);
  return a / b;
}

inline int32_t TruncMod(int32_t a, int32_t b) {
  if (b == 0) throw GCScriptError(GCScriptErrorKind::ZeroDivision, "integer modulo by zero");
  if (b == -1) return 0;
  return a % b;
}

// Float to int32 by truncation toward zero. Values beyond int32 saturate and NaN gives 0, so
// a camera thrown far off the map yields a far grid rather than undefined behaviour.
inline int32_t TruncToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace worldmap
