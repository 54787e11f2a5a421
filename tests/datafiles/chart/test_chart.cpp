// The chart's arithmetic: the pyramid against a plain scan, the per-column
// reduction, the cursor look-up, wheel zoom, ticks in a fixed time zone
// across midnight and daylight saving, palette, formats and legend docking.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "datafiles/chart/ubChartAxis.h"
#include "datafiles/chart/ubChartSeries.h"
#include "datafiles/chart/ubChartStyle.h"

namespace zuv::datafiles {
namespace {

// Checks the chart's calculations without a widget, by comparing results with plain scans,
// point-by-point recounts or tables of worked cases. Series are built in bulk or by appending,
// then reduced to columns, searched by the cursor or asked for minima and maxima. Times are whole
// nanoseconds, and these constants keep the tables readable. The tests that print local times
// share a fixture that replaces the process's time zone, while Utc gives the same result in any
// zone.
constexpr std::int64_t S = kNsPerSecond;
constexpr std::int64_t M = 60 * S;
constexpr std::int64_t H = 60 * M;

// A data-file time of a UTC wall time.
std::int64_t Utc(int y, int mo, int d, int h, int mi = 0) {
  struct tm t = {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  // timegm reads the fields as UTC whatever TZ holds, so the expected times do not depend on the
  // conversions being tested.
  return (static_cast<std::int64_t>(timegm(&t)) - kUnixTo2000Seconds) * S;
}

// One point a second from time 0. Without values it fills in random ones from a fixed seed, so a
// failure repeats; given values must number n.
TChartSeries Ramp(std::size_t n, std::vector<float> values = {}) {
  std::vector<std::int64_t> times(n);
  if (values.empty()) {
    values.resize(n);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-100, 100);
    for (float& v : values) v = d(rng);
  }
  for (std::size_t i = 0; i < n; ++i) times[i] = static_cast<std::int64_t>(i) * S;
  return TChartSeries(std::move(times), std::move(values));
}

// Asks a bulk-built series and one appended point by point for the same ranges, and compares both
// with a direct scan. The largest size lies above 64 * 64 * 64 = 262144.
TEST(ChartSeries, PyramidMinMaxEqualsAScanForBulkAndAppendedSeries) {
  // Sizes around the block edges of the first two levels and a third level.
  for (std::size_t n : {1u, 2u, 63u, 64u, 65u, 4095u, 4097u, 270000u}) {
    const TChartSeries bulk = Ramp(n);
    TChartSeries live;
    for (std::size_t i = 0; i < n; ++i) live.Append(bulk.Time(i), bulk.Value(i));
    std::mt19937 rng(static_cast<unsigned>(n));
    for (int k = 0; k < 300; ++k) {
      // Ranges are half open: b may equal n, while a stays below it. Round 0 takes the whole
      // series, which random picks would seldom hit in the long ones.
      std::size_t a = rng() % n, b = rng() % (n + 1);
      if (k == 0) a = 0, b = n;
      if (a > b) std::swap(a, b);
      float lo, hi, llo, lhi;
      const bool any = bulk.MinMax(a, b, lo, hi);
      ASSERT_EQ(live.MinMax(a, b, llo, lhi), any);
      // An empty range, a == b, must return false; its limits are then not looked at.
      ASSERT_EQ(any, a < b);
      if (!any) continue;
      const auto [mn, mx] = std::minmax_element(bulk.Values().begin() + a, bulk.Values().begin() + b);
      ASSERT_EQ(lo, *mn) << n << " [" << a << "," << b << ")";
      ASSERT_EQ(hi, *mx) << n << " [" << a << "," << b << ")";
      ASSERT_EQ(llo, *mn) << "appended " << n << " [" << a << "," << b << ")";
      ASSERT_EQ(lhi, *mx) << "appended " << n << " [" << a << "," << b << ")";
    }
  }
}

TEST(ChartSeries, NanValuesAreLeftOutAndTimesStayOrdered) {
  TChartSeries s;
  s.Append(10, std::nanf(""));
  s.Append(20, 3);
  s.Append(15, -2);  // a clock that went back is held at the last time
  float lo, hi;
  ASSERT_TRUE(s.ValueRange(lo, hi));
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 3);
  // Only the stamp is held: 15 becomes 20, but the value -2 stays and counts in the range above.
  // Neighbouring times may therefore be equal.
  EXPECT_EQ(s.Time(2), 20);
  // Point 0 holds just the NaN, so its range answers like an empty one.
  EXPECT_FALSE(s.MinMax(0, 1, lo, hi));
  // A bulk build (a damaged file) holds its times in order the same way.
  const TChartSeries bulk({10, 20, 15, 30}, {1, 2, 3, 4});
  EXPECT_EQ(bulk.Times(), (std::vector<std::int64_t>{10, 20, 20, 30}));
}

TEST(ChartReduction, AOneSampleSpikeShowsInItsColumnAtEveryZoom) {
  const std::size_t n = 1'000'000, spike = 612'345;
  std::vector<float> values(n, 1.0f);
  values[spike] = 50.0f;
  const TChartSeries s = Ramp(n, values);
  TChartReduction r;
  for (int columns : {100, 797, 1920}) {
    // r is reused for all the zooms, so a call has to replace the columns left by the one before.
    ReduceSeries(s, 0, s.Time(n - 1), columns, r);
    // The columns cover every point once, in order.
    std::size_t next = 0;
    for (const TChartColumn& c : r.Columns) {
      ASSERT_EQ(c.First, next);
      ASSERT_LT(c.First, c.Last);
      next = c.Last;
    }
    ASSERT_EQ(next, n);
    const int col = ColumnOfTime(s.Time(spike), 0, s.Time(n - 1), columns);
    const auto it = std::find_if(r.Columns.begin(), r.Columns.end(), [&](const TChartColumn& c) { return c.Column == col; });
    ASSERT_NE(it, r.Columns.end());
    // Even at 1920 columns about 520 points share one, so the spike's column must keep both the 50
    // and the surrounding 1, and cannot be exact.
    EXPECT_EQ(it->Max, 50.0f) << columns;
    EXPECT_EQ(it->Min, 1.0f) << columns;
    EXPECT_FALSE(it->Exact());
  }
  // Zoomed in on a few points: exact columns and the neighbours outside.
  ReduceSeries(s, s.Time(spike - 2), s.Time(spike + 2), 800, r);
  // Five points over 4 seconds and 800 columns lie about 200 columns apart, so each gets its own
  // column and the spike is the middle one.
  ASSERT_EQ(r.Columns.size(), 5u);
  for (const TChartColumn& c : r.Columns) EXPECT_TRUE(c.Exact());
  EXPECT_EQ(r.Columns[2].FirstValue, 50.0f);
  // The point exactly at the right limit belongs to the last column, 799, not to a column 800
  // outside the plot.
  EXPECT_EQ(r.Columns.back().Column, 799);
  // Before and After are the nearest points beyond the limits, one step outside spike - 2 and
  // spike + 2.
  EXPECT_EQ(r.Before, spike - 3);
  EXPECT_EQ(r.After, spike + 3);
}

TEST(ChartReduction, ColumnsHoldExactlyTheirPointsWithBurstsAndGaps) {
  // Bursts of close points between long gaps, so that even spacing guesses
  // a column's end badly.
  std::vector<std::int64_t> times;
  std::mt19937 rng(3);
  std::int64_t t = 0;
  for (int i = 0; i < 200'000; ++i) {
    // Blocks of 5000 points alternate: random gaps below 3 ms first, then steps of 1 ns. A random
    // gap can be 0, so equal times occur too.
    t += (i / 5000) % 2 ? 1 : static_cast<std::int64_t>(rng() % 3'000'000);
    times.push_back(t);
  }
  const TChartSeries s(times, std::vector<float>(times.size(), 1.0f));
  TChartReduction r;
  // The third case straddles point 5000, where long gaps turn into a burst; the last puts all
  // points into one column with limits wider than the data.
  struct Case {
    std::int64_t lo, hi;
    int columns;
  } cases[] = {{0, t, 640}, {t / 3, t / 2, 1000}, {times[4990], times[5020], 7}, {-5, t + 5, 1}};
  for (const Case& c : cases) {
    ReduceSeries(s, c.lo, c.hi, c.columns, r);
    // Both limits are inclusive. Starting at LowerBound, joining each column to the previous one
    // and ending at UpperBound proves that no point is lost or counted twice.
    std::size_t next = s.LowerBound(c.lo);
    for (const TChartColumn& col : r.Columns) {
      ASSERT_EQ(col.First, next);
      for (std::size_t i = col.First; i < col.Last; ++i)
        ASSERT_EQ(ColumnOfTime(s.Time(i), c.lo, c.hi, c.columns), col.Column) << i;
      next = col.Last;
    }
    EXPECT_EQ(next, s.UpperBound(c.hi));
  }
}

TEST(ChartCursor, LastPointAtOrLeftOfTheCursorFirstWhenLeftOfAll) {
  TChartSeries s;
  for (std::int64_t t : {10, 20, 30}) s.Append(t, static_cast<float>(t));
  struct Case {
    std::int64_t x;
    std::size_t index;
  } cases[] = {{5, 0}, {10, 0}, {15, 0}, {20, 1}, {29, 1}, {30, 2}, {99, 2}};
  // With points at 10, 20 and 30, a cursor at 29 picks index 1, since the nearer point at 30 is
  // still to its right.
  for (const Case& c : cases) EXPECT_EQ(FindCursorPointIndex(s, c.x), c.index) << c.x;
  // Over the displayed points 1..2 only.
  EXPECT_EQ(FindCursorPointIndex(s, 5, 1, 3), 1u);
  // An empty series has no point to fall back on, so the result is the no-index value.
  EXPECT_EQ(FindCursorPointIndex(TChartSeries(), 5), kChartNoIndex);
}

TEST(ChartZoom, WheelStepsAroundTheMouse) {
  // One step up scales the distances from x0 to both limits by 0.8, one step down by 1.25. Down
  // from 0 to 10 min around 5 gives 5 - 6.25 = -1.25 and 5 + 6.25 = 11.25 min, written as
  // fractions to stay in integers.
  struct Case {
    std::int64_t lo, hi, x0;
    int delta;
    std::int64_t newLo, newHi;
  } cases[] = {
      {0, 10 * M, 5 * M, 120, 1 * M, 9 * M},            // up at the centre: 10 min -> 8 min
      {0, 10 * M, 5 * M, -120, -5 * M / 4, 45 * M / 4},  // down: 12.5 min
      {0, 10 * M, 0, 120, 0, 8 * M},                     // at the left edge it stays put
      {100, 102, 101, 120, 100, 102},                    // never below 2 ns
  };
  for (const Case& c : cases) {
    std::int64_t lo = c.lo, hi = c.hi;
    WheelZoom(lo, hi, c.x0, c.delta);
    EXPECT_EQ(lo, c.newLo);
    EXPECT_EQ(hi, c.newHi);
  }
  TChartZoomHistory h;
  h.Push({0, 10, 0, 1});
  h.Push({2, 8, 0, 1});
  // Views come back last in, first out, and Back removes what it returns; once empty it yields
  // nothing.
  EXPECT_EQ(h.Back()->XMin, 2);
  EXPECT_EQ(h.Back()->XMin, 0);
  EXPECT_FALSE(h.Back());
}

// Runs a test in Central European time and restores TZ afterwards, because the variable belongs to
// the whole process and would leak into later tests.
class ChartTimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TZ");
    // Copied, since setenv may invalidate the pointer from getenv. FHad tells an unset TZ from an
    // empty one.
    FOld = old ? old : "";
    FHad = old != nullptr;
    // Central Europe by its rule, so no zone database is needed.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take over the changed TZ, here and again after restoring it.
    tzset();
  }
  void TearDown() override {
    if (FHad) setenv("TZ", FOld.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::string FOld;
  bool FHad = false;
};

std::vector<std::string> Labels(const std::vector<TChartTick>& ticks) {
  std::vector<std::string> out;
  for (const TChartTick& t : ticks) out.push_back(t.Label);
  return out;
}

TEST_F(ChartTimeZone, TimeTicksAcrossMidnightAndDaylightSaving) {
  // Limits are UTC, labels local: 22:00 UTC on 27 December reads 23:00. Ticks follow the wall
  // clock, not equal elapsed time: 02:00 is missing in spring and appears twice in autumn, and the
  // first six-hour step of the autumn day lasts seven hours.
  struct Case {
    const char* what;
    std::int64_t t0, t1;
    int maxTicks;
    std::vector<std::string> labels;
  } cases[] = {
      {"midnight", Utc(2026, 12, 27, 22), Utc(2026, 12, 28, 0), 5,
       {"27/12/2026\n23:00:00", "27/12/2026\n23:30:00", "28/12/2026\n00:00:00", "28/12/2026\n00:30:00",
        "28/12/2026\n01:00:00"}},
      {"spring gap", Utc(2026, 3, 28, 23), Utc(2026, 3, 29, 3), 6,
       {"29/03/2026\n00:00:00", "29/03/2026\n01:00:00", "29/03/2026\n03:00:00", "29/03/2026\n04:00:00",
        "29/03/2026\n05:00:00"}},
      {"autumn repeat", Utc(2026, 10, 24, 22), Utc(2026, 10, 25, 3), 6,
       {"25/10/2026\n00:00:00", "25/10/2026\n01:00:00", "25/10/2026\n02:00:00", "25/10/2026\n02:00:00",
        "25/10/2026\n03:00:00", "25/10/2026\n04:00:00"}},
      {"autumn six hours", Utc(2026, 10, 24, 22), Utc(2026, 10, 25, 23), 6,
       {"25/10/2026\n00:00:00", "25/10/2026\n06:00:00", "25/10/2026\n12:00:00", "25/10/2026\n18:00:00",
        "26/10/2026\n00:00:00"}},
      {"days over the spring change", Utc(2026, 3, 27, 23), Utc(2026, 3, 30, 22), 5,
       {"28/03/2026\n00:00:00", "29/03/2026\n00:00:00", "30/03/2026\n00:00:00", "31/03/2026\n00:00:00"}},
      {"milliseconds", Utc(2026, 6, 1, 10), Utc(2026, 6, 1, 10) + S, 3,
       {"01/06/2026\n12:00:00.000", "01/06/2026\n12:00:00.500", "01/06/2026\n12:00:01.000"}},
  };
  for (const Case& c : cases) {
    const auto ticks = TimeTicks(c.t0, c.t1, c.maxTicks);
    EXPECT_EQ(Labels(ticks), c.labels) << c.what;
    EXPECT_LE(static_cast<int>(ticks.size()), c.maxTicks) << c.what;
    // The two autumn 02:00 ticks have equal labels, so only rising times show that they are
    // different moments.
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_LT(ticks[i - 1].Time, ticks[i].Time) << c.what;
  }
}

TEST_F(ChartTimeZone, LocalTextsOfUtcTimesAndBack) {
  // The two 02:30 of the autumn night are an hour apart in UTC.
  EXPECT_EQ(FormatChartTime(Utc(2026, 10, 25, 0, 30)), "25/10/2026 02:30:00");
  EXPECT_EQ(FormatChartTime(Utc(2026, 10, 25, 1, 30)), "25/10/2026 02:30:00");
  EXPECT_EQ(FormatChartTime(Utc(2026, 7, 1, 12) + 250 * 1'000'000, true), "01/07/2026 14:00:00.250");
  // The round trip uses local times that occur once; a repeated 02:30 could not name its UTC time.
  // The last one, 01:00 UTC on 29 March, is the very moment of the spring change.
  for (std::int64_t t : {Utc(2026, 1, 15, 8), Utc(2026, 7, 15, 8), Utc(2026, 3, 29, 1)})
    EXPECT_EQ(LocalToNanoseconds(NanosecondsToLocal(t)), t);
  EXPECT_EQ(LocalOffsetSeconds(Utc(2026, 1, 1, 0)), 3600);
  EXPECT_EQ(LocalOffsetSeconds(Utc(2026, 7, 1, 0)), 7200);
}

TEST(ChartAxis, NumberTicksOnRoundSteps) {
  struct Case {
    double lo, hi;
    int maxTicks;
    std::vector<std::string> labels;
  } cases[] = {
      {0, 10, 6, {"0", "2", "4", "6", "8", "10"}},
      {-1, 1, 5, {"-1", "-0.5", "0", "0.5", "1"}},
      {0.13, 0.52, 5, {"0.2", "0.3", "0.4", "0.5"}},
      {1013.2, 1013.2, 5, {"1013.2"}},
  };
  // Ticks stay inside the limits: 0.13 to 0.52 with step 0.1 starts at 0.2. Equal limits give one
  // tick at that value.
  for (const Case& c : cases) EXPECT_EQ(Labels(NumberTicks(c.lo, c.hi, c.maxTicks)), c.labels) << c.lo;
}

TEST(ChartStyle, PaletteRepeatsFromThe31stChannel) {
  struct Case {
    int index;
    const char* name;
    std::uint32_t rgb;
  } cases[] = {{0, "Blue", 0x0072FF}, {14, "Forest Green", 0x008240}, {29, "Black", 0x000000},
               {30, "Blue", 0x0072FF}, {31, "Red", 0xFF3B30}};
  // Index 30 wraps to 0 and 31 to 1, so the colours repeat after 30.
  for (const Case& c : cases) {
    EXPECT_EQ(PaletteColor(c.index).Name, c.name);
    EXPECT_EQ(PaletteColor(c.index).Rgb, c.rgb);
  }
}

TEST(ChartStyle, LegendPositionFromItsSetting) {
  using P = TChartLegendPosition;
  const std::pair<int, P> cases[] = {{0, P::Right}, {1, P::Left}, {2, P::Top}, {3, P::Bottom}, {5, P::Right}, {-1, P::Right}};
  // Values outside 0 to 3, here 5 and -1, fall back to the right side.
  for (const auto& [value, pos] : cases) EXPECT_EQ(LegendPositionFromSetting(value), pos) << value;
}

TEST(ChartStyle, ValueFormats) {
  struct Case {
    std::string_view pattern;
    double value;
    const char* text;
  } cases[] = {
      {"0", 3.14159, "3"},          {"0.#", 3.14159, "3.1"},           {"0.##", 3.14159, "3.14"},
      {"0.###", 3.14159, "3.142"},  {"0.####", 3.14159, "3.1416"},     {"0.#####", 3.14159, "3.14159"},
      {"0.######", 3.14159, "3.14159"}, {"0.0", 3.14159, "3.1"},      {"0.00", 3.14159, "3.14"},
      {"0.000", 3.14159, "3.142"},  {"0.0000", 3.14159, "3.1416"},     {"0.00000", 3.14159, "3.14159"},
      {"0.000000", 3.14159, "3.141590"},
      {"0.##", 2.5, "2.5"},         {"0.##", 2, "2"},                  {"0.00", 2, "2.00"},
      {"0.##", 0.125, "0.13"},      {"0.##", -0.125, "-0.13"},         {"0", 2.5, "3"},
      {"0.##", -0.001, "0"},        {"0.0", -0.04, "0.0"},             {"0.##", 1234567.891, "1234567.89"},
  };
  // A 0 after the point keeps its digit, a # drops trailing zeros. Ties round away from zero:
  // 0.125 and 2.5 are exact in binary and give 0.13 and 3. A negative value that rounds to zero
  // loses its sign.
  for (const Case& c : cases) EXPECT_EQ(FormatChartValue(c.pattern, c.value), c.text) << c.pattern << " " << c.value;
  EXPECT_EQ(FormatChartValue("0.##", 21.456, ','), "21,46");
  EXPECT_EQ(FormatChartValue("0.##", std::nan("")), "NAN");
  EXPECT_EQ(kChartNumberFormats.size(), 13u);
  EXPECT_EQ(kChartNumberFormats[2], kChartDefaultNumberFormat);
}

}  // namespace
}  // namespace zuv::datafiles
