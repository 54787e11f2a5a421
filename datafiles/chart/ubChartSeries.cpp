#include "datafiles/chart/ubChartSeries.h"

#include <algorithm>
#include <cmath>

namespace zuv::datafiles {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Takes v into [lo, hi]; a NaN fails both comparisons and is left out.
inline void Widen(float v, float& lo, float& hi) {
  if (v < lo) lo = v;
  if (v > hi) hi = v;
}

}  // namespace

TChartSeries::TChartSeries(std::vector<std::int64_t> times, std::vector<float> values) {
  Assign(std::move(times), std::move(values));
}

void TChartSeries::Assign(std::vector<std::int64_t> times, std::vector<float> values) {
  const std::size_t n = std::min(times.size(), values.size());
  times.resize(n);
  values.resize(n);
  // The look-ups need ordered times; a file breaks that only when damaged,
  // and a time that goes back is held at the one before it.
  for (std::size_t i = 1; i < n; ++i)
    if (times[i] < times[i - 1]) times[i] = times[i - 1];
  FTimes = std::move(times);
  FValues = std::move(values);
  BuildPyramid();
}

void TChartSeries::BuildPyramid() {
  FLevels.clear();
  std::size_t count = FValues.size();
  if (count <= 1) return;
  // Level 0 from the values, each further level from the one below.
  std::vector<TMinMax> level((count + kFanout - 1) / kFanout);
  for (std::size_t b = 0; b < level.size(); ++b) {
    float lo = kInf, hi = -kInf;
    const std::size_t end = std::min(count, (b + 1) * kFanout);
    for (std::size_t i = b * kFanout; i < end; ++i) Widen(FValues[i], lo, hi);
    level[b] = {lo, hi};
  }
  FLevels.push_back(std::move(level));
  while (FLevels.back().size() > 1) {
    const std::vector<TMinMax>& below = FLevels.back();
    std::vector<TMinMax> up((below.size() + kFanout - 1) / kFanout);
    for (std::size_t b = 0; b < up.size(); ++b) {
      float lo = kInf, hi = -kInf;
      const std::size_t end = std::min(below.size(), (b + 1) * kFanout);
      for (std::size_t i = b * kFanout; i < end; ++i) {
        lo = std::min(lo, below[i].Lo);
        hi = std::max(hi, below[i].Hi);
      }
      up[b] = {lo, hi};
    }
    FLevels.push_back(std::move(up));
  }
}

void TChartSeries::AppendToPyramid(float value) {
  const std::size_t n = FValues.size();
  if (n < 2) return;
  if (FLevels.empty()) {
    BuildPyramid();
    return;
  }
  // Value n-1 lies in entry (n-1) / 64^(k+1) of level k.
  std::size_t index = n - 1;
  for (auto& level : FLevels) {
    index /= kFanout;
    if (index == level.size()) level.push_back({kInf, -kInf});
    Widen(value, level[index].Lo, level[index].Hi);
  }
  // The top level got its second entry: one more level covers both.
  const std::vector<TMinMax>& top = FLevels.back();
  if (top.size() > 1) {
    TMinMax all{kInf, -kInf};
    for (const TMinMax& m : top) {
      all.Lo = std::min(all.Lo, m.Lo);
      all.Hi = std::max(all.Hi, m.Hi);
    }
    FLevels.push_back({all});
  }
}

void TChartSeries::Append(std::int64_t time, float value) {
  if (!FTimes.empty() && time < FTimes.back()) time = FTimes.back();
  FTimes.push_back(time);
  FValues.push_back(value);
  AppendToPyramid(value);
}

void TChartSeries::Reserve(std::size_t n) {
  FTimes.reserve(n);
  FValues.reserve(n);
}

void TChartSeries::Clear() {
  FTimes.clear();
  FValues.clear();
  FLevels.clear();
}

void TChartSeries::ShrinkToFit() {
  FTimes.shrink_to_fit();
  FValues.shrink_to_fit();
  for (auto& level : FLevels) level.shrink_to_fit();
}

bool TChartSeries::MinMax(std::size_t first, std::size_t last, float& lo, float& hi) const {
  last = std::min(last, Size());
  lo = kInf;
  hi = -kInf;
  if (first >= last) return false;
  // At level 0 the units are values; above it, entries of the level below.
  // The unaligned ends of each level are taken one by one, the aligned
  // middle goes up a level.
  std::size_t a = first, b = last;
  std::size_t level = 0;  // 0: values, k: FLevels[k - 1]
  for (;;) {
    auto take = [&](std::size_t i) {
      if (level == 0) {
        Widen(FValues[i], lo, hi);
      } else {
        const TMinMax& m = FLevels[level - 1][i];
        lo = std::min(lo, m.Lo);
        hi = std::max(hi, m.Hi);
      }
    };
    if (b - a < 2 * kFanout || level == FLevels.size()) {
      for (std::size_t i = a; i < b; ++i) take(i);
      break;
    }
    while (a % kFanout != 0) take(a++);
    while (b % kFanout != 0) take(--b);
    a /= kFanout;
    b /= kFanout;
    ++level;
    if (a >= b) break;
  }
  return lo <= hi;
}

