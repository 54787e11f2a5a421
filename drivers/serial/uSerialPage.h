// The time base the pages of both serial families share: page times and
// steps count fractions of a second.
#pragma once
#include <cstdint>

namespace zuv {

// `units` of 1/`perSecond` s in nanoseconds (whole microseconds, truncated
// toward zero), held at the range of int64 rounded to microseconds.
std::int64_t SerialUnitsToNs(std::int64_t units, int perSecond);

}  // namespace zuv
