#include "reports/gui/ucSetupReportPdf.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSvgRenderer>

#include <cmath>
#include <algorithm>
#include <map>
#include <vector>
#include <stdexcept>
#include <unordered_map>

#include "reports/ucSetupReportCoverRenderer.h"
#include "reports/ucSetupReportTheme.h"

namespace zuv {

namespace {

// Report pixels: 96 per inch, as the layout counts.
constexpr int kResolution = 96;

QFont ToQFont(const TReportFont& f) {
  QFont q;
  // Fontconfig stands in for fonts a Linux desktop does not have ("Arial",
  // "Segoe UI Symbol"); DejaVu Sans carries the ballot boxes.
  if (f.family == "Segoe UI Symbol")
    q.setFamilies({QString::fromStdString(f.family), QStringLiteral("DejaVu Sans"), QStringLiteral("Symbola")});
  else
    q.setFamilies({QString::fromStdString(f.family), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  q.setPointSizeF(f.size);
  q.setBold(f.bold);
  q.setItalic(f.italic);
  q.setKerning(false);
  // No ligatures: a text taken out of the PDF reads as it was written.
  q.setStyleStrategy(QFont::PreferNoShaping);
  // Unhinted outlines: the metrics of the PDF, and no byte-code interpreter run.
  q.setHintingPreference(QFont::PreferNoHinting);
  return q;
}

QColor ToQColor(TReportColor c) { return QColor(ReportRed(c), ReportGreen(c), ReportBlue(c)); }

}  // namespace

struct TQtTextMeasurer::Impl {
  QPaintDevice* device;
  struct Entry {
    TReportFont key;
    QFont font;
    QFontMetricsF metrics;
    // Asked for every box and line: kept rather than asked of the font each time.
    double lineSpacing;
    double ascent;
    std::unordered_map<std::string, double> widths;
    QRawFont raw;
    bool rawMade = false;
  };
  // A report uses a handful of fonts: a short list beats hashing a key.
  std::vector<std::unique_ptr<Entry>> fonts;
  Entry& entry(const TReportFont& f) {
    for (auto& e : fonts)
      if (e->key.size == f.size && e->key.bold == f.bold && e->key.italic == f.italic && e->key.family == f.family)
        return *e;
    // The font as the device resolves it (its resolution, not the screen's).
    QFont q(ToQFont(f), device);
    const QFontMetricsF metrics(q, device);
    fonts.push_back(std::make_unique<Entry>(
        Entry{f, q, metrics, metrics.lineSpacing(), metrics.ascent(), {}, {}, false}));
    return *fonts.back();
  }
};

TQtTextMeasurer::TQtTextMeasurer(QPaintDevice* device) : d(std::make_unique<Impl>()) { d->device = device; }
TQtTextMeasurer::~TQtTextMeasurer() = default;

double TQtTextMeasurer::LineHeight(const TReportFont& font) { return d->entry(font).lineSpacing; }

double TQtTextMeasurer::TextWidth(std::string_view text, const TReportFont& font) {
  auto& e = d->entry(font);
  std::string key(text);
  if (auto it = e.widths.find(key); it != e.widths.end()) return it->second;
  const double w = e.metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  if (e.widths.size() < 20000) e.widths.emplace(std::move(key), w);
  return w;
}

const QFont& TQtTextMeasurer::Font(const TReportFont& font) { return d->entry(font).font; }
double TQtTextMeasurer::Ascent(const TReportFont& font) { return d->entry(font).ascent; }

const QRawFont& TQtTextMeasurer::RawFont(const TReportFont& font) {
  auto& e = d->entry(font);
  if (!e.rawMade) {
    e.raw = QRawFont::fromFont(e.font);
    e.rawMade = true;
  }
  return e.raw;
}

namespace {

// Paints one page: fills and frames first, then the text, gathered into
// one glyph run per font and colour (a text call per line costs far more
// in the PDF engine than its glyphs). A line with a character its font
// lacks, and a box whose text overflows it in height or width, go through
// QPainter's own text drawing with font fallback and clipping.
class PagePainter {
 public:
  PagePainter(QPainter& p, TQtTextMeasurer& m) : p_(p), m_(m) {}

  void paint(const TReportPage& page) {
    for (const auto& pic : page.pictures) picture(pic);
    for (const auto& b : page.boxes) shape(b);
    flush(fills_);
    flush(frames_);
    for (const auto& b : page.boxes) text(b);
    for (auto& [key, run] : runs_) {
      if (run.glyphs.isEmpty()) continue;
      QGlyphRun g;
      g.setRawFont(*run.raw);
      g.setGlyphIndexes(run.glyphs);
      g.setPositions(run.positions);
      p_.setPen(ToQColor(key.second));
      p_.drawGlyphRun(QPointF(0, 0), g);
    }
    runs_.clear();
    for (const auto& [b, line, pos] : slow_) {
      p_.save();
      p_.setClipRect(QRectF(b->left, b->top, b->width, b->height));
      p_.setFont(m_.Font(b->font));
      p_.setPen(ToQColor(b->color));
      p_.drawText(pos, QString::fromStdString(*line));
      p_.restore();
    }
    slow_.clear();
  }

 private:
  struct Run {
    const QRawFont* raw = nullptr;
    QList<quint32> glyphs;
    QList<QPointF> positions;
  };
  struct Rect {
    QRectF r;
    TReportColor c;
  };
  struct Slow {
    const TReportBox* box;
    const std::string* line;
    QPointF pos;
  };

  void picture(const TReportPicture& pic) {
    const QRectF r(pic.left, pic.top, pic.width, pic.height);
    if (pic.fill != kReportColorNone && pic.fill != kRcWhite) p_.fillRect(r, ToQColor(pic.fill));
    const std::string_view svg = SetupReportSvgResource(pic.resourceName);
    if (svg.empty()) return;
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    if (!renderer.isValid()) return;
    // Centred, stretched to the box with its aspect ratio kept.
    const QSizeF s = renderer.defaultSize().toSizeF().scaled(r.size(), Qt::KeepAspectRatio);
    renderer.render(&p_, QRectF(r.left() + (r.width() - s.width()) / 2, r.top() + (r.height() - s.height()) / 2,
                                s.width(), s.height()));
  }

  // Fills of the page first, then its frame lines, each drawn once per
  // run of touching rectangles of one colour and height (a grid row's
  // cells share their fill and their bottom line).
  void add(std::vector<Rect>& list, const QRectF& r, TReportColor c) {
    if (!list.empty()) {
      Rect& last = list.back();
      if (last.c == c && std::abs(last.r.top() - r.top()) < 0.01 && std::abs(last.r.height() - r.height()) < 0.01 &&
          r.left() >= last.r.left() && r.left() <= last.r.right() + 0.01) {
        last.r.setRight(std::max(last.r.right(), r.right()));
        return;
      }
    }
    list.push_back({r, c});
  }
  // Each run of rectangles of one colour goes out as one path: a fill per
  // rectangle would cost the PDF engine a saved and restored graphics state
  // and a colour setting each. The order of the colours stays as it was.
  void flush(std::vector<Rect>& list) {
    p_.save();
    p_.setPen(Qt::NoPen);
    QList<QRectF> run;
    for (std::size_t i = 0; i < list.size(); ++i) {
      run.push_back(list[i].r);
      if (i + 1 == list.size() || list[i + 1].c != list[i].c) {
        p_.setBrush(ToQColor(list[i].c));
        p_.drawRects(run.constData(), static_cast<int>(run.size()));
        run.clear();
      }
    }
    p_.restore();
    list.clear();
  }

  void shape(const TReportBox& b) {
    const QRectF r(b.left, b.top, b.width, b.height);
    // The paper is white: white fills and frames need no drawing.
    if (b.fill != kReportColorNone && b.fill != kRcWhite) add(fills_, r, b.fill);
    if (b.frame != 0 && b.frameWidth > 0 && b.frameColor != kRcWhite) {
      // Frame lines as thin filled rectangles centred on the edges.
      const double w = b.frameWidth, h = w / 2;
      const TReportColor c = b.frameColor;
      if (b.frame & rfTop) add(frames_, QRectF(r.left() - h, r.top() - h, r.width() + w, w), c);
      if (b.frame & rfBottom) add(frames_, QRectF(r.left() - h, r.bottom() - h, r.width() + w, w), c);
      if (b.frame & rfLeft) add(frames_, QRectF(r.left() - h, r.top() - h, w, r.height() + w), c);
      if (b.frame & rfRight) add(frames_, QRectF(r.right() - h, r.top() - h, w, r.height() + w), c);
    }
  }

  void text(const TReportBox& b) {
    if (b.lines.empty()) return;
    const double lh = m_.LineHeight(b.font);
    const double ascent = m_.Ascent(b.font);
    const QRectF inner = QRectF(b.left, b.top, b.width, b.height).adjusted(b.gapX, b.gapY, -b.gapX, -b.gapY);
    const double total = lh * static_cast<double>(b.lines.size());
    double y = inner.top();
    if (b.valign == rvaCenter) y += (inner.height() - total) / 2;
    else if (b.valign == rvaBottom) y += inner.height() - total;
    const bool overflow = total > b.height - b.gapY + 0.5 || y < b.top;
    const QRawFont& raw = m_.RawFont(b.font);
    Run& run = runs_[{&raw, b.color}];
    run.raw = &raw;
    for (const auto& line : b.lines) {
      if (!line.empty()) {
        const Shaped& sh = shaped(raw, line, b.font);
        double x = inner.left();
        if (b.align == srtaCenter) x += (inner.width() - sh.width) / 2;
        else if (b.align == srtaRight) x += inner.width() - sh.width;
        // A line wider than its box (the layout fits those that do not
        // wrap) is clipped to the box rather than drawn over its neighbour.
        if (!sh.complete || overflow || sh.width > inner.width() + 0.5) {
          slow_.push_back({&b, &line, QPointF(x, y + ascent)});
        } else {
          for (qsizetype i = 0; i < sh.glyphs.size(); ++i) {
            run.glyphs.push_back(sh.glyphs[i]);
            run.positions.push_back(QPointF(x, y + ascent));
            x += sh.advances[i];
          }
        }
      }
      y += lh;
    }
  }

  // Glyphs and advances of a line in one font; the same texts come back
  // row after row ("Yes", units, formats).
  struct Shaped {
    QList<quint32> glyphs;
    std::vector<double> advances;
    double width = 0;
    bool complete = false;  // every character has a glyph in this font
  };
  const Shaped& shaped(const QRawFont& raw, const std::string& line, const TReportFont& font) {
    auto& cache = shapes_[&raw];
    if (auto it = cache.find(line); it != cache.end()) return it->second;
    Shaped sh;
    if (raw.isValid()) sh.glyphs = raw.glyphIndexesForString(QString::fromStdString(line));
    sh.complete = !sh.glyphs.isEmpty() && !sh.glyphs.contains(0u);
    if (sh.complete) {
      for (const auto& a : raw.advancesForGlyphIndexes(sh.glyphs)) {
        sh.advances.push_back(a.x());
        sh.width += a.x();
      }
    } else {
      sh.width = m_.TextWidth(line, font);
    }
    if (cache.size() > 5000) cache.clear();
    return cache.emplace(line, std::move(sh)).first->second;
  }

  QPainter& p_;
  TQtTextMeasurer& m_;
  std::map<std::pair<const QRawFont*, TReportColor>, Run> runs_;
  std::vector<Slow> slow_;
  std::vector<Rect> fills_, frames_;
  std::map<const QRawFont*, std::unordered_map<std::string, Shaped>> shapes_;
};

}  // namespace

void TSetupReportPdfRenderer::ExportToPdf(const TSetupReportDocument& doc, const std::string& fileName,
                                          TSetupReportOutputMode mode) {
  ExportToPdf(doc, LoadDocumentTemplate(doc), fileName, mode);
}

int TSetupReportPdfRenderer::ExportToPdf(const TSetupReportDocument& doc, const TReportTemplate& tmpl,
                                         const std::string& fileName, TSetupReportOutputMode mode) {
  if (QGuiApplication::instance() == nullptr)
    throw std::runtime_error("The PDF export needs the program's application object.");
  QPdfWriter writer(QString::fromStdString(fileName));
  writer.setResolution(kResolution);
  writer.setPageSize(QPageSize(QSizeF(tmpl.paperWidthMm, tmpl.paperHeightMm), QPageSize::Millimeter));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  writer.setTitle(QString::fromStdString(doc.ReportTitle));
  writer.setCreator(QStringLiteral("Dovrane"));

  // First pass: the layout, measured on the writer, gives every page and
  // the page count; second pass: the pages painted with their numbers.
  TQtTextMeasurer measurer(&writer);
  const TReportDisplayList list = LayoutSetupReport(doc, tmpl, mode, measurer);

  QPainter p;
  if (!p.begin(&writer)) throw std::runtime_error("The PDF file \"" + fileName + "\" cannot be written.");
  const double mmToPx = kResolution / 25.4;
  PagePainter painter(p, measurer);
  for (std::size_t k = 0; k < list.pages.size(); ++k) {
    if (k > 0 && !writer.newPage()) {
      p.end();
      throw std::runtime_error("The PDF file \"" + fileName + "\" cannot be written.");
    }
    p.resetTransform();
    p.translate(list.marginLeftMm * mmToPx, list.marginTopMm * mmToPx);
    painter.paint(list.pages[k]);
  }
  if (!p.end()) throw std::runtime_error("The PDF file \"" + fileName + "\" cannot be written.");
  return static_cast<int>(list.pages.size());
}

void InstallSetupReportPdfRenderer() {
  SetupReportRendererFactory = [] { return std::make_unique<TSetupReportPdfRenderer>(); };
}

}  // namespace zuv