std::size_t TChartSeries::LowerBound(std::int64_t t, std::size_t from) const {
  from = std::min(from, Size());
  return static_cast<std::size_t>(std::lower_bound(FTimes.begin() + static_cast<std::ptrdiff_t>(from), FTimes.end(), t) -
                                  FTimes.begin());
}

std::size_t TChartSeries::UpperBound(std::int64_t t, std::size_t from) const {
  from = std::min(from, Size());
  return static_cast<std::size_t>(std::upper_bound(FTimes.begin() + static_cast<std::ptrdiff_t>(from), FTimes.end(), t) -
                                  FTimes.begin());
}

std::size_t TChartSeries::MemoryBytes() const {
  std::size_t bytes = FTimes.capacity() * sizeof(std::int64_t) + FValues.capacity() * sizeof(float);
  for (const auto& level : FLevels) bytes += level.capacity() * sizeof(TMinMax);
  return bytes;
}

int ColumnOfTime(std::int64_t t, std::int64_t xMin, std::int64_t xMax, int columns) {
  const __int128 span = static_cast<__int128>(xMax) - xMin;
  if (span <= 0 || columns <= 0) return 0;
  const __int128 d = static_cast<__int128>(t) - xMin;
  // Floor division, also for times left of xMin.
  __int128 c = d * columns / span;
  if (d * columns < c * span) --c;
  if (c >= columns && t <= xMax) c = columns - 1;
  if (c > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (c < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(c);
}

namespace {

// The first index in [lo, hi) whose time is >= t, searched outward from a
// guess: a column's end lies near where even spacing puts it, and the
// search then stays in a few cache lines instead of halving the whole
// remaining range.
std::size_t LowerBoundNear(const std::vector<std::int64_t>& times, std::int64_t t, std::size_t lo, std::size_t hi,
                           std::size_t guess) {
  guess = std::clamp(guess, lo, hi);
  std::size_t a = lo, b = hi;
  if (guess < hi && times[guess] < t) {
    // The answer lies right of guess.
    std::size_t step = 1;
    a = guess + 1;
    while (a + step < hi && times[a + step - 1] < t) {
      a += step;
      step *= 2;
    }
    b = std::min(hi, a + step);
  } else {
    // The answer lies at or left of guess.
    std::size_t step = 1;
    b = guess;
    while (b > lo + step && times[b - step] >= t) {
      b -= step;
      step *= 2;
    }
    a = b > lo + step ? b - step : lo;
  }
  return static_cast<std::size_t>(
      std::lower_bound(times.begin() + static_cast<std::ptrdiff_t>(a), times.begin() + static_cast<std::ptrdiff_t>(b), t) -
      times.begin());
}

}  // namespace

void ReduceSeries(const TChartSeries& series, std::int64_t xMin, std::int64_t xMax, int columns,
                  TChartReduction& out) {
  out.Columns.clear();
  out.Before = out.After = kChartNoIndex;
  if (series.Empty() || columns <= 0 || xMax < xMin) return;
  const std::size_t first = series.LowerBound(xMin);
  const std::size_t end = series.UpperBound(xMax, first);
  if (first > 0) out.Before = first - 1;
  if (end < series.Size()) out.After = end;
  const __int128 span = static_cast<__int128>(xMax) - xMin;
  std::size_t i = first;
  int c = 0;
  while (i < end) {
    // Jump to the column of the next point: empty columns cost nothing.
    c = std::max(c, ColumnOfTime(series.Time(i), xMin, xMax, columns));
    std::size_t stop = end;
    if (c + 1 < columns && span > 0) {
      // Times below xMin + ceil((c + 1) * span / columns) belong to column c.
      const __int128 num = static_cast<__int128>(c + 1) * span;
      const __int128 bound = static_cast<__int128>(xMin) + (num + columns - 1) / columns;
      const std::size_t guess = i + (end - i) / static_cast<std::size_t>(columns - c);
      stop = LowerBoundNear(series.Times(), static_cast<std::int64_t>(bound), i, end, guess);
      stop = std::min(std::max(stop, i + 1), end);
    }
    TChartColumn col;
    col.Column = c;
    col.First = i;
    col.Last = stop;
    col.FirstValue = series.Value(i);
    col.LastValue = series.Value(stop - 1);
    if (!series.MinMax(i, stop, col.Min, col.Max)) col.Min = col.Max = std::nanf("");
    out.Columns.push_back(col);
    i = stop;
    ++c;
  }
}

std::size_t FindCursorPointIndex(const TChartSeries& series, std::int64_t x, std::size_t first, std::size_t last) {
  last = std::min(last, series.Size());
  if (first >= last) return kChartNoIndex;
  const std::size_t right = series.UpperBound(x, first);
  if (right >= last) return last - 1;
  if (right == first) return first;
  return right - 1;
}

}  // namespace zuv::datafiles
