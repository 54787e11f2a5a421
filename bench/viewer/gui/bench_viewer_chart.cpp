// The chart's sections: (1) one full-view frame of a 10 M-point series
// against one std::minmax_element pass over its values, and the same frame
// at 100 M points against the 10 M frame; (3) the memory per point of a
// series with its pyramid.
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/viewer/bench_viewer.h"
#include "datafiles/chart/gui/ufChart.h"
#include "datafiles/chart/ubChartStyle.h"

namespace zuv::bench {
namespace {

using datafiles::TChartSeries;
using datafiles::TZuvChart;

constexpr int kRuns = 7;
constexpr std::int64_t kSpan = 10'000'000LL * 1'000'000'000LL;  // about 116 days

// A slow wave with noise and a few spikes over the same span whatever n is,
// with eight periods in it: both sizes draw the same picture and axes, and
// their frames differ only by what the points cost.
std::shared_ptr<TChartSeries> MakeSeries(std::size_t n) {
  std::vector<std::int64_t> times(n);
  std::vector<float> values(n);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    times[i] = 800'000'000LL * 1'000'000'000LL + static_cast<std::int64_t>(static_cast<__int128>(kSpan) * i / n);
    noise = noise * 1664525u + 1013904223u;
    const double phase = 2 * M_PI * 8 * static_cast<double>(i) / static_cast<double>(n);
    values[i] = 20.0f + 5.0f * static_cast<float>(std::sin(phase)) + static_cast<float>(noise >> 24) / 256.0f +
                (i % (n / 10 + 1) == n / 20 ? 30.0f : 0.0f);
  }
  auto s = std::make_shared<TChartSeries>(std::move(times), std::move(values));
  return s;
}

double BestMinMaxPass(const TChartSeries& s, float& sink) {
  double best = 1e9;
  for (int r = 0; r < kRuns; ++r) {
    const auto t = std::chrono::steady_clock::now();
    const auto [lo, hi] = std::minmax_element(s.Values().begin(), s.Values().end());
    best = std::min(best, SecondsSince(t));
    sink += *lo + *hi;
  }
  return best;
}

// One frame as the screen gets it: reduction, axes, labels and the line,
// painted into an image of a full-HD chart area.
double BestFrame(TZuvChart& chart, QImage& image) {
  double best = 1e9;
  for (int r = 0; r < kRuns; ++r) {
    const auto t = std::chrono::steady_clock::now();
    chart.render(&image);
    best = std::min(best, SecondsSince(t));
  }
  return best;
}

// The reduction alone, over the chart's plot width.
double BestReduction(const TChartSeries& s, int columns) {
  datafiles::TChartReduction r;
  double best = 1e9;
  for (int k = 0; k < kRuns; ++k) {
    const auto t = std::chrono::steady_clock::now();
    datafiles::ReduceSeries(s, s.Time(0), s.Time(s.Size() - 1), columns, r);
    best = std::min(best, SecondsSince(t));
  }
  return best;
}

void ChartFrames(TViewerBenchReport& report) {
  TZuvChart chart;
  chart.resize(1600, 800);
  chart.SetBottomAxisTitle("Date/time");
  QImage image(chart.size(), QImage::Format_RGB32);
  const QColor blue = QColor::fromRgb(datafiles::PaletteColor(0).Rgb);

  auto s10 = MakeSeries(10'000'000);
  float sink = 0;
  const double pass10 = BestMinMaxPass(*s10, sink);
  int id = chart.AddSeries(s10, blue, "T1", "°C");
  const double frame10 = BestFrame(chart, image);
  std::printf("10 M points: minmax_element pass %.3f ms, full-view frame %.3f ms, its reduction %.3f ms\n",
              pass10 * 1e3, frame10 * 1e3, BestReduction(*s10, chart.PlotRect().width()) * 1e3);
  chart.RemoveSeries(id);
  s10.reset();

  auto s100 = MakeSeries(100'000'000);
  id = chart.AddSeries(s100, blue, "T1", "°C");
  const double frame100 = BestFrame(chart, image);
  std::printf("100 M points: full-view frame %.3f ms, its reduction %.3f ms (sink %g)\n", frame100 * 1e3,
              BestReduction(*s100, chart.PlotRect().width()) * 1e3, static_cast<double>(sink));
  chart.RemoveSeries(id);

  report.Ratio("10 M-point frame / minmax_element pass", frame10 / pass10, 0.5);
  report.Ratio("100 M-point frame / 10 M-point frame", frame100 / frame10, 1.5);
}

void SeriesMemory(TViewerBenchReport& report) {
  const std::size_t n = 10'000'000;
  const std::size_t before = ResidentBytes();
  auto s = MakeSeries(n);
  const std::size_t after = ResidentBytes();
  const double held = static_cast<double>(s->MemoryBytes()) / static_cast<double>(n);
  const double resident = static_cast<double>(after > before ? after - before : 0) / static_cast<double>(n);
  std::printf("10 M points: %.3f bytes a point held by the series, %.3f bytes a point of resident growth\n", held,
              resident);
  report.Ratio("bytes per point, values, times and pyramid", held, 14);
}

}  // namespace

ZUV_VIEWER_BENCH_SECTION("1 chart frames", ChartFrames);
ZUV_VIEWER_BENCH_SECTION("3 series memory", SeriesMemory);

}  // namespace zuv::bench
