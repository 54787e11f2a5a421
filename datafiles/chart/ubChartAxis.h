// The chart's axes without a toolkit: number ticks, date-time ticks in local
// time over UTC ns (across midnight and daylight-saving changes), the local
// date-time texts of labels and cursor, the zoom history and the wheel zoom.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ubConvert.h"

namespace zuv::datafiles {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// Seconds from 1970-01-01 to 2000-01-01 (UTC), the data-file epoch.
constexpr std::int64_t kUnixTo2000Seconds = 946'684'800;

// A data-file time (ns since 2000 UTC) as a local date-time, and back
// (a local time in the repeated autumn hour takes its first meaning).
TDateTime NanosecondsToLocal(std::int64_t ns);
std::int64_t LocalToNanoseconds(TDateTime local);
// The local offset from UTC at that time, in seconds.
std::int64_t LocalOffsetSeconds(std::int64_t ns);

struct TChartTick {
  double Value = 0;   // number axis: the value; time axis: the ns time
  std::int64_t Time = 0;
  std::string Label;  // a time label holds the date and the time on two lines
};

// Ticks at multiples of 1, 2 or 5 x 10^k inside [lo, hi], at most maxTicks
// (at least two when lo < hi); labels with as many decimals as the step has.
std::vector<TChartTick> NumberTicks(double lo, double hi, int maxTicks, char decimalSeparator = '.');

// Ticks on a step of local wall time (1 ms .. years) inside [t0, t1], at most
// maxTicks: labels are the local short date and long time (with
// milliseconds below a second step) of FormatSettings.
std::vector<TChartTick> TimeTicks(std::int64_t t0, std::int64_t t1, int maxTicks);
// The step TimeTicks chooses, in ns (a month counts 30 days, a year 365).
std::int64_t TimeTickStep(std::int64_t t0, std::int64_t t1, int maxTicks);

// The local short date and long time of a data-file time, on one line
// (the cursor text); with milliseconds when withMs.
std::string FormatChartTime(std::int64_t ns, bool withMs = false);

// A visible range of the chart: x in ns, y in the values' unit.
struct TChartView {
  std::int64_t XMin = 0, XMax = 0;
  double YMin = 0, YMax = 0;
  bool operator==(const TChartView&) const = default;
};

// Zooms one after another; Back returns to the view before the last zoom.
class TChartZoomHistory {
 public:
  void Push(const TChartView& before) { FViews.push_back(before); }
  std::optional<TChartView> Back();
  void Clear() { FViews.clear(); }
  bool Empty() const { return FViews.empty(); }
  std::size_t Depth() const { return FViews.size(); }

 private:
  std::vector<TChartView> FViews;
};

// The wheel over the plot: x0 the axis value under the mouse; a step down
// (delta < 1) widens the range by 1.25 around x0, a step up narrows it by
// 0.8. The range never shrinks below 2 ns.
void WheelZoom(std::int64_t& xMin, std::int64_t& xMax, std::int64_t x0, int delta);

// Maps between axis values and pixels of a plot span [p0, p1].
double ValueToPixel(double v, double lo, double hi, double p0, double p1);
double PixelToValue(double p, double lo, double hi, double p0, double p1);

}  // namespace zuv::datafiles
