// A chart series: the points of one channel (times as i64 ns since
// 2000-01-01 UTC, values as f32) with a 64-ary min/max pyramid over the
// values, so that the minimum and maximum of any index range cost
// 64 x log64(n) steps instead of n. On top of it, the per-pixel-column
// reduction a frame draws, and the cursor look-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zuv::datafiles {

constexpr std::size_t kChartNoIndex = std::numeric_limits<std::size_t>::max();

class TChartSeries {
 public:
  static constexpr std::size_t kFanout = 64;

  TChartSeries() = default;
  // Bulk build from a file: the times must not decrease. The pyramid is
  // built here, in the caller's thread (a loader thread builds series that
  // are not yet in a chart).
  TChartSeries(std::vector<std::int64_t> times, std::vector<float> values);
  void Assign(std::vector<std::int64_t> times, std::vector<float> values);

  // One live point; the pyramid grows with it. A time before the last one
  // is moved up to the last one, so the times stay ordered for the look-ups.
  void Append(std::int64_t time, float value);
  void Reserve(std::size_t n);
  void Clear();
  // Drops the spare capacity of a finished bulk load.
  void ShrinkToFit();

  std::size_t Size() const { return FTimes.size(); }
  bool Empty() const { return FTimes.empty(); }
  std::int64_t Time(std::size_t i) const { return FTimes[i]; }
  float Value(std::size_t i) const { return FValues[i]; }
  const std::vector<std::int64_t>& Times() const { return FTimes; }
  const std::vector<float>& Values() const { return FValues; }

  // Minimum and maximum of the values in [first, last), NaN values left
  // out; false when the range holds no number.
  bool MinMax(std::size_t first, std::size_t last, float& lo, float& hi) const;
  // The same over the whole series.
  bool ValueRange(float& lo, float& hi) const { return MinMax(0, Size(), lo, hi); }

  // First index whose time is >= t (LowerBound) or > t (UpperBound).
  std::size_t LowerBound(std::int64_t t, std::size_t from = 0) const;
  std::size_t UpperBound(std::int64_t t, std::size_t from = 0) const;

  // Bytes held for the points and the pyramid (capacity, not size).
  std::size_t MemoryBytes() const;

 private:
  struct TMinMax {
    float Lo, Hi;
  };
  void BuildPyramid();
  void AppendToPyramid(float value);

  std::vector<std::int64_t> FTimes;
  std::vector<float> FValues;
  // FLevels[k] holds one entry per 64^(k+1) values; the last entry of a
  // level may cover fewer.
  std::vector<std::vector<TMinMax>> FLevels;
};

// A column holding at most this many points is drawn as its exact polyline.
constexpr std::size_t kChartExactPoints = 4;

// One non-empty pixel column of a frame: the points [First, Last) whose
// times fall into it, their minimum and maximum, and the values of its first
// and last point (where the line comes in and leaves).
struct TChartColumn {
  int Column = 0;
  std::size_t First = 0, Last = 0;
  float Min = 0, Max = 0;
  float FirstValue = 0, LastValue = 0;
  bool Exact() const { return Last - First <= kChartExactPoints; }
};

struct TChartReduction {
  std::vector<TChartColumn> Columns;  // non-empty columns, left to right
  std::size_t Before = kChartNoIndex;  // last point left of xMin
  std::size_t After = kChartNoIndex;   // first point right of xMax
};

// Splits [xMin, xMax] into `columns` equal pixel columns (a point at xMax
// belongs to the last one) and reduces the series to them. The cost is
// columns x log n, whatever the number of points in the range.
void ReduceSeries(const TChartSeries& series, std::int64_t xMin, std::int64_t xMax, int columns,
                  TChartReduction& out);
// The pixel column of time t (may lie outside 0..columns-1).
int ColumnOfTime(std::int64_t t, std::int64_t xMin, std::int64_t xMax, int columns);

// The point whose value the cursor shows at time x over the points
// [first, last): the last one at or left of x; the first one when x lies
// left of all; kChartNoIndex when the range is empty.
std::size_t FindCursorPointIndex(const TChartSeries& series, std::int64_t x, std::size_t first = 0,
                                 std::size_t last = kChartNoIndex);

}  // namespace zuv::datafiles
