#include "sillek/common/uTicks.h"

#include <bit>
#include <cmath>
#include <ctime>

namespace sillek {

std::int64_t DaysToTicks(double days) {
  return static_cast<std::int64_t>(std::trunc(days * static_cast<double>(kTicksPerDay)));
}

double SecondsToDays(double seconds) { return seconds / 86400.0; }

std::int64_t GetLocalTimeOffset(std::int64_t ticks) {
  // Whole seconds toward minus infinity: a zone rule changes on a second.
  std::int64_t sec = ticks / kTicksPerSecond;
  if (ticks % kTicksPerSecond < 0) --sec;
  const std::time_t t = static_cast<std::time_t>(sec + kUnix2000);
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return 0;
  // gmtoff is whole seconds, so the product is the exact tick count that the
  // day arithmetic would only approximate.
  return static_cast<std::int64_t>(tm.tm_gmtoff) * kTicksPerSecond;
}

std::int64_t TLocalOffsetCache::Get(std::int64_t ticks) {
  constexpr std::int64_t kBucket = 900 * kTicksPerSecond;
  std::int64_t b = ticks / kBucket;
  if (ticks % kBucket < 0) --b;
  if (b == FBucket) return FOffset;
  const std::int64_t first = GetLocalTimeOffset(b * kBucket);
  const std::int64_t last = GetLocalTimeOffset(b * kBucket + kBucket - kTicksPerSecond);
  if (first != last) return GetLocalTimeOffset(ticks);  // the change lies in this quarter hour
  FBucket = b;
  FOffset = first;
  return first;
}

float NoValue() { return std::bit_cast<float>(0xFFFFFFFFu); }
float GapValue() { return std::bit_cast<float>(0xFFFFFFFEu); }

bool IsNaNValue(float x) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
  return (b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0;
}

int CountBits(std::uint64_t mask) { return std::popcount(mask); }

int GetBitPos(std::uint64_t mask, int n) {
  if (n < 0) return 64;
  for (int i = 0; i < 64; ++i) {
    if (mask & (std::uint64_t{1} << i)) {
      if (n == 0) return i;
      --n;
    }
  }
  return 64;
}

}  // namespace sillek
