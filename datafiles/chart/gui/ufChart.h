// The viewer's chart widget: series of TChartSeries drawn with QPainter per
// pixel column (exact polyline where a column holds few points, a min/max
// stroke otherwise), a date-time bottom axis in local time over UTC ns, a
// value axis, grid, a cursor line following the mouse, drag zoom with a
// history, wheel zoom, horizontal panning, and rendering into an image.
//
// Mouse: left drag to the right zooms into the rectangle, left drag to the
// left goes one zoom back; right drag pans horizontally; the wheel zooms
// around the time under the mouse. Keys: + and - zoom, Left and Right pan,
// Backspace goes one zoom back, Home resets the zoom.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "datafiles/chart/ubChartAxis.h"
#include "datafiles/chart/ubChartSeries.h"

namespace zuv::datafiles {

class TZuvChart : public QWidget {
  Q_OBJECT

 public:
  explicit TZuvChart(QWidget* parent = nullptr);
  ~TZuvChart() override;

  // ---- series --------------------------------------------------------------
  // The chart shares the points with the caller: live mode appends to them
  // on the GUI thread and then calls DataChanged. Returns the series' id.
  int AddSeries(std::shared_ptr<const TChartSeries> data, const QColor& color, const QString& title,
                const QString& unit);
  void RemoveSeries(int id);
  void ClearSeries();
  int SeriesCount() const { return static_cast<int>(FSeries.size()); }
  std::vector<int> SeriesIds() const;
  std::shared_ptr<const TChartSeries> SeriesData(int id) const;

  void SetSeriesVisible(int id, bool visible);
  bool SeriesVisible(int id) const;
  void SetSeriesColor(int id, const QColor& color);
  QColor SeriesColor(int id) const;
  void SetSeriesTitle(int id, const QString& title);
  void SetSeriesUnit(int id, const QString& unit);
  // Live series also draw each point as a 3 x 3 circle.
  void SetSeriesPointMarks(int id, bool marks);
  // The points of shared series changed: automatic axes follow, and the
  // chart repaints (when it repaints itself).
  void DataChanged();

  // ---- axes and zoom -------------------------------------------------------
  // The visible x span in ns since 2000 UTC and the y span.
  std::int64_t VisibleXMin() const { return FView.XMin; }
  std::int64_t VisibleXMax() const { return FView.XMax; }
  double VisibleYMin() const { return FView.YMin; }
  double VisibleYMax() const { return FView.YMax; }
  TChartView View() const { return FView; }
  // Sets the view without history (x only: y stays as it is).
  void SetXRange(std::int64_t xMin, std::int64_t xMax);
  // A zoom the user asked for: the current view goes into the history.
  void ZoomTo(const TChartView& view);
  // One step back in the zoom history; false when it is empty.
  bool ZoomBack();
  // Both axes automatic again, history cleared ("Reset zoom").
  void ResetZoom();
  bool IsAutomatic() const { return FXAuto && FYAuto; }
  const TChartZoomHistory& ZoomHistory() const { return FHistory; }

  void SetBottomAxisTitle(const QString& title);
  void SetLeftAxisTitle(const QString& title);
  // The chart's own legend (titles in their colours), for the clipboard copy.
  void SetLegendVisible(bool visible);
  // While off, the chart does not repaint on data changes (a load builds
  // many series); it paints again when switched on.
  void SetAutoRepaint(bool on);

  // The plot rectangle inside the widget, and the mapping to it.
  QRect PlotRect() const;
  std::int64_t TimeAtPixel(double x) const;
  double PixelOfTime(std::int64_t t) const;
  double PixelOfValue(double v) const;

  // ---- cursor --------------------------------------------------------------
  // While enabled, a vertical line follows the mouse inside the plot, and
  // at each visible series' cursor point (FindCursorPointIndex over its
  // visible points) a circle of radius 6 in the series colour is drawn.
  void SetCursorEnabled(bool on);
  bool CursorEnabled() const { return FCursorEnabled; }
  void SetCursorTime(std::int64_t t);
  std::optional<std::int64_t> CursorTime() const { return FCursorTime; }
  bool MouseInPlot() const { return FMouseInPlot; }
  // The index the cursor shows for a series (kChartNoIndex without points).
  std::size_t CursorPointIndex(int id) const;

  // ---- export --------------------------------------------------------------
  // The chart drawn over its bounds (or `size`) on a white background.
  QImage RenderImage(QSize size = QSize()) const;

 signals:
  // The cursor line moved to time x (ns since 2000 UTC).
  void CursorMoved(qint64 x);
  // The mouse entered or left the plot rectangle.
  void MouseInPlotChanged(bool inside);
  // The visible x span changed (zoom, pan, wheel, reset, data).
  void ViewChanged(qint64 xMin, qint64 xMax);
  // A frame was painted (the view updates its cursor panels after it).
  void Painted();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TSeriesEntry {
    int Id = 0;
    std::shared_ptr<const TChartSeries> Data;
    QColor Color;
    QString Title, Unit;
    bool Visible = true;
    bool PointMarks = false;
  };
  TSeriesEntry* Find(int id);
  const TSeriesEntry* Find(int id) const;
  void Draw(QPainter& p, const QRect& bounds, bool onScreen) const;
  QRect PlotRectIn(const QRect& bounds) const;
  TChartView AutomaticView() const;
  void ApplyAutomatic();
  void SetView(const TChartView& view);
  void UpdateMouseInPlot(const QPoint& pos);
  void Refresh();

  std::vector<TSeriesEntry> FSeries;
  int FNextId = 0;
  TChartView FView{0, kNsPerSecond, 0, 1};
  bool FXAuto = true, FYAuto = true;
  TChartZoomHistory FHistory;
  QString FBottomTitle, FLeftTitle;
  bool FLegendVisible = false;
  bool FAutoRepaint = true;
  bool FCursorEnabled = false;
  std::optional<std::int64_t> FCursorTime;
  bool FMouseInPlot = false;
  // Mouse drags: zoom rectangle (left button) or pan (right button).
  std::optional<QPoint> FDragStart;
  QPoint FDragNow;
  bool FPanning = false;
  TChartView FPanStart;
  mutable TChartReduction FReduction;  // reused frame to frame
};

}  // namespace zuv::datafiles
