/*
 * Draws time series as a zoomable line chart and turns mouse, wheel and key input into changes of
 * the visible range. That range, FView, is stored only by SetView, which repairs empty ranges,
 * asks for a repaint and announces a changed time range. While FXAuto or FYAuto is set, that axis
 * is fitted again whenever the data changes; zooming and panning clear the flags they affect. Draw
 * works from FView for the screen and for images alike, reducing each visible series to pixel
 * columns first. FHistory takes only the views replaced through ZoomTo, so wheel, pan and arrow
 * keys add no undo step.
 */
#include "datafiles/chart/gui/ufChart.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/ucLanguage.h"
#include "datafiles/chart/ubChartStyle.h"

namespace zuv::datafiles {

namespace {

constexpr int kMargin = 8;
constexpr int kTickLength = 4;
constexpr int kCursorMarkRadius = 6;
constexpr int kLegendLine = 16;
const QColor kGridColor(0xE0, 0xE0, 0xE0);
const QColor kAxisColor(0x80, 0x80, 0x80);
const QColor kCursorColor(0xC0, 0x00, 0x00);

// A drag shorter than this is a click, not a zoom.
constexpr int kMinDrag = 4;

}  // namespace

TZuvChart::TZuvChart(QWidget* parent) : QWidget(parent) {
  setObjectName("Chart");
  setAccessibleName(QString::fromUtf8(LoadLangString(rsChart)).trimmed());
  // Without a focus policy the widget would get no key events, and keyPressEvent would never run.
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends move events only while a button is held, and the cursor could not
  // follow the mouse.
  setMouseTracking(true);
  // Tells Qt not to clear the background, which holds because Draw fills its whole bounds first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 150);
}

TZuvChart::~TZuvChart() = default;

// ---- series ------------------------------------------------------------------

TZuvChart::TSeriesEntry* TZuvChart::Find(int id) {
  for (TSeriesEntry& e : FSeries)
    if (e.Id == id) return &e;
  return nullptr;
}

const TZuvChart::TSeriesEntry* TZuvChart::Find(int id) const {
  for (const TSeriesEntry& e : FSeries)
    if (e.Id == id) return &e;
  return nullptr;
}

int TZuvChart::AddSeries(std::shared_ptr<const TChartSeries> data, const QColor& color, const QString& title,
                         const QString& unit) {
  TSeriesEntry e;
  // Ids count upwards and are not reused after a removal, so they stay valid where an index into
  // FSeries would shift.
  e.Id = FNextId++;
  // Null data becomes an empty series, which lets the rest of the class use e.Data without a null
  // check.
  e.Data = data ? std::move(data) : std::make_shared<const TChartSeries>();
  e.Color = color;
  e.Title = title;
  e.Unit = unit;
  FSeries.push_back(std::move(e));
  DataChanged();
  return FSeries.back().Id;
}

void TZuvChart::RemoveSeries(int id) {
  const auto it = std::find_if(FSeries.begin(), FSeries.end(), [id](const TSeriesEntry& e) { return e.Id == id; });
  if (it == FSeries.end()) return;
  FSeries.erase(it);
  DataChanged();
}

void TZuvChart::ClearSeries() {
  FSeries.clear();
  // The stored views belong to the data just removed. The automatic flags are not touched, so a
  // range that was fixed stays fixed for the next series.
  FHistory.Clear();
  DataChanged();
}

std::vector<int> TZuvChart::SeriesIds() const {
  std::vector<int> ids;
  for (const TSeriesEntry& e : FSeries) ids.push_back(e.Id);
  return ids;
}

std::shared_ptr<const TChartSeries> TZuvChart::SeriesData(int id) const {
  const TSeriesEntry* e = Find(id);
  return e ? e->Data : nullptr;
}

void TZuvChart::SetSeriesVisible(int id, bool visible) {
  // Visibility affects the automatic range, so a real change goes through DataChanged; colour,
  // title, unit and marks need just a repaint.
  if (TSeriesEntry* e = Find(id); e && e->Visible != visible) {
    e->Visible = visible;
    DataChanged();
  }
}

bool TZuvChart::SeriesVisible(int id) const {
  const TSeriesEntry* e = Find(id);
  return e && e->Visible;
}

void TZuvChart::SetSeriesColor(int id, const QColor& color) {
  if (TSeriesEntry* e = Find(id)) {
    e->Color = color;
    Refresh();
  }
}

QColor TZuvChart::SeriesColor(int id) const {
  const TSeriesEntry* e = Find(id);
  return e ? e->Color : QColor();
}

void TZuvChart::SetSeriesTitle(int id, const QString& title) {
  if (TSeriesEntry* e = Find(id)) {
    e->Title = title;
    Refresh();
  }
}

void TZuvChart::SetSeriesUnit(int id, const QString& unit) {
  if (TSeriesEntry* e = Find(id)) {
    e->Unit = unit;
    Refresh();
  }
}

void TZuvChart::SetSeriesPointMarks(int id, bool marks) {
  if (TSeriesEntry* e = Find(id)) {
    e->PointMarks = marks;
    Refresh();
  }
}

// Fits the automatic axes even while repainting is off, so FView and ViewChanged stay current.
void TZuvChart::DataChanged() {
  if (FXAuto || FYAuto) ApplyAutomatic();
  Refresh();
}

void TZuvChart::Refresh() {
  if (FAutoRepaint) update();
}

// ---- axes and zoom -----------------------------------------------------------

TChartView TZuvChart::AutomaticView() const {
  TChartView v = FView;
  bool anyX = false, anyY = false;
  std::int64_t x0 = 0, x1 = 0;
  float y0 = 0, y1 = 0;
  // Visible series decide; without one, all of them (the axes do not jump
  // when the last series is hidden).
  for (int pass = 0; pass < 2 && !anyX; ++pass)
    for (const TSeriesEntry& e : FSeries) {
      if ((pass == 0 && !e.Visible) || e.Data->Empty()) continue;
      const TChartSeries& s = *e.Data;
      // Takes the first and last point as the extremes, which relies on times in ascending order.
      if (!anyX || s.Time(0) < x0) x0 = s.Time(0);
      if (!anyX || s.Time(s.Size() - 1) > x1) x1 = s.Time(s.Size() - 1);
      anyX = true;
      float lo, hi;
      // Values have their own flag: a series without a usable value still widens the time axis but
      // leaves the value axis alone.
      if (s.ValueRange(lo, hi)) {
        if (!anyY || lo < y0) y0 = lo;
        if (!anyY || hi > y1) y1 = hi;
        anyY = true;
      }
    }
  if (anyX) {
    if (x1 - x0 < 2) {
      // One point (or all at one time): a second either side.
      x0 -= kNsPerSecond;
      x1 += kNsPerSecond;
    }
    v.XMin = x0;
    v.XMax = x1;
  }
  if (anyY) {
    double lo = y0, hi = y1;
    // A flat line needs an artificial range: a constant 20 is shown from 19 to 21. The limit grows
    // with the value, so tiny differences between large values count as flat too.
    if (hi - lo < 1e-9 * std::max(1.0, std::fabs(hi))) {
      lo -= 1;
      hi += 1;
    } else {
      // A little room, so that lines at the extremes stay off the frame.
      const double pad = (hi - lo) * 0.04;
      // Values from 0 to 100 give a pad of 4 and a range from -4 to 104.
      lo -= pad;
      hi += pad;
    }
    v.YMin = lo;
    v.YMax = hi;
  }
  return v;
}

// Copies only the axes that are still automatic, so a fixed time range survives while the values
// are refitted, and the other way round.
void TZuvChart::ApplyAutomatic() {
  const TChartView a = AutomaticView();
  TChartView v = FView;
  if (FXAuto) v.XMin = a.XMin, v.XMax = a.XMax;
  if (FYAuto) v.YMin = a.YMin, v.YMax = a.YMax;
  SetView(v);
}

void TZuvChart::SetView(const TChartView& view) {
  TChartView v = view;
  // The pixel and time conversions divide by the span, so it must never be zero or negative.
  if (v.XMax - v.XMin < 2) v.XMax = v.XMin + 2;
  // Written as a negation so that a YMax that is NaN is replaced as well.
  if (!(v.YMax > v.YMin)) v.YMax = v.YMin + 1;
  const bool xChanged = v.XMin != FView.XMin || v.XMax != FView.XMax;
  FView = v;
  Refresh();
  // Emitted only for a real change and after FView is stored. Charts that pass their range to each
  // other through SetXRange therefore stop as soon as the range agrees, instead of calling back
  // and forth forever.
  if (xChanged) emit ViewChanged(FView.XMin, FView.XMax);
}

// Takes the limits in either order. The value axis keeps its mode and no undo step is stored.
void TZuvChart::SetXRange(std::int64_t xMin, std::int64_t xMax) {
  FXAuto = false;
  TChartView v = FView;
  v.XMin = std::min(xMin, xMax);
  v.XMax = std::max(xMin, xMax);
  SetView(v);
}

void TZuvChart::ZoomTo(const TChartView& view) {
  // The old view has to be stored before SetView replaces it, or ZoomBack would have nothing to
  // return to.
  FHistory.Push(FView);
  FXAuto = FYAuto = false;
  SetView(view);
}

bool TZuvChart::ZoomBack() {
  const auto before = FHistory.Back();
  if (!before) return false;
  if (FHistory.Empty()) {
    // Back at the first zoom's start: the axes follow the data again.
    ResetZoom();
    return true;
  }
  // Older zooms remain, so both axes stay fixed at the stored view.
  SetView(*before);
  return true;
}

void TZuvChart::ResetZoom() {
  FHistory.Clear();
  // Set before ApplyAutomatic, which would skip an axis whose flag is off.
  FXAuto = FYAuto = true;
  ApplyAutomatic();
}

void TZuvChart::SetBottomAxisTitle(const QString& title) {
  FBottomTitle = title;
  Refresh();
}

void TZuvChart::SetLeftAxisTitle(const QString& title) {
  FLeftTitle = title;
  Refresh();
}

void TZuvChart::SetLegendVisible(bool visible) {
  FLegendVisible = visible;
  Refresh();
}

// Switching it off lets a caller make several changes without a repaint for each; switching it on
// catches up with a fit and one update.
void TZuvChart::SetAutoRepaint(bool on) {
  FAutoRepaint = on;
  if (on) {
    if (FXAuto || FYAuto) ApplyAutomatic();
    update();
  }
}

QRect TZuvChart::PlotRectIn(const QRect& bounds) const {
  const QFontMetrics fm(font());
  // Room for the value labels at the left, two lines of date and time and
  // the title below, and the legend at the right when it is shown.
  int labelWidth = fm.horizontalAdvance("0000");
  for (const TChartTick& t : NumberTicks(FView.YMin, FView.YMax, 12, FormatSettings.DecimalSeparator))
    labelWidth = std::max(labelWidth, fm.horizontalAdvance(QString::fromStdString(t.Label)));
  int left = bounds.left() + kMargin + labelWidth + kTickLength + 2;
  if (!FLeftTitle.isEmpty()) left += fm.height() + 2;
  int bottom = bounds.bottom() - kMargin - 2 * fm.height() - kTickLength - 2;
  if (!FBottomTitle.isEmpty()) bottom -= fm.height() + 2;
  // A time label is centred on its tick, so half of it can reach past the right edge.
  int right = bounds.right() - kMargin - fm.horizontalAdvance("00:00:00") / 2;
  if (FLegendVisible) {
    int legend = 0;
    for (const TSeriesEntry& e : FSeries)
      if (e.Visible) legend = std::max(legend, fm.horizontalAdvance(e.Title));
    // A longest visible title of 60 pixels takes 60 + 16 + 24 = 100 pixels. Draw starts the legend
    // two margins right of the plot, inside this room.
    if (legend > 0) right -= legend + kLegendLine + 3 * kMargin;
  }
  const int top = bounds.top() + kMargin + fm.height() / 2;
  // Very small bounds would put the right edge left of the left one; ten pixels keep the rectangle
  // valid.
  if (right < left + 10) right = left + 10;
  if (bottom < top + 10) bottom = top + 10;
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect TZuvChart::PlotRect() const { return PlotRectIn(rect()); }

std::int64_t TZuvChart::TimeAtPixel(double x) const {
  const QRect p = PlotRect();
  const long double span = static_cast<long double>(FView.XMax) - FView.XMin;
  const long double w = std::max(1, p.width() - 1);
  // The offset is worked out from XMin and added as an integer, so large absolute times lose no
  // digits. With the plot from pixel 50 to 250, pixel 150 gives the middle of the span and 250
  // gives XMax. Pixels outside the plot extrapolate.
  return FView.XMin + std::llround((x - p.left()) * span / w);
}

double TZuvChart::PixelOfTime(std::int64_t t) const {
  const QRect p = PlotRect();
  // XMin is subtracted while both are integers; converting absolute nanosecond times to double
  // first would round them.
  return ValueToPixel(static_cast<double>(t - FView.XMin), 0, static_cast<double>(FView.XMax - FView.XMin), p.left(),
                      p.right());
}

double TZuvChart::PixelOfValue(double v) const {
  const QRect p = PlotRect();
  // Bottom comes before top because pixels grow downwards while values grow upwards.
  return ValueToPixel(v, FView.YMin, FView.YMax, p.bottom(), p.top());
}

// ---- cursor ------------------------------------------------------------------

void TZuvChart::SetCursorEnabled(bool on) {
  if (FCursorEnabled == on) return;
  FCursorEnabled = on;
  update();
}

void TZuvChart::SetCursorTime(std::int64_t t) {
  FCursorTime = t;
  // Calls update directly, so the cursor moves even while automatic repainting is off.
  update();
  emit CursorMoved(t);
}

std::size_t TZuvChart::CursorPointIndex(int id) const {
  const TSeriesEntry* e = Find(id);
  if (!e || !FCursorTime) return kChartNoIndex;
  const TChartSeries& s = *e->Data;
  // Limits the search to points in the visible time range, so a series never marks a point that
  // lies off the plot. An unknown id or an unset cursor has already returned kChartNoIndex.
  const std::size_t first = s.LowerBound(FView.XMin);
  const std::size_t last = s.UpperBound(FView.XMax, first);
  return FindCursorPointIndex(s, *FCursorTime, first, last);
}

// ---- drawing -----------------------------------------------------------------

namespace {

// The same mapping as PixelOfTime and PixelOfValue, but for a given rectangle: an image has its
// own size, and the layout is not measured again for every point.
struct TMapping {
  QRect Plot;
  TChartView View;
  double X(std::int64_t t) const {
    return ValueToPixel(static_cast<double>(t - View.XMin), 0, static_cast<double>(View.XMax - View.XMin),
                        Plot.left(), Plot.right());
  }
  double Y(double v) const { return ValueToPixel(v, View.YMin, View.YMax, Plot.bottom(), Plot.top()); }
};

// The line from a point outside the plot to one inside, cut at the edge x,
// so that far-away times never reach the painter as huge coordinates.
QPointF CutAt(double edgeX, QPointF outside, QPointF inside) {
  // Equal x values would make the division below divide by zero.
  if (outside.x() == inside.x()) return inside;
  // With inside (10, 20), outside (-90, 120) and the edge at 0, f is 0.1 and the cut lies at (0,
  // 30).
  const double f = (edgeX - inside.x()) / (outside.x() - inside.x());
  return QPointF(edgeX, inside.y() + f * (outside.y() - inside.y()));
}

}  // namespace

// Paints from back to front: grid and axes, series, cursor, drag rectangle, legend. With onScreen
// false the cursor and drag rectangle are left out, so images show the data alone.
void TZuvChart::Draw(QPainter& p, const QRect& bounds, bool onScreen) const {
  const QRect plot = PlotRectIn(bounds);
  const TMapping map{plot, FView};
  const QFontMetrics fm(p.font());
  p.fillRect(bounds, Qt::white);

  // Grid and value labels.
  p.setRenderHint(QPainter::Antialiasing, false);
  // Allows one label for every two text lines of height, so neighbours do not overlap.
  const int maxYTicks = std::max(2, plot.height() / (fm.height() * 2));
  for (const TChartTick& t : NumberTicks(FView.YMin, FView.YMax, maxYTicks, FormatSettings.DecimalSeparator)) {
    const int y = static_cast<int>(std::lround(map.Y(t.Value)));
    p.setPen(kGridColor);
    p.drawLine(plot.left(), y, plot.right(), y);
    p.setPen(kAxisColor);
    p.drawLine(plot.left() - kTickLength, y, plot.left(), y);
    p.setPen(Qt::black);
    const QString label = QString::fromStdString(t.Label);
    p.drawText(QRect(bounds.left(), y - fm.height(), plot.left() - kTickLength - 2 - bounds.left(), 2 * fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, label);
  }
  const int labelWidth = fm.horizontalAdvance("00/00/0000 ") + 8;
  const int maxXTicks = std::max(2, plot.width() / labelWidth);
  for (const TChartTick& t : TimeTicks(FView.XMin, FView.XMax, maxXTicks)) {
    const int x = static_cast<int>(std::lround(map.X(t.Time)));
    p.setPen(kGridColor);
    p.drawLine(x, plot.top(), x, plot.bottom());
    p.setPen(kAxisColor);
    p.drawLine(x, plot.bottom(), x, plot.bottom() + kTickLength);
    p.setPen(Qt::black);
    p.drawText(QRect(x - labelWidth / 2, plot.bottom() + kTickLength + 1, labelWidth, 2 * fm.height()),
               Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(t.Label));
  }
  p.setPen(kAxisColor);
  // drawRect puts its right and bottom lines one pixel beyond the rectangle's size; the adjustment
  // brings them back onto the plot's edge.
  p.drawRect(plot.adjusted(0, 0, -1, -1));
  p.setPen(Qt::black);
  if (!FBottomTitle.isEmpty())
    p.drawText(QRect(plot.left(), plot.bottom() + kTickLength + 2 * fm.height() + 2, plot.width(), fm.height()),
               Qt::AlignHCenter, FBottomTitle);
  if (!FLeftTitle.isEmpty()) {
    p.save();
    p.translate(bounds.left() + kMargin, plot.center().y());
    // After the turn the x axis runs upwards, which is why the text rectangle is as wide as the
    // plot is high.
    p.rotate(-90);
    p.drawText(QRect(-plot.height() / 2, -fm.ascent() / 2 - 2, plot.height(), fm.height()), Qt::AlignHCenter,
               FLeftTitle);
    p.restore();
  }

  // The series, column by column.
  p.save();
  // Lines are cut one pixel outside the plot and strokes may exceed the value range; the clip
  // trims both. It stays on for the cursor and the drag rectangle, until the restore before the
  // legend.
  p.setClipRect(plot);
  const int columns = std::max(1, plot.width());
  std::vector<QPointF> line;
  std::vector<QLineF> strokes;
  for (const TSeriesEntry& e : FSeries) {
    if (!e.Visible || e.Data->Empty()) continue;
    const TChartSeries& s = *e.Data;
    // The amount drawn depends on the plot width, not on the number of points. FReduction is
    // refilled for each series, so cols below is good for this round only.
    ReduceSeries(s, FView.XMin, FView.XMax, columns, FReduction);
    QPen pen(e.Color);
    pen.setWidth(1);
    pen.setCosmetic(true);
    p.setPen(pen);
    line.clear();
    strokes.clear();
    // Lines break at a value that is no number.
    auto flush = [&] {
      if (line.size() > 1) p.drawPolyline(line.data(), static_cast<int>(line.size()));
      else if (line.size() == 1) p.drawPoint(line[0]);
      line.clear();
    };
    auto add = [&](double x, float v) {
      if (std::isnan(v)) flush();
      else line.emplace_back(x, map.Y(v));
    };
    const auto& cols = FReduction.Columns;
    // Joins the last point before the view to the first one in it, so the line runs in from the
    // edge instead of starting at the first visible point. A NaN at either end leaves the gap
    // open.
    if (FReduction.Before != kChartNoIndex && !cols.empty() && !std::isnan(s.Value(FReduction.Before)) &&
        !std::isnan(cols.front().FirstValue)) {
      const QPointF out(map.X(s.Time(FReduction.Before)), map.Y(s.Value(FReduction.Before)));
      const QPointF in(map.X(s.Time(cols.front().First)), map.Y(cols.front().FirstValue));
      line.push_back(CutAt(plot.left() - 1, out, in));
    } else if (FReduction.Before != kChartNoIndex && FReduction.After != kChartNoIndex && cols.empty()) {
      // Only the line between two points either side of the view crosses it.
      const QPointF a(map.X(s.Time(FReduction.Before)), map.Y(s.Value(FReduction.Before)));
      const QPointF b(map.X(s.Time(FReduction.After)), map.Y(s.Value(FReduction.After)));
      if (!std::isnan(a.y()) && !std::isnan(b.y())) p.drawLine(CutAt(plot.left() - 1, a, b), CutAt(plot.right() + 1, b, a));
    }
    for (const TChartColumn& c : cols) {
      // Exact columns draw their points at their true times. Others are condensed at the column's
      // centre: for the values 5, 1, 9, 4 the line passes through 5 and 4, and a vertical stroke
      // covers 1 to 9, so short peaks stay visible.
      if (c.Exact()) {
        for (std::size_t i = c.First; i < c.Last; ++i) add(map.X(s.Time(i)), s.Value(i));
      } else {
        const double x = plot.left() + c.Column + 0.5;
        add(x, c.FirstValue);
        if (!std::isnan(c.Min)) strokes.emplace_back(x, map.Y(c.Min), x, map.Y(c.Max));
        add(x, c.LastValue);
      }
    }
    // A NaN empties the line, so one that still has points here ends in a number and may run on to
    // the point after the view.
    if (FReduction.After != kChartNoIndex && !line.empty() && !std::isnan(s.Value(FReduction.After))) {
      const QPointF out(map.X(s.Time(FReduction.After)), map.Y(s.Value(FReduction.After)));
      line.push_back(CutAt(plot.right() + 1, out, line.back()));
    }
    flush();
    if (!strokes.empty()) p.drawLines(strokes.data(), static_cast<int>(strokes.size()));
    // Marks appear only where columns hold individual points; in condensed ones they would run
    // together. Brush and antialiasing are put back afterwards so that the next series' lines are
    // drawn as before.
    if (e.PointMarks) {
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setBrush(e.Color);
      for (const TChartColumn& c : cols) {
        if (!c.Exact()) continue;
        for (std::size_t i = c.First; i < c.Last; ++i)
          if (!std::isnan(s.Value(i))) p.drawEllipse(QPointF(map.X(s.Time(i)), map.Y(s.Value(i))), 1.5, 1.5);
      }
      p.setBrush(Qt::NoBrush);
      p.setRenderHint(QPainter::Antialiasing, false);
    }
  }

  // The cursor line and the point each series shows at it.
  if (onScreen && FCursorEnabled && FMouseInPlot && FCursorTime) {
    const double x = map.X(*FCursorTime);
    p.setPen(QPen(kCursorColor, 1));
    p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const TSeriesEntry& e : FSeries) {
      if (!e.Visible) continue;
      const std::size_t i = CursorPointIndex(e.Id);
      if (i == kChartNoIndex || std::isnan(e.Data->Value(i))) continue;
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(e.Color);
      p.drawEllipse(QPointF(map.X(e.Data->Time(i)), map.Y(e.Data->Value(i))), kCursorMarkRadius, kCursorMarkRadius);
    }
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
  }

  // The drag rectangle of a zoom.
  if (onScreen && FDragStart && !FPanning) {
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawRect(QRect(*FDragStart, FDragNow).normalized());
  }
  // Lifts the clip, which would otherwise hide the legend to the right of the plot.
  p.restore();

  // The chart's own legend.
  if (FLegendVisible) {
    int y = plot.top();
    const int x = plot.right() + 2 * kMargin;
    for (const TSeriesEntry& e : FSeries) {
      if (!e.Visible) continue;
      p.setPen(QPen(e.Color, 2));
      p.drawLine(x, y + fm.height() / 2, x + kLegendLine, y + fm.height() / 2);
      p.setPen(Qt::black);
      p.drawText(QPoint(x + kLegendLine + kMargin / 2, y + fm.ascent()), e.Title);
      y += fm.height() + 2;
    }
  }
}

QImage TZuvChart::RenderImage(QSize size) const {
  if (!size.isValid() || size.isEmpty()) size = this->size();
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  // Draw measures with the painter's font and PlotRectIn with the widget's; the two must match or
  // the labels would not fit the space left for them.
  p.setFont(font());
  Draw(p, QRect(QPoint(0, 0), size), false);
  return image;
}

void TZuvChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Draw(p, rect(), true);
  // The painter is closed before the signal, so a slot never runs while this widget is still being
  // painted.
  p.end();
  emit Painted();
}

// ---- mouse and keys ----------------------------------------------------------

void TZuvChart::UpdateMouseInPlot(const QPoint& pos) {
  const QRect plot = PlotRect();
  const bool inside = pos.x() >= plot.left() && pos.x() <= plot.right() && pos.y() >= plot.top() &&
                      pos.y() <= plot.bottom();
  // The signal marks a crossing of the plot's edge, while the cursor time below follows each move
  // inside it.
  if (inside != FMouseInPlot) {
    FMouseInPlot = inside;
    update();
    emit MouseInPlotChanged(inside);
  }
  if (inside && FCursorEnabled) SetCursorTime(TimeAtPixel(pos.x()));
}

void TZuvChart::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A press beside the plot starts no drag, so the later move and release have nothing to act on.
  if (!PlotRect().contains(pos)) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  FDragStart = pos;
  FDragNow = pos;
  FPanning = event->button() == Qt::RightButton;
  // Pan steps are measured from the view at the press, not from the previous step, so rounding
  // does not add up and moving back to the start restores the view.
  FPanStart = FView;
  event->accept();
}

void TZuvChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  UpdateMouseInPlot(pos);
  if (!FDragStart) return;
  FDragNow = pos;
  if (FPanning) {
    // Panning is horizontal only.
    const long double span = static_cast<long double>(FPanStart.XMax) - FPanStart.XMin;
    const long double w = std::max(1, PlotRect().width() - 1);
    // With 200 pixels for 1000 seconds, 20 pixels to the right shift by 100 seconds. Subtracting
    // this shows earlier times, so the curve follows the mouse.
    const std::int64_t shift = std::llround((pos.x() - FDragStart->x()) * span / w);
    FXAuto = false;
    TChartView v = FPanStart;
    v.XMin -= shift;
    v.XMax -= shift;
    SetView(v);
  } else {
    update();
  }
}

void TZuvChart::mouseReleaseEvent(QMouseEvent* event) {
  if (!FDragStart) return QWidget::mouseReleaseEvent(event);
  const QPoint start = *FDragStart, end = event->position().toPoint();
  const bool panning = FPanning;
  // The drag is ended before the view changes, so repaints and ViewChanged slots no longer see one
  // in progress.
  FDragStart.reset();
  FPanning = false;
  update();
  if (panning) return;
  const int dx = end.x() - start.x();
  // Only the horizontal distance counts: a purely vertical drag does nothing.
  if (std::abs(dx) < kMinDrag) return;
  if (dx < 0) {
    // A drag to the left undoes the last zoom.
    ZoomBack();
    return;
  }
  const QRect plot = PlotRect();
  // A drag that ends outside the plot is cut at its edge, so the new range stays within the one on
  // screen.
  const QRect r = QRect(start, end).normalized().intersected(plot);
  TChartView v = FView;
  v.XMin = TimeAtPixel(r.left());
  v.XMax = TimeAtPixel(r.right());
  // A nearly flat drag selects time only; zooming the values to a few pixels would hardly be
  // intended.
  if (r.height() >= kMinDrag) {
    // The upper pixel gives the larger value. FView must still be the old view here, as it is what
    // these pixels show.
    v.YMax = PixelToValue(r.top(), FView.YMin, FView.YMax, plot.bottom(), plot.top());
    v.YMin = PixelToValue(r.bottom(), FView.YMin, FView.YMax, plot.bottom(), plot.top());
  }
  ZoomTo(v);
}

