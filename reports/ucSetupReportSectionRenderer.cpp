/*
 * Turns sections into bands of positioned boxes and hands them to the page engine from top to
 * bottom. The band builders only measure and style; renderSection and showNote decide where pages
 * break by comparing band heights with the engine's free space. The engine holds the page cursor,
 * so the order of ShowBand and MoveDown calls is the layout itself. A table's header and rows
 * share one ColumnWidths result, which keeps the columns aligned over page breaks. Content starts
 * at x = 20 and spans ContentWidth.
 */
#include "reports/ucSetupReportSectionRenderer.h"

#include <algorithm>
#include <cmath>

#include "reports/ucSetupReportTheme.h"

namespace zuv {

namespace {

TReportFont Arial(double size, bool bold = false) { return TReportFont{"Arial", size, bold, false}; }

bool BlankText(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

// The bar grows with its wrapped title but is at least 36 high, and the top gap centres the text.
// A title measuring 18 gives height 36 and gap 9; one measuring 40 gives height 50 and gap 5. The
// text is measured and wrapped with the same width, otherwise the height would not match the
// lines.
TReportBand TSetupReportSectionRenderer::SectionBand(const std::string& title, TSetupReportSectionLayout layout) {
  const double cw = ContentWidth();
  TReportBox m;
  m.font = Arial(15, true);
  m.color = kRcWhite;
  m.fill = layout == srslReportInfo ? kRcGrey : kRcAccent;
  m.gapX = 12;
  const double w = std::max(cw - 24, 120.0);
  const double h = MeasureTextHeight(ReportText(title), w, m.font);
  m.left = 20;
  m.width = cw;
  m.height = std::max(h + 10, 36.0);
  m.gapY = std::max(std::floor((m.height - h) / 2), 4.0);
  SetBoxText(m, title, w, true);
  TReportBand b;
  b.height = m.height;
  b.boxes.push_back(std::move(m));
  return b;
}

TReportBand TSetupReportSectionRenderer::BlockTitleBand(const std::string& title) {
  TReportBox m;
  m.font = Arial(12, true);
  m.color = kRcAccent;
  m.fill = kRcWhite;
  m.gapX = 4;
  m.left = 20;
  m.width = ContentWidth();
  m.height = 24;
  m.valign = rvaCenter;
  SetBoxText(m, title, m.width - 8, false);
  TReportBand b;
  b.height = 24;
  b.boxes.push_back(std::move(m));
  return b;
}

TReportBand TSetupReportSectionRenderer::NoteBand(const std::string& text) {
  TReportBox m;
  m.font = Arial(8);
  m.color = kRcDarkText;
  m.fill = kRcLightFill;
  m.frame = rfAll;
  m.frameColor = kRcStrongBorder;
  m.gapX = 10;
  m.gapY = 10;
  m.left = 20;
  m.width = ContentWidth();
  const double w = std::max(ContentWidth() - 16, 32.0);
  // The 20 is the gap of 10 above and below the text. showNote takes off and adds the same 20 when
  // it splits a note, so the numbers must change together.
  m.height = MeasureTextHeight(ReportText(text), w, m.font) + 20;
  SetBoxText(m, text, w, true);
  TReportBand b;
  b.height = m.height;
  b.boxes.push_back(std::move(m));
  return b;
}

TReportBand TSetupReportSectionRenderer::PlaceholderBand(const std::string& text) {
  TReportBox m;
  m.font = Arial(8);
  m.color = kRcAccent;
  m.fill = kRcLightFill;
  m.frame = rfAll;
  m.frameColor = kRcStrongBorder;
  m.gapX = 18;
  m.gapY = 16;
  m.align = srtaCenter;
  m.left = 72;
  m.width = std::max(ContentWidth() - 104, 220.0);
  const double w = std::max(m.width - 24, 180.0);
  m.height = MeasureTextHeight(ReportText(text), w, m.font) + 32;
  SetBoxText(m, text, w, true);
  TReportBand b;
  b.height = m.height;
  b.boxes.push_back(std::move(m));
  return b;
}

// Shares the content width out by weight among the first ten columns at most. Each width is
// rounded and the last column takes the rest, so the widths add up to exactly W. With W = 640 and
// weights 1, 1, 1 they are 213, 213 and 214.
std::vector<double> TSetupReportSectionRenderer::ColumnWidths(const TSetupReportTableBlock& table) const {
  // A table without columns shows no cells (rather than dividing by zero).
  const int n = std::min(table.ColumnCount(), kMaxColumns);
  std::vector<double> widths;
  if (n <= 0) return widths;
  const double W = ContentWidth();
  std::vector<double> weights(static_cast<std::size_t>(n));
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const int wt = table.Columns()[static_cast<std::size_t>(i)]->Weight;
    // A column without a weight of its own counts as an equal share of 100, in whole numbers: 33
    // for three columns. Two-column key/value tables use 36 to 64 instead, so W = 600 gives 216
    // and 384.
    double v = wt >= 1 ? wt : 100 / n;
    if (wt < 1 && table.Style == srtsKeyValue && table.ColumnCount() == 2) v = i == 0 ? 36 : 64;
    weights[static_cast<std::size_t>(i)] = v;
    sum += v;
  }
  double used = 0;
  for (int i = 0; i < n - 1; ++i) {
    const double w = std::round(weights[static_cast<std::size_t>(i)] * W / sum);
    widths.push_back(w);
    used += w;
  }
  widths.push_back(W - used);
  return widths;
}

TReportBand TSetupReportSectionRenderer::HeaderRowBand(const TSetupReportTableBlock& table,
                                                       const std::vector<double>& widths) {
  return rowBand(table, widths, -1);
}

TReportBand TSetupReportSectionRenderer::DataRowBand(const TSetupReportTableBlock& table,
                                                     const std::vector<double>& widths, int rowIndex) {
  return rowBand(table, widths, rowIndex);
}

// rowIndex -1 is the header row.
TReportBand TSetupReportSectionRenderer::rowBand(const TSetupReportTableBlock& table, const std::vector<double>& widths,
                                                 int rowIndex) {
  // Builds the cells in one pass, then measures them and gives them all the height of the tallest.
  // The look is settled in layers, where later ones override earlier ones: the base look, the
  // compact look, the cell kind, then the key/value label.
  const bool header = rowIndex < 0;
  const bool compact = table.Style == srtsCompactGrid;
  const TSetupReportTableRow* row = header ? nullptr : table.Rows()[static_cast<std::size_t>(rowIndex)].get();
  const double V = !header && compact ? 8 : 6;
  // Cells beyond the shown columns are dropped.
  const int cells = std::min(header ? table.ColumnCount() : row->ColumnCount(), static_cast<int>(widths.size()));
  TReportBand band;
  std::vector<double> textWidths;
  double left = 20;
  for (int i = 0; i < cells; ++i) {
    const auto& col = *table.Columns()[static_cast<std::size_t>(i)];
    const double colW = widths[static_cast<std::size_t>(i)];
    TReportBox m;
    m.gapX = 8;
    m.gapY = V;
    m.frameColor = kRcLightBorder;
    m.frame = header || compact ? rfAll : rfBottom;
    m.align = col.Alignment;
    if (header || !compact) {
      m.left = left;
      m.top = 0;
      m.width = colW;
    } else {
      // Compact cells are drawn as separate cards 4 inside their column on both sides: a column
      // 100 wide gives a card 92 wide, with 8 between neighbours.
      m.left = left + 4;
      m.top = 4;
      m.width = std::max(colW - 8, 12.0);
    }
    m.height = 20;
    const std::string text = header ? col.Caption : row->ValueAt(i);
    if (header) {
      m.font = Arial(8, true);
      m.color = kRcBlack;
      m.fill = kRcLightFill;
      m.frameColor = kRcStrongBorder;
    } else {
      m.font = Arial(8);
      m.color = kRcDarkText;
      m.fill = kRcWhite;
      // Stripes follow the row's index in the table, not its place on the page, so they carry on
      // unchanged after a page break.
      if (table.Style == srtsGrid && rowIndex % 2 == 1) m.fill = kRcStripe;
      bool styled = true;
      if (compact) {
        m.fill = kRcLightFill;
        // A blank compact cell becomes a white gap without a frame. Its kind is then ignored, so
        // even a colour swatch without text is not painted.
        if (BlankText(text)) {
          m.fill = kRcWhite;
          m.frame = 0;
          m.frameColor = kRcWhite;
          m.color = kRcMuted;
          styled = false;
        }
      }
      if (styled) {
        switch (row->KindAt(i)) {
          case srckMetric:
          case srckMutedMetric:
            if (compact) {
              m.fill = kRcLightFill;
              m.frameColor = kRcStrongBorder;
              m.frame = rfAll;
              m.font = Arial(9, true);
              m.color = row->KindAt(i) == srckMetric ? kRcAccent : kRcGrey;
              m.align = srtaCenter;
              m.valign = rvaCenter;
              m.gapY = 8;
              m.gapX = 10;
            }
            break;
          case srckCheckboxChecked:
          case srckCheckboxUnchecked: {
            const TReportColor c = row->KindAt(i) == srckCheckboxChecked ? kRcAccent : kRcMuted;
            if (compact) {
              m.fill = kRcLightFill;
              m.frameColor = kRcStrongBorder;
              m.frame = rfAll;
              m.font = Arial(9, true);
              m.align = srtaLeft;
            } else {
              m.font = TReportFont{"Segoe UI Symbol", 11, false, false};
              m.align = srtaCenter;
            }
            m.color = c;
            break;
          }
          case srckColorSwatch: {
            const TReportColor sw = row->SwatchColorAt(i) == kReportColorNone ? kRcDefaultSwatch : row->SwatchColorAt(i);
            m.fill = sw;
            m.frameColor = kRcStrongBorder;
            m.frame = rfAll;
            m.font.bold = true;
            m.color = ContrastTextColor(sw);
            m.align = srtaCenter;
            break;
          }
          case srckAccentText:
            m.font.bold = true;
            m.color = kRcAccent;
            break;
          case srckEmpty:
            if (compact) m.fill = kRcWhite;
            m.color = kRcMuted;
            m.align = srtaCenter;
            break;
          default: break;
        }
      }
    }
    // The first cell of a key/value row is its label.
    if (!header && table.Style == srtsKeyValue && i == 0) {
      m.font.bold = true;
      m.color = kRcAccent;
      m.fill = kRcWhite;
      m.frame = rfBottom;
    }
    const double tw = header ? 0
                      : compact ? std::max(std::round(m.width) - 20, 28.0)
                                : std::max(colW - 16, 32.0);
    textWidths.push_back(tw);
    // The last cell reaches the content's right edge. A caption does not
    // wrap, so it is fitted to the width the cell ends up with.
    if (i == cells - 1 && (header || !compact) && m.left + m.width < 20 + ContentWidth())
      m.width = 20 + ContentWidth() - m.left;
    if (header) SetBoxText(m, text, m.width - 2 * m.gapX, false);
    else SetBoxText(m, text, tw, true);
    band.boxes.push_back(std::move(m));
    left += colW;
  }
  double height = cells == 0 ? 22 : 0;
  for (int i = 0; i < cells; ++i) {
    TReportBox& m = band.boxes[static_cast<std::size_t>(i)];
    double need;
    if (header) {
      // A caption fitted in a smaller font still takes a full-size line.
      need = 2 * V + LineHeight(Arial(8, true));
    } else {
      // L is one line in the cell's font and N the whole text; an empty cell counts its font's
      // pixel height plus 2. Text taller than one line by more than 2 gets 4 extra: if a line is
      // 12 high and V is 6, one line needs 24 and two lines need 40.
      const double L = LineHeight(m.font);
      const double N = m.lines.empty() ? FontPixelHeight(m.font.size) + 2
                                       : static_cast<double>(m.lines.size()) * FMeasurer.LineHeight(m.font);
      need = 2 * V + N + (N > L + 2 ? 4 : 0);
    }
    height = std::max(height, need);
  }
  for (auto& m : band.boxes) m.height = height;
  band.height = height;
  if (header) {
    // The rule is added after the loop that evens out the heights, which would otherwise stretch
    // it to the full row. For a height of 30 it lies at 29.
    TReportBox rule;
    rule.fill = kRcStrongBorder;
    rule.left = 20;
    rule.top = std::max(std::round(height) - 1, 0.0);
    rule.width = ContentWidth();
    rule.height = 1;
    band.boxes.push_back(std::move(rule));
  }
  return band;
}

// The least room a block needs to begin: its title plus the whole note, or plus the header row and
// first data row, so that a title or header is not left alone at the bottom of a page. A block
// that shows nothing returns 0, without the gap. Any kind other than a note is cast to a table, so
// a new block kind needs its own branch here and in renderSection.
double TSetupReportSectionRenderer::blockStartEstimate(const TSetupReportBlock& b, double gap) {
  double e = 0;
  if (!b.Title.empty()) e += BlockTitleBand(b.Title).height;
  if (b.Kind() == srbkNote) {
    const double h = NoteBand(static_cast<const TSetupReportNoteBlock&>(b).Text).height;
    // A note taller than a page is split; it starts where it is once a
    // few of its lines fit.
    e += h > FEngine->BodyHeight() - 60 ? 20 + 3 * FMeasurer.LineHeight(Arial(8)) : h;
  } else {
    const auto& t = static_cast<const TSetupReportTableBlock&>(b);
    const auto widths = ColumnWidths(t);
    if (t.ShowHeader && t.ColumnCount() > 0) e += HeaderRowBand(t, widths).height;
    if (!t.Rows().empty()) e += DataRowBand(t, widths, 0).height;
  }
  return e > 0 ? e + gap : e;
}

void TSetupReportSectionRenderer::continuation(const TSetupReportSection& s) {
  FEngine->NewPage();
  FEngine->MoveDown(2 + 10);
  FEngine->ShowBand(SectionBand(s.Title, s.LayoutKind));
  FEngine->MoveDown(10);
  if (s.LayoutKind == srslDisplay) FEngine->MoveDown(1);
}

void TSetupReportSectionRenderer::showNote(const TSetupReportSection& s, const TSetupReportNoteBlock& note,
                                           bool withHeading) {
  TReportBand band = NoteBand(note.Text);
  if (band.height <= FEngine->FreeSpace()) {
    FEngine->ShowBand(band);
    return;
  }
  // Split between lines: each slice takes what fits, at least one line, so
  // the loop ends whatever the page size.
  std::vector<std::string> lines = std::move(band.boxes.front().lines);
  // The text was already wrapped by NoteBand, so the slices just share out its lines; the emptied
  // band stays as the pattern for frame, colours and gaps.
  const TReportFont font = band.boxes.front().font;
  const double lh = FMeasurer.LineHeight(font);
  std::size_t next = 0;
  bool fresh = false;  // a page was just begun for this note
  while (next < lines.size()) {
    const double room = FEngine->FreeSpace() - 20;
    std::size_t take = room > 0 ? static_cast<std::size_t>(std::floor(room / lh)) : 0;
    // No line fits here, so a new page is begun, but only once: when even a fresh page has no
    // room, the clamp below forces one line through and the loop still moves on.
    if (take == 0 && !fresh) {
      if (withHeading) continuation(s);
      else FEngine->NewPage();
      fresh = true;
      continue;
    }
    take = std::clamp<std::size_t>(take, 1, lines.size() - next);
    TReportBand slice = band;
    slice.boxes.front().lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(next),
                                     lines.begin() + static_cast<std::ptrdiff_t>(next + take));
    slice.height = static_cast<double>(take) * lh + 20;
    slice.boxes.front().height = slice.height;
    FEngine->ShowBand(slice);
    next += take;
    fresh = false;
    if (next < lines.size()) {
      if (withHeading) continuation(s);
      else FEngine->NewPage();
      fresh = true;
    }
  }
}

void TSetupReportSectionRenderer::RenderSection(const TSetupReportSection& ASection) {
  renderSection(ASection, true);
}

// Leaves out the section's title bar: block titles take that look instead, and follow-on pages
// begin without the section heading.
void TSetupReportSectionRenderer::RenderSectionBodyOnCurrentPage(const TSetupReportSection& ASection) {
  renderSection(ASection, false);
}

void TSetupReportSectionRenderer::renderSection(const TSetupReportSection& s, bool withHeading) {
  const double G = SectionBlockSpacing(s.LayoutKind);
  if (withHeading) {
    // A new page only when something stands on the current one: a section
    // never leaves an empty page behind it.
    bool newPage = s.StartsOnNewPage;
    if (!newPage) {
      // The heading must fit together with what follows it, or it would stand alone at the foot of
      // a page. The 20 is the spacing of 10 before and after the bar, and 42 is the least distance
      // kept above a placeholder.
      double e = SectionBand(s.Title, s.LayoutKind).height + 20;
      if (s.State == srssPlaceholder) e += PlaceholderBand(s.PlaceholderText).height + 42;
      else if (!s.Blocks().empty()) e += blockStartEstimate(*s.Blocks().front(), G);
      newPage = FEngine->FreeSpace() < e;
    }
    if (newPage && !FEngine->PageEmpty()) FEngine->NewPage();
    FEngine->MoveDown(10);
    FEngine->ShowBand(SectionBand(s.Title, s.LayoutKind));
    FEngine->MoveDown(10);
    if (s.LayoutKind == srslDisplay) FEngine->MoveDown(1);
  } else if (s.LayoutKind == srslReportInfo) {
    FEngine->MoveDown(10);
  }
  if (s.State == srssPlaceholder) {
    const TReportBand band = PlaceholderBand(s.PlaceholderText);
    // The placeholder sits at 30 % of the content height, or 42 below the cursor if that is
    // further down. With a height of 1000 and the cursor at 150 it moves to 300; from 400 it goes
    // to 442.
    FEngine->SetCurY(std::max(FEngine->CurY() + 42, std::round(PageContentHeight() * 0.3)));
    FEngine->ShowBand(band);
    FEngine->MoveDown(G);
    // A placeholder stands in for the blocks, which are not drawn.
    return;
  }
  auto newPageFor = [&] {
    if (withHeading) continuation(s);
    else FEngine->NewPage();
  };
  for (const auto& bp : s.Blocks()) {
    const TSetupReportBlock& b = *bp;
    const double E = blockStartEstimate(b, G);
    // On an empty page the block starts regardless, since a new page would offer no more room.
    if (FEngine->FreeSpace() < E && !FEngine->PageEmpty()) newPageFor();
    auto showTitle = [&] {
      if (b.Title.empty()) return;
      if (withHeading) {
        FEngine->ShowBand(BlockTitleBand(b.Title));
      } else {
        FEngine->ShowBand(SectionBand(b.Title, s.LayoutKind));
        FEngine->MoveDown(10);
      }
    };
    showTitle();
    if (b.Kind() == srbkNote) {
      showNote(s, static_cast<const TSetupReportNoteBlock&>(b), withHeading);
    } else {
      const auto& t = static_cast<const TSetupReportTableBlock&>(b);
      const auto widths = ColumnWidths(t);
      const bool header = t.ShowHeader && !widths.empty();
      if (header) FEngine->ShowBand(HeaderRowBand(t, widths));
      const int rows = static_cast<int>(t.Rows().size());
      for (int i = 0; i < rows; ++i) {
        const TReportBand band = DataRowBand(t, widths, i);
        // A row taller than a whole page is output where it stands rather
        // than asking for new pages without end.
        if (FEngine->FreeSpace() < band.height + G && !FEngine->PageEmpty()) {
          newPageFor();
          showTitle();
          if (header) FEngine->ShowBand(HeaderRowBand(t, widths));
        }
        FEngine->ShowBand(band);
        // Compact grids with more than four columns get 8 more between rows; after the last row
        // the block spacing follows instead.
        if (t.Style == srtsCompactGrid && t.ColumnCount() > 4 && i + 1 < rows) FEngine->MoveDown(8);
      }
    }
    FEngine->MoveDown(G);
  }
}

}  // namespace zuv
