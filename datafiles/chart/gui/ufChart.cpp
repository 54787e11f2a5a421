#include "datafiles/chart/gui/ufChart.h"

#include <QPainter>

namespace zuv::datafiles {

TZuvChart::TZuvChart(QWidget* parent) : QWidget(parent) {
  setObjectName("Chart");
  setAccessibleName("Chart");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

TZuvChart::~TZuvChart() = default;

int TZuvChart::AddSeries(std::shared_ptr<const TChartSeries> data, const QColor& color, const QString& title,
                         const QString& unit) {
  TSeriesEntry e;
  e.Id = FNextId++;
  e.Data = std::move(data);
  e.Color = color;
  e.Title = title;
  e.Unit = unit;
  FSeries.push_back(std::move(e));
  return FSeries.back().Id;
}
void TZuvChart::RemoveSeries(int) {}
void TZuvChart::ClearSeries() { FSeries.clear(); }
std::vector<int> TZuvChart::SeriesIds() const { return {}; }
std::shared_ptr<const TChartSeries> TZuvChart::SeriesData(int) const { return nullptr; }
void TZuvChart::SetSeriesVisible(int, bool) {}
bool TZuvChart::SeriesVisible(int) const { return false; }
void TZuvChart::SetSeriesColor(int, const QColor&) {}
QColor TZuvChart::SeriesColor(int) const { return {}; }
void TZuvChart::SetSeriesTitle(int, const QString&) {}
void TZuvChart::SetSeriesUnit(int, const QString&) {}
void TZuvChart::SetSeriesPointMarks(int, bool) {}
void TZuvChart::DataChanged() {}
void TZuvChart::SetXRange(std::int64_t, std::int64_t) {}
void TZuvChart::ZoomTo(const TChartView&) {}
bool TZuvChart::ZoomBack() { return false; }
void TZuvChart::ResetZoom() {}
void TZuvChart::SetBottomAxisTitle(const QString&) {}
void TZuvChart::SetLeftAxisTitle(const QString&) {}
void TZuvChart::SetLegendVisible(bool) {}
void TZuvChart::SetAutoRepaint(bool) {}
QRect TZuvChart::PlotRect() const { return rect(); }
std::int64_t TZuvChart::TimeAtPixel(double) const { return 0; }
double TZuvChart::PixelOfTime(std::int64_t) const { return 0; }
double TZuvChart::PixelOfValue(double) const { return 0; }
void TZuvChart::SetCursorEnabled(bool on) { FCursorEnabled = on; }
void TZuvChart::SetCursorTime(std::int64_t t) { FCursorTime = t; }
std::size_t TZuvChart::CursorPointIndex(int) const { return kChartNoIndex; }
QImage TZuvChart::RenderImage(QSize) const { return {}; }
void TZuvChart::paintEvent(QPaintEvent*) {}
void TZuvChart::mousePressEvent(QMouseEvent*) {}
void TZuvChart::mouseMoveEvent(QMouseEvent*) {}
void TZuvChart::mouseReleaseEvent(QMouseEvent*) {}
void TZuvChart::wheelEvent(QWheelEvent*) {}
void TZuvChart::keyPressEvent(QKeyEvent*) {}
void TZuvChart::leaveEvent(QEvent*) {}
void TZuvChart::resizeEvent(QResizeEvent*) {}

}  // namespace zuv::datafiles