void TZuvChart::wheelEvent(QWheelEvent* event) {
  const QRect plot = PlotRect();
  const double x = event->position().x();
  const int delta = event->angleDelta().y();
  // Only x is tested, so the wheel also works over the time labels. Ignored events go on to the
  // parent, which may scroll.
  if (x < plot.left() || x > plot.right() || delta == 0) {
    event->ignore();
    return;
  }
  std::int64_t lo = FView.XMin, hi = FView.XMax;
  // Changes lo and hi in place, given the time under the mouse.
  WheelZoom(lo, hi, TimeAtPixel(x), delta);
  FXAuto = false;
  TChartView v = FView;
  v.XMin = lo;
  v.XMax = hi;
  SetView(v);
  event->accept();
}

void TZuvChart::keyPressEvent(QKeyEvent* event) {
  const std::int64_t span = FView.XMax - FView.XMin;
  const std::int64_t centre = FView.XMin + span / 2;
  TChartView v = FView;
  switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus shares its key with equals, so zooming in works without Shift.
    case Qt::Key_Equal:
      WheelZoom(v.XMin, v.XMax, centre, 1);
      break;
    case Qt::Key_Minus:
      WheelZoom(v.XMin, v.XMax, centre, -1);
      break;
    case Qt::Key_Left:
      // Both limits move by the same tenth of the span, which keeps the zoom level.
      v.XMin -= span / 10;
      v.XMax -= span / 10;
      break;
    case Qt::Key_Right:
      v.XMin += span / 10;
      v.XMax += span / 10;
      break;
    case Qt::Key_Backspace:
      ZoomBack();
      return;
    case Qt::Key_Home:
      // Returns directly: the code after the switch would fix the time axis that ResetZoom has
      // just made automatic.
      ResetZoom();
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  FXAuto = false;
  SetView(v);
  event->accept();
}

void TZuvChart::leaveEvent(QEvent* event) {
  // The mouse can leave the widget without a last move outside the plot; without this the cursor
  // line would stay on screen.
  if (FMouseInPlot) {
    FMouseInPlot = false;
    update();
    emit MouseInPlotChanged(false);
  }
  QWidget::leaveEvent(event);
}

void TZuvChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Layout is worked out from the current size whenever it is needed, so a repaint is enough and
  // the visible range stays.
  update();
}

}  // namespace zuv::datafiles
