// The chart widget offscreen: a one-sample spike survives the per-column
// drawing and a JPEG round trip; wheel, drag zoom with its history, keys
// and the cursor line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "datafiles/chart/gui/ufChart.h"
#include "datafiles/chart/ubChartStyle.h"

namespace zuv::datafiles {
namespace {

constexpr std::int64_t S = kNsPerSecond;
constexpr std::int64_t M = 60 * S;
constexpr std::int64_t kStart = 852'000'000LL * S;  // 2027 in data-file time

std::shared_ptr<TChartSeries> Flat(std::size_t n, std::size_t spike, float spikeValue) {
  std::vector<std::int64_t> times(n);
  std::vector<float> values(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) times[i] = kStart + static_cast<std::int64_t>(i) * S;
  values[spike] = spikeValue;
  return std::make_shared<TChartSeries>(std::move(times), std::move(values));
}

QColor Rgb(std::uint32_t rgb) { return QColor::fromRgb(rgb); }

// A pixel close to the series blue after JPEG (loose on purpose: the
// encoder's colour subsampling spreads a one-pixel line).
bool Bluish(QRgb c) { return qBlue(c) - qRed(c) > 70 && qBlue(c) > 150; }

int BluishAbove(const QImage& image, int x, int top, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int dx = -1; dx <= 1; ++dx)
      if (Bluish(image.pixel(x + dx, y))) {
        ++n;
        break;
      }
  return n;
}

void Send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPoint from, QPoint to) {
  Send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Send(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  Send(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

bool Wheel(QWidget* w, QPoint pos, int delta) {
  QWheelEvent e(QPointF(pos), w->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  e.setAccepted(false);
  QApplication::sendEvent(w, &e);
  return e.isAccepted();
}

void Key(QWidget* w, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST(ChartWidget, AOneSampleSpikeShowsAboveTheBaselineInAJpeg) {
  const std::size_t n = 200'000, spike = 123'457;
  TZuvChart chart;
  chart.resize(800, 500);
  chart.SetBottomAxisTitle("Date/time");
  chart.AddSeries(Flat(n, spike, 10.0f), Rgb(PaletteColor(0).Rgb), "T1", "°C");
  const QImage drawn = chart.RenderImage();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(drawn.save(&buffer, "JPG", 90));
  QImage jpeg;
  ASSERT_TRUE(jpeg.loadFromData(bytes, "JPG"));
  ASSERT_EQ(jpeg.size(), drawn.size());

  const QRect plot = chart.PlotRect();
  const int baseline = static_cast<int>(chart.PixelOfValue(0));
  const int x = static_cast<int>(std::lround(chart.PixelOfTime(kStart + static_cast<std::int64_t>(spike) * S)));
  const int top = static_cast<int>(chart.PixelOfValue(10));
  // The spike's column holds the colour from its top down to near the
  // baseline; a column far from it holds none above the baseline.
  EXPECT_GE(BluishAbove(jpeg, x, top, baseline - 3), (baseline - 3 - top) * 3 / 4) << "x " << x;
  EXPECT_EQ(BluishAbove(jpeg, plot.left() + 40, plot.top(), baseline - 3), 0);
  // The baseline itself is drawn across the plot.
  EXPECT_TRUE(Bluish(jpeg.pixel(plot.left() + 40, baseline)) || Bluish(jpeg.pixel(plot.left() + 40, baseline + 1)) ||
              Bluish(jpeg.pixel(plot.left() + 40, baseline - 1)));
}

TEST(ChartWidget, WheelDragZoomHistoryAndKeys) {
  TZuvChart chart;
  chart.resize(800, 500);
  chart.AddSeries(Flat(3600, 10, 1.0f), Qt::blue, "T1", "°C");
  ASSERT_TRUE(chart.IsAutomatic());
  const std::int64_t autoMin = chart.VisibleXMin(), autoMax = chart.VisibleXMax();
  EXPECT_EQ(autoMin, kStart);
  EXPECT_EQ(autoMax, kStart + 3599 * S);

  // The wheel at the plot's centre: 10 min -> 8 min around it; outside the
  // plot's horizontal extent it is left to others.
  chart.SetXRange(kStart, kStart + 10 * M);
  const QRect plot = chart.PlotRect();
  const std::int64_t x0 = chart.TimeAtPixel(plot.center().x());
  EXPECT_TRUE(Wheel(&chart, plot.center(), 120));
  EXPECT_NEAR(static_cast<double>(chart.VisibleXMax() - chart.VisibleXMin()), 8.0 * M, 2);
  EXPECT_NEAR(static_cast<double>(x0 - chart.VisibleXMin()), 0.8 * static_cast<double>(x0 - kStart), 2);
  EXPECT_FALSE(Wheel(&chart, QPoint(plot.left() - 3, plot.center().y()), 120));
  EXPECT_NEAR(static_cast<double>(chart.VisibleXMax() - chart.VisibleXMin()), 8.0 * M, 2);

  // Reset, then two drag zooms and back step by step.
  Key(&chart, Qt::Key_Home);
  EXPECT_TRUE(chart.IsAutomatic());
  EXPECT_EQ(chart.VisibleXMin(), autoMin);
  const int w = plot.width();
  const int y = plot.center().y();
  Drag(&chart, QPoint(plot.left() + w / 4, y), QPoint(plot.left() + 3 * w / 4, y));
  const TChartView first = chart.View();
  EXPECT_NEAR(static_cast<double>(first.XMax - first.XMin), (autoMax - autoMin) / 2.0, (autoMax - autoMin) / 100.0);
  Drag(&chart, QPoint(plot.left() + w / 4, y), QPoint(plot.left() + 3 * w / 4, y));
  EXPECT_EQ(chart.ZoomHistory().Depth(), 2u);
  Drag(&chart, QPoint(plot.left() + 3 * w / 4, y), QPoint(plot.left() + w / 4, y));
  EXPECT_EQ(chart.View(), first);
  Key(&chart, Qt::Key_Backspace);
  EXPECT_TRUE(chart.IsAutomatic());
  EXPECT_EQ(chart.VisibleXMax(), autoMax);

  // Keys pan and zoom around the centre.
  Key(&chart, Qt::Key_Right);
  EXPECT_EQ(chart.VisibleXMin(), autoMin + (autoMax - autoMin) / 10);
  Key(&chart, Qt::Key_Plus);
  EXPECT_NEAR(static_cast<double>(chart.VisibleXMax() - chart.VisibleXMin()), 0.8 * (autoMax - autoMin), 2);
}

TEST(ChartWidget, CursorFollowsTheMouseInsideThePlotOnly) {
  TZuvChart chart;
  chart.resize(800, 500);
  auto data = Flat(600, 0, 0.0f);
  const int id = chart.AddSeries(data, Qt::red, "T1", "°C");
  chart.SetCursorEnabled(true);
  QSignalSpy moved(&chart, &TZuvChart::CursorMoved);
  QSignalSpy inside(&chart, &TZuvChart::MouseInPlotChanged);
  const QRect plot = chart.PlotRect();

  Send(&chart, QEvent::MouseMove, QPoint(plot.left() - 5, plot.center().y()), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(moved.count(), 0);
  EXPECT_FALSE(chart.MouseInPlot());
  const QPoint at(plot.left() + plot.width() / 3, plot.center().y());
  Send(&chart, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  ASSERT_EQ(inside.count(), 1);
  EXPECT_TRUE(inside.at(0).at(0).toBool());
  ASSERT_GE(moved.count(), 1);
  const std::int64_t t = moved.last().at(0).toLongLong();
  EXPECT_EQ(t, chart.TimeAtPixel(at.x()));
  EXPECT_EQ(chart.CursorPointIndex(id), FindCursorPointIndex(*data, t));
  // The cursor line is drawn on screen in its colour.
  QImage screen(chart.size(), QImage::Format_RGB32);
  chart.render(&screen);
  EXPECT_EQ(QColor(screen.pixel(at.x(), plot.top() + 5)), QColor(0xC0, 0, 0));

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&chart, &leave);
  EXPECT_FALSE(chart.MouseInPlot());
  EXPECT_EQ(inside.count(), 2);
}

}  // namespace
}  // namespace zuv::datafiles
