// Sillek's time unit and the small value helpers its decoders and writers
// share. A tick is 1/1,024,000 s; logger times count ticks since
// 2000-01-01 00:00 of the logger's clock. Output formats keep day values
// (double days since 2000-01-01).
#pragma once
#include <cstdint>
#include <climits>

namespace sillek {

constexpr std::int64_t kTicksPerSecond = 1'024'000;
constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;  // 88,473,600,000
// Seconds from 1970-01-01 to 2000-01-01 (both UTC).
constexpr std::int64_t kUnix2000 = 946'684'800;

// A UTC correction carried by pages, recordings and sample buffers: Offset
// is added to logger times when bEnabled.
struct TZuvUtc {
  bool bEnabled = false;
  std::int64_t Offset = 0;
  bool operator==(const TZuvUtc&) const = default;
};

// Inline: the writers convert every sample's time.
inline double TicksToDays(std::int64_t ticks) { return static_cast<double>(ticks) / 86400.0 / 1024000.0; }
std::int64_t DaysToTicks(double days);  // truncated toward zero
double SecondsToDays(double seconds);
inline double DaysToSeconds(double days) { return days * 86400.0; }

// The PC's local time minus UTC, in ticks, at the moment `ticks` (read as UTC
// since 2000-01-01), daylight saving included. Uses the process's TZ rules.
std::int64_t GetLocalTimeOffset(std::int64_t ticks);

// GetLocalTimeOffset for a run of nearby times (the pages of a card): the
// zone's rules are looked up twice per quarter hour of logger time instead
// of once per page. A quarter hour whose two ends have the same offset has
// that offset throughout (no zone changes twice within 15 minutes).
class TLocalOffsetCache {
 public:
  std::int64_t Get(std::int64_t ticks);

 private:
  std::int64_t FBucket = INT64_MIN;
  std::int64_t FOffset = 0;
};

float NoValue();   // bits 0xFFFFFFFF: no value in this row
float GapValue();  // bits 0xFFFFFFFE: the logger marked a gap
bool IsNaNValue(float x);

int CountBits(std::uint64_t mask);
// Position of the set bit that has exactly n set bits below it; 64 when the
// mask has n or fewer set bits.
int GetBitPos(std::uint64_t mask, int n);

inline std::int64_t TimeAsIs(std::int64_t ticks) { return ticks; }

}  // namespace sillek
