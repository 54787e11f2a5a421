/*
 * Writes a setup report to a PDF file in two passes. LayoutSetupReport first turns the document
 * and its template into a list of pages, asking TQtTextMeasurer for text sizes on the very writer
 * that will be drawn on. The pages are then painted one after the other, pictures below boxes.
 * Measuring and painting both build their fonts with ToQFont, which keeps the painted lines in
 * step with the layout. Failures to write are thrown as std::runtime_error.
 */
#include "reports/pdf/ucSetupReportPdf.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>

#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "reports/ucSetupReportCoverRenderer.h"
#include "reports/ucSetupReportTheme.h"

namespace zuv {

namespace {

// Report pixels: 96 per inch, as the layout counts.
constexpr int kResolution = 96;

// Any change here alters both the measured widths and the painted text, so page breaks can move
// with it.
QFont ToQFont(const TReportFont& f) {
  QFont q;
  // Fontconfig stands in for fonts a Linux desktop does not have ("Arial",
  // "Segoe UI Symbol"); DejaVu Sans carries the ballot boxes.
  q.setFamilies({QString::fromStdString(f.family), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  q.setPointSizeF(f.size);
  q.setBold(f.bold);
  q.setItalic(f.italic);
  q.setKerning(false);
  // No ligatures: a text taken out of the PDF reads as it was written.
  q.setStyleStrategy(QFont::PreferNoShaping);
  return q;
}

QColor ToQColor(TReportColor c) { return QColor(ReportRed(c), ReportGreen(c), ReportBlue(c)); }

// Names a cache slot, so it must cover every property ToQFont reads. The separator keeps a family
// ending in a digit apart from the size: "X1" at 2 and "X" at 12 would otherwise give the same
// key.
std::string FontKey(const TReportFont& f) {
  return f.family + '\x1f' + std::to_string(f.size) + (f.bold ? "b" : "") + (f.italic ? "i" : "");
}

}  // namespace

struct TQtTextMeasurer::Impl {
  // Borrowed, not owned; it is used whenever a font is met for the first time and must still be
  // alive then.
  QPaintDevice* device;
  struct Entry {
    QFont font;
    QFontMetricsF metrics;
    std::unordered_map<std::string, double> widths;
  };
  std::unordered_map<std::string, std::unique_ptr<Entry>> fonts;
  Entry& entry(const TReportFont& f) {
    // A new key yields a null pointer, which marks an entry still to be built. The entry itself
    // lives on the heap, so the reference returned stays good while more fonts are added.
    auto& e = fonts[FontKey(f)];
    if (!e) {
      QFont q = ToQFont(f);
      // Given the device, the metrics come in its pixels: at 96 per inch a 12 point font is 16
      // pixels high.
      e = std::make_unique<Entry>(Entry{q, QFontMetricsF(q, device), {}});
    }
    return *e;
  }
};

TQtTextMeasurer::TQtTextMeasurer(QPaintDevice* device) : d(std::make_unique<Impl>()) { d->device = device; }
TQtTextMeasurer::~TQtTextMeasurer() = default;

double TQtTextMeasurer::LineHeight(const TReportFont& font) { return d->entry(font).metrics.lineSpacing(); }

double TQtTextMeasurer::TextWidth(std::string_view text, const TReportFont& font) {
  auto& e = d->entry(font);
  std::string key(text);
  if (auto it = e.widths.find(key); it != e.widths.end()) return it->second;
  const double w = e.metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // Bounds the memory per font. Past the limit widths are still measured correctly, just not kept.
  if (e.widths.size() < 20000) e.widths.emplace(std::move(key), w);
  return w;
}

namespace {

// Paints fill, frame and text in that order, each over the one before. Coordinates are relative to
// the origin the caller has moved to the page margins.
void PaintBox(QPainter& p, TQtTextMeasurer& m, const TReportBox& b) {
  const QRectF r(b.left, b.top, b.width, b.height);
  if (b.fill != kReportColorNone) p.fillRect(r, ToQColor(b.fill));
  if (b.frame != 0 && b.frameWidth > 0) {
    QPen pen(ToQColor(b.frameColor));
    // The line is centred on the edge, half of its width outside the box, so the touching edges of
    // two neighbours fall on each other.
    pen.setWidthF(b.frameWidth);
    p.setPen(pen);
    if (b.frame & rfLeft) p.drawLine(r.topLeft(), r.bottomLeft());
    if (b.frame & rfTop) p.drawLine(r.topLeft(), r.topRight());
    if (b.frame & rfRight) p.drawLine(r.topRight(), r.bottomRight());
    if (b.frame & rfBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
  }
  if (b.lines.empty()) return;
  const double lh = m.LineHeight(b.font);
  const QRectF inner = r.adjusted(b.gapX, b.gapY, -b.gapX, -b.gapY);
  const double total = lh * static_cast<double>(b.lines.size());
  double y = inner.top();
  // With 40 pixels inside and two lines of 15, centred text starts 5 lower and bottom text 10
  // lower. Text taller than the inside moves up instead.
  if (b.valign == rvaCenter) y += (inner.height() - total) / 2;
  else if (b.valign == rvaBottom) y += inner.height() - total;
  // Text may use up one vertical gap before it is clipped: in a box 20 high with a gap of 2 the
  // limit is 18.5, the half pixel absorbing rounding.
  const bool clip = total > r.height() - b.gapY + 0.5;
  if (clip) {
    p.save();
    p.setClipRect(r);
  }
  p.setFont(ToQFont(b.font));
  p.setPen(ToQColor(b.color));
  const Qt::Alignment h = b.align == srtaCenter ? Qt::AlignHCenter : b.align == srtaRight ? Qt::AlignRight : Qt::AlignLeft;
  for (const auto& line : b.lines) {
    if (!line.empty())
      p.drawText(QRectF(inner.left(), y, inner.width(), lh), h | Qt::AlignTop | Qt::TextDontClip,
                 QString::fromStdString(line));
    // Empty lines draw nothing but still take their height, as they do in total.
    y += lh;
  }
  if (clip) p.restore();
}

void PaintPicture(QPainter& p, const TReportPicture& pic) {
  const QRectF r(pic.left, pic.top, pic.width, pic.height);
  // Comes before the checks on the drawing, so the background appears even when there is no usable
  // SVG.
  if (pic.fill != kReportColorNone) p.fillRect(r, ToQColor(pic.fill));
  const std::string_view svg = SetupReportSvgResource(pic.resourceName);
  if (svg.empty()) return;
  QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
  if (!renderer.isValid()) return;
  // Centred, stretched to the box with its aspect ratio kept.
  const QSizeF s = renderer.defaultSize().toSizeF().scaled(r.size(), Qt::KeepAspectRatio);
  // A square drawing in a box of 200 by 100 becomes 100 by 100 and starts 50 from the left.
  renderer.render(&p, QRectF(r.left() + (r.width() - s.width()) / 2, r.top() + (r.height() - s.height()) / 2,
                             s.width(), s.height()));
}

}  // namespace

void TSetupReportPdfRenderer::ExportToPdf(const TSetupReportDocument& doc, const std::string& fileName,
                                          TSetupReportOutputMode mode) {
  ExportToPdf(doc, LoadDocumentTemplate(doc), fileName, mode);
}

void TSetupReportPdfRenderer::ExportToPdf(const TSetupReportDocument& doc, const TReportTemplate& tmpl,
                                          const std::string& fileName, TSetupReportOutputMode mode) {
  // Qt's font classes need the application object, so this is checked before the file or any font
  // is touched.
  if (QGuiApplication::instance() == nullptr)
    throw std::runtime_error("The PDF export needs the program's application object.");
  QPdfWriter writer(QString::fromStdString(fileName));
  // Must precede the measuring, since the font metrics depend on the writer's resolution.
  writer.setResolution(kResolution);
  writer.setPageSize(QPageSize(QSizeF(tmpl.paperWidthMm, tmpl.paperHeightMm), QPageSize::Millimeter));
  // The margins come from the layout and are applied by the translation below; margins here would
  // be added to them.
  writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  writer.setTitle(QString::fromStdString(doc.ReportTitle));
  writer.setCreator(QStringLiteral("Dovrane"));

  // First pass: the layout, measured on the writer, gives every page and
  // the page count; second pass: the pages painted with their numbers.
  TQtTextMeasurer measurer(&writer);
  const TReportDisplayList list = LayoutSetupReport(doc, tmpl, mode, measurer);

  QPainter p;
  if (!p.begin(&writer)) throw std::runtime_error("The PDF file \"" + fileName + "\" cannot be written.");
  p.setRenderHint(QPainter::Antialiasing, true);
  const double mmToPx = kResolution / 25.4;
  for (std::size_t k = 0; k < list.pages.size(); ++k) {
    // begin has already opened the first page, so a new one is asked for only from the second on.
    if (k > 0 && !writer.newPage()) {
      p.end();
      throw std::runtime_error("The PDF file \"" + fileName + "\" cannot be written.");
    }
    // Translations add up: without the reset, the second page would be shifted by twice the
    // margins.
    p.resetTransform();
    p.translate(list.marginLeftMm * mmToPx, list.marginTopMm * mmToPx);
    for (const auto& pic : list.pages[k].pictures) PaintPicture(p, pic);
    for (const auto& b : list.pages[k].boxes) PaintBox(p, measurer, b);
  }
  // Finishes the document; a failure at this point must not pass for a successful export.
  if (!p.end()) throw std::runtime_error("The PDF file \"" + fileName + "\" cannot be written.");
}

// Replaces the factory held in SetupReportRendererFactory, so it has to run before a renderer is
// requested from there. Each request creates a new renderer owned by the caller.
void InstallSetupReportPdfRenderer() {
  SetupReportRendererFactory = [] { return std::make_unique<TSetupReportPdfRenderer>(); };
}

}  // namespace zuv
