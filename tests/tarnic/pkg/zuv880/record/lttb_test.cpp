/*
 * Checks a downsampler that thins a time series to a wanted number of points. Synthetic series go
 * through CalculateTimeValue either whole or in chunks, and the points it puts out are compared
 * with the ends of the input or with the result of one whole call. The downsampler carries points
 * over between calls, so every run starts with a new object and only its last call passes true.
 */
#include "tarnic/pkg/zuv880/record/lttb/lttb.h"

#include <gtest/gtest.h>

#include <cmath>

using tarnic::lttb::LTTB;

namespace {
using L = LTTB<std::int64_t>;
L Make(std::size_t n, std::size_t count) {
  return L(L::EveryFor(n, count), [](const std::int64_t& t) { return t; });
}
// Gives strictly rising times 0.1 s apart, and a sine with an 11-step sawtooth on top so that
// neighbouring points differ in weight.
void Series(std::size_t n, std::vector<std::int64_t>& t, std::vector<float>& v) {
  t.resize(n);
  v.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    t[i] = 1704067200LL * 1000000000LL + std::int64_t(i) * 100000000LL;
    v[i] = float(std::sin(double(i) / 37.0) * 10 + double(i % 11));
  }
}
}  // namespace

TEST(Lttb, ReducesToTheWantedCountKeepingEnds) {
  // Only 6000 is a whole multiple of 3000; the other lengths give fractional bucket widths, such
  // as 5001 / 3000 = 1.667, where rounding could cost or add a point.
  for (std::size_t n : {5001u, 5999u, 6000u, 100000u}) {
    std::vector<std::int64_t> t;
    std::vector<float> v;
    Series(n, t, v);
    L l = Make(n, 3000);
    auto r = l.CalculateTimeValue(t, v, true);
    ASSERT_EQ(r.times.size(), 3000u) << n;
    ASSERT_EQ(r.values.size(), 3000u);
    EXPECT_EQ(r.times.front(), t.front());
    EXPECT_EQ(r.times.back(), t.back());
    EXPECT_EQ(r.values.back(), v.back());
    EXPECT_TRUE(std::is_sorted(r.times.begin(), r.times.end()));
    // Sorting alone lets equal times through, so this makes the order strict.
    EXPECT_EQ(std::adjacent_find(r.times.begin(), r.times.end()), r.times.end()) << "a point twice";
  }
}

TEST(Lttb, ConstantSeriesTakesEachBucketsFirstCandidate) {
  const std::size_t n = 40;
  std::vector<std::int64_t> t(n);
  // With all values equal every triangle has zero area, so only the rule for ties decides which
  // point is taken.
  std::vector<float> v(n, 2.0f);
  for (std::size_t i = 0; i < n; ++i) t[i] = std::int64_t(i);
  L l(4.0, [](const std::int64_t& x) { return x; });
  auto r = l.CalculateTimeValue(t, v, true);
  // Buckets start at 1, 4+1, 8+1, ...: the first candidate of each.
  ASSERT_GE(r.times.size(), 3u);
  EXPECT_EQ(r.times[0], 0);
  EXPECT_EQ(r.times[1], 1);
  EXPECT_EQ(r.times[2], 5);
  EXPECT_EQ(r.times[3], 9);
  EXPECT_EQ(r.times.back(), 39);
}

TEST(Lttb, ChunkedCallsGiveTheSamePoints) {
  const std::size_t n = 23456;
  std::vector<std::int64_t> t;
  std::vector<float> v;
  Series(n, t, v);
  L one = Make(n, 3000);
  auto whole = one.CalculateTimeValue(t, v, true);
  // A bucket here is about 7.8 points wide, so chunks of 5 are smaller than one bucket, while
  // 12000 splits the series into just two calls.
  for (std::size_t chunk : {1000u, 777u, 5u, 12000u}) {
    L l = Make(n, 3000);
    std::vector<std::int64_t> gt;
    std::vector<float> gv;
    for (std::size_t i = 0; i < n; i += chunk) {
      const std::size_t e = std::min(n, i + chunk);
      std::vector<std::int64_t> ct(t.begin() + long(i), t.begin() + long(e));
      std::vector<float> cv(v.begin() + long(i), v.begin() + long(e));
      auto r = l.CalculateTimeValue(ct, cv, e == n);
      gt.insert(gt.end(), r.times.begin(), r.times.end());
      gv.insert(gv.end(), r.values.begin(), r.values.end());
    }
    EXPECT_EQ(gt, whole.times) << "chunk " << chunk;
    EXPECT_EQ(gv, whole.values) << "chunk " << chunk;
  }
  // An empty last call puts out the last carried-over point.
  L l = Make(n, 3000);
  auto a = l.CalculateTimeValue(t, v, false);
  auto b = l.CalculateTimeValue({}, {}, true);
  a.times.insert(a.times.end(), b.times.begin(), b.times.end());
  EXPECT_EQ(a.times, whole.times);
}

TEST(Lttb, LengthMismatch) {
  L l(1.0, [](const std::int64_t& x) { return x; });
  EXPECT_THROW(l.CalculateTimeValue({1, 2}, {1.0f}, true), std::invalid_argument);
}
