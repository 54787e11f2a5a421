/*
 * Turns a visible range into labelled ticks for a number axis or a local-time axis, and does the
 * arithmetic for wheel zoom, zoom history and pixel mapping. For time ticks, TimeTickStep first
 * picks a step. Steps up to an hour then advance evenly in UTC from a grid shifted by the local
 * offset, while longer ones walk the local calendar and convert each wall time back to ns. The
 * results depend on the process time zone, read by localtime_r and mktime, and the time labels on
 * the global FormatSettings.
 */
#include "datafiles/chart/ubChartAxis.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "datafiles/chart/ubChartStyle.h"

namespace zuv::datafiles {

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSec = kNsPerSecond;
constexpr std::int64_t kMin = 60 * kSec;
constexpr std::int64_t kHour = 60 * kMin;
constexpr std::int64_t kDay = 24 * kHour;

// Rounds towards minus infinity where plain division truncates towards zero: -7 / 2 gives -3 and
// is corrected to -4. Times before 2000 are negative and need this.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool LocalParts(std::int64_t ns, struct tm& parts, int& ms) {
  const std::int64_t secs = FloorDiv(ns, kSec);
  // The floored seconds keep the rest non-negative: ns = -1 gives secs = -1 and ms = 999.
  ms = static_cast<int>((ns - secs * kSec) / kMs);
  const time_t unixSecs = static_cast<time_t>(secs + kUnixTo2000Seconds);
  return localtime_r(&unixSecs, &parts) != nullptr;
}

// The UTC ns of a local wall time (the first meaning of a repeated one);
// false when the wall time does not exist (the spring gap).
bool LocalWallToNs(int year, int month, int day, int hour, std::int64_t& ns) {
  struct tm parts = {};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  // A negative value makes mktime work out itself whether daylight saving applies on that date.
  parts.tm_isdst = -1;
  const time_t secs = mktime(&parts);
  if (secs == static_cast<time_t>(-1) && parts.tm_year != 69) return false;
  // mktime shifts a wall time inside the spring gap to one that exists, so a changed hour reveals
  // the gap.
  if (parts.tm_hour != hour) return false;
  ns = (static_cast<std::int64_t>(secs) - kUnixTo2000Seconds) * kSec;
  return true;
}

// Steps of equal length in UTC: each divides an hour (or is one), so a
// daylight-saving shift of whole hours keeps them on the local grid.
constexpr std::int64_t kFixedSteps[] = {
    1 * kMs,   2 * kMs,   5 * kMs,   10 * kMs,  20 * kMs,  50 * kMs,  100 * kMs, 200 * kMs, 500 * kMs,
    1 * kSec,  2 * kSec,  5 * kSec,  10 * kSec, 15 * kSec, 30 * kSec, 1 * kMin,  2 * kMin,  5 * kMin,
    10 * kMin, 15 * kMin, 30 * kMin, 1 * kHour};
// Steps on the local calendar: hours of the day, days, months, years.
enum class TUnit { Hour, Day, Month, Year };
struct TCalendarStep {
  TUnit Unit;
  int Count;
  std::int64_t Length;  // for choosing only
};
// Ascending, because TimeTickStep takes the first entry that fits. The lengths must also stay
// distinct, since TimeTicks finds the entry again by its Length.
constexpr TCalendarStep kCalendarSteps[] = {
    {TUnit::Hour, 2, 2 * kHour},      {TUnit::Hour, 3, 3 * kHour},       {TUnit::Hour, 6, 6 * kHour},
    {TUnit::Hour, 12, 12 * kHour},    {TUnit::Day, 1, kDay},             {TUnit::Day, 2, 2 * kDay},
    {TUnit::Day, 7, 7 * kDay},        {TUnit::Month, 1, 30 * kDay},      {TUnit::Month, 3, 91 * kDay},
    {TUnit::Month, 6, 182 * kDay},    {TUnit::Year, 1, 365 * kDay},      {TUnit::Year, 2, 730 * kDay},
    {TUnit::Year, 5, 1826 * kDay},    {TUnit::Year, 10, 3652 * kDay},    {TUnit::Year, 20, 7305 * kDay},
    {TUnit::Year, 50, 18262 * kDay},  {TUnit::Year, 100, 36525 * kDay}};

