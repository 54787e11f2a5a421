// The time base the pages of both serial families share: page times and
// steps count fractions of a second.
#pragma once
#include <cstdint>

namespace zuv {

// The same conversion in 128-bit arithmetic, for any `units`.
std::int64_t SerialUnitsToNsWide(std::int64_t units, int perSecond);

// `units` of 1/`perSecond` s in nanoseconds (whole microseconds, truncated
// toward zero), held at the range of int64 rounded to microseconds. Inline:
// the decoders convert every value, and page times (40 bits) stay far within
// the range where 64 bits give the same result, with a constant divisor.
inline std::int64_t SerialUnitsToNs(std::int64_t units, int perSecond) {
  constexpr std::int64_t kUnits = 9'000'000'000'000;      // |units| * 10^6 fits
  constexpr std::int64_t kMicro = 9'000'000'000'000'000;  // |us| * 1000 fits
  if (units > -kUnits && units < kUnits) {
    const std::int64_t us = units * 1000000 / perSecond;
    if (us > -kMicro && us < kMicro) return us * 1000;
  }
  return SerialUnitsToNsWide(units, perSecond);
}

}  // namespace zuv