std::string TimeLabel(std::int64_t ns, bool withMs, const char* between) {
  const TDateTime local = NanosecondsToLocal(ns);
  std::string time = FormatSettings.LongTimeFormat;
  if (withMs) time += std::string(1, FormatSettings.DecimalSeparator) + "zzz";
  return FormatDateTime(FormatSettings.ShortDateFormat, local) + between + FormatDateTime(time, local);
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
  // January and February count as months of the previous year, which puts the leap day at the
  // year's end. 2000-01-03 becomes year 1999 with doy 308 and yields 10959.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

// From the whole seconds of the ns count, not through a day fraction: a
// day fraction can land a hair before a whole second and take the offset of
// the second before, an hour off at the instant of a daylight-saving change.
TDateTime NanosecondsToLocal(std::int64_t ns) {
  struct tm parts;
  int ms = 0;
  // Stays the result when localtime_r fails.
  TDateTime value = kEpoch2000;
  if (LocalParts(ns, parts, ms))
    TryEncodeDateTime(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                      std::min(parts.tm_sec, 59), ms, value);
  return value;
}

std::int64_t LocalToNanoseconds(TDateTime local) { return DateTimeToNanoseconds(LocalToUtc(local)); }

std::int64_t LocalOffsetSeconds(std::int64_t ns) {
  struct tm parts;
  int ms = 0;
  return LocalParts(ns, parts, ms) ? parts.tm_gmtoff : 0;
}

std::vector<TChartTick> NumberTicks(double lo, double hi, int maxTicks, char decimalSeparator) {
  std::vector<TChartTick> ticks;
  // The negated comparison also rejects NaN, which lo > hi would let through.
  if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) return ticks;
  maxTicks = std::max(maxTicks, 2);
  if (lo == hi) {
    ticks.push_back({lo, 0, FormatChartValue("0.######", lo, decimalSeparator)});
    return ticks;
  }
  // maxTicks ticks enclose maxTicks - 1 gaps. For 0 to 10 with 6 ticks, raw is 2 and the step 2,
  // giving 0, 2, 4, 6, 8, 10. A raw of 7 goes up to 10.
  const double raw = (hi - lo) / (maxTicks - 1);
  double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * mag >= raw * (1 - 1e-9)) {
      step = m * mag;
      break;
    }
  // A step of 0.05 has a logarithm near -1.3, floored to -2, hence two decimals. The small addend
  // keeps an exact power of ten from being floored one too low.
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  const std::string pattern = decimals ? "0." + std::string(static_cast<std::size_t>(decimals), '#') : "0";
  const double first = std::ceil(lo / step - 1e-9);
  for (double k = first;; k += 1) {
    // Multiplying afresh avoids the rounding error that repeated adding of step would build up.
    const double v = k * step;
    if (v > hi + step * 1e-9 || static_cast<int>(ticks.size()) >= maxTicks) break;
    ticks.push_back({v, 0, FormatChartValue(pattern, v, decimalSeparator)});
  }
  return ticks;
}

// A span holding n whole steps can show n + 1 ticks, hence the comparison with maxTicks - 1. One
// hour with 7 ticks allows 6 gaps: 5 minutes would need 12, so 10 minutes is chosen.
std::int64_t TimeTickStep(std::int64_t t0, std::int64_t t1, int maxTicks) {
  const std::int64_t span = std::max<std::int64_t>(t1 - t0, 1);
  const std::int64_t gaps = std::max(maxTicks - 1, 1);
  for (std::int64_t s : kFixedSteps)
    if (span / s <= gaps) return s;
  for (const TCalendarStep& s : kCalendarSteps)
    if (span / s.Length <= gaps) return s.Length;
  return kCalendarSteps[std::size(kCalendarSteps) - 1].Length;
}

std::vector<TChartTick> TimeTicks(std::int64_t t0, std::int64_t t1, int maxTicks) {
  std::vector<TChartTick> ticks;
  if (t1 < t0) return ticks;
  const std::int64_t step = TimeTickStep(t0, t1, maxTicks);
  const bool withMs = step < kSec;
  // Drops times outside the range, as the calendar walk starts at or before t0 and can run past
  // t1, and keeps ticks strictly ascending. Time holds the exact ns, which a double may round.
  auto add = [&](std::int64_t t) {
    if (t >= t0 && t <= t1 && (ticks.empty() || t > ticks.back().Time))
      ticks.push_back({static_cast<double>(t), t, TimeLabel(t, withMs, "\n")});
  };
  if (step <= kHour) {
    // On the local grid at t0's offset, then equal steps in UTC.
    const std::int64_t off = LocalOffsetSeconds(t0) * kSec;
    // Rounds up to the next local multiple of step, keeping t0 itself if it lies on one. With an
    // offset of 5:30, t0 = 0 and a step of an hour, the first tick is 00:30 UTC, which is 06:00
    // local.
    std::int64_t t = (FloorDiv(t0 + off - 1, step) + 1) * step - off;
    for (; t <= t1; t += step) add(t);
    return ticks;
  }
  const TCalendarStep* cal = &kCalendarSteps[0];
  for (const TCalendarStep& s : kCalendarSteps)
    if (s.Length == step) cal = &s;
  struct tm start;
  int ms = 0;
  if (!LocalParts(t0, start, ms)) return ticks;
  int y = start.tm_year + 1900, m = start.tm_mon + 1, d = start.tm_mday;
  // Rounds down to the start of a block so that no tick after t0 is missed: August with Count 3
  // starts at July. Likewise, 2013 with Count 5 starts at 2010.
  if (cal->Unit == TUnit::Month) d = 1, m = 1 + (m - 1) / cal->Count * cal->Count;
  if (cal->Unit == TUnit::Year) d = 1, m = 1, y = y / cal->Count * cal->Count;
  // Walks the local calendar; ticks at wall times that do not exist are left out.
  for (int guard = 0; guard < 100000; ++guard) {
    std::int64_t t = 0;
    if (cal->Unit == TUnit::Hour) {
      // The day is finished before the walk stops; add discards the hours beyond t1.
      bool past = false;
      for (int h = 0; h < 24; h += cal->Count)
        if (LocalWallToNs(y, m, d, h, t)) {
          if (t > t1) past = true;
          add(t);
        }
      if (past) break;
      ++d;
    } else if (cal->Unit == TUnit::Day) {
      // Days counted from 2000-01-03, a Monday, so weeks start on Mondays.
      const std::int64_t n = DaysFromCivil(y, m, d) - DaysFromCivil(2000, 1, 3);
      if (n % cal->Count == 0 && LocalWallToNs(y, m, d, 0, t)) {
        if (t > t1) break;
        add(t);
      }
      ++d;
    } else {
      if (LocalWallToNs(y, m, 1, 0, t)) {
        if (t > t1) break;
        add(t);
      }
      if (cal->Unit == TUnit::Month) m += cal->Count;
      else y += cal->Count;
    }
    // Normalises the day and month through the civil calendar.
    while (m > 12) m -= 12, ++y;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int dim = kDays[m - 1] + (m == 2 && leap);
    // Only the Hour and Day steps raise d, by one at a time, so a single carry is enough.
    if (d > dim) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  }
  return ticks;
}

std::string FormatChartTime(std::int64_t ns, bool withMs) { return TimeLabel(ns, withMs, " "); }

std::optional<TChartView> TChartZoomHistory::Back() {
  if (FViews.empty()) return std::nullopt;
  TChartView v = FViews.back();
  FViews.pop_back();
  return v;
}

// Both distances from x0 scale by the same factor, so x0 keeps its relative place: 0 to 100 around
// 25 with delta 1 becomes 5 to 85, with x0 still a quarter of the way in.
void WheelZoom(std::int64_t& xMin, std::int64_t& xMax, std::int64_t x0, int delta) {
  const long double f = delta < 1 ? 1.25L : 0.8L;
  long double lo = static_cast<long double>(x0) - (static_cast<long double>(x0) - xMin) * f;
  long double hi = static_cast<long double>(x0) + (xMax - static_cast<long double>(x0)) * f;
  constexpr long double kLimit = 9.2e18L;
  lo = std::clamp(lo, -kLimit, kLimit);
  hi = std::clamp(hi, -kLimit, kLimit);
  std::int64_t a = std::llround(lo), b = std::llround(hi);
  if (b - a < 2) {
    a = x0 - 1;
    b = x0 + 1;
  }
  xMin = a;
  xMax = b;
}

// p0 belongs to lo and p1 to hi, and p0 may be the larger: 25 in 0 to 100 on pixels 200 to 0 gives
// 150. Values outside the range are extrapolated, not clamped, and an empty range maps to the
// middle.
double ValueToPixel(double v, double lo, double hi, double p0, double p1) {
  if (hi == lo) return (p0 + p1) / 2;
  return p0 + (v - lo) / (hi - lo) * (p1 - p0);
}

// The inverse of ValueToPixel; a plot span without width gives lo instead of dividing by zero.
double PixelToValue(double p, double lo, double hi, double p0, double p1) {
  if (p1 == p0) return lo;
  return lo + (p - p0) / (p1 - p0) * (hi - lo);
}

}  // namespace zuv::datafiles
