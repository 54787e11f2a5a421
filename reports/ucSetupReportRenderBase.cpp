/*
 * Stacks bands on pages and makes text fit given widths. The engine keeps a vertical position that
 * ShowBand advances; it never starts a page by itself, so a caller compares a band's height with
 * FreeSpace and calls NewPage first. SetBoxText takes a text through ReportText and BreakLines
 * and, without wrapping, on to FitLines. It measures with the box's font, which therefore has to
 * be set before.
 */
#include "reports/ucSetupReportRenderBase.h"

#include <algorithm>
#include <cmath>

namespace zuv {

TReportPageEngine::TReportPageEngine(double pageHeight, double headerHeight, double footerHeight,
                                     bool headerOnFirstPage)
    : FPageHeight(pageHeight),
      FHeaderHeight(headerHeight),
      FFooterHeight(footerHeight),
      FHeaderOnFirstPage(headerOnFirstPage) {
  // The first page exists from the start, so ShowBand always has a last page to write to.
  FPages.emplace_back();
  // With a header of 30 that is not on the first page, output starts at 0 here and at 30 on later
  // pages.
  FCurY = bodyTop(0);
}

void TReportPageEngine::NewPage() {
  FPages.emplace_back();
  FCurY = bodyTop(FPages.size() - 1);
  FPageEmpty = true;
}

void TReportPageEngine::ShowBand(const TReportBand& band) {
  TReportPage& p = FPages.back();
  // Pictures and boxes are shifted as copies, so the same band can be output again elsewhere.
  for (TReportPicture pic : band.pictures) {
    pic.top += FCurY;
    p.pictures.push_back(std::move(pic));
  }
  for (const TReportBox& b : band.boxes) {
    p.boxes.push_back(b);
    p.boxes.back().top += FCurY;
  }
  FCurY += band.height;
  FPageEmpty = false;
}

void TSetupReportBandRendererBase::Attach(TReportPageEngine* AEngine, const TSetupReportDocument* ADocument,
                                          double APageContentWidth, double APageContentHeight) {
  FEngine = AEngine;
  FDocument = ADocument;
  FPageContentWidth = APageContentWidth;
  FPageContentHeight = APageContentHeight;
}

// Drops the fraction: 8 points are 10.67 pixels and give 10. A negative size gives the same height
// as a positive one.
double TSetupReportBandRendererBase::FontPixelHeight(double points) { return std::abs(std::trunc(points * 96 / 72)); }

namespace {

// Length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
std::size_t Utf8Length(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  // Bytes from 0xF8 up also reach this test and count as single bytes.
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

}  // namespace

// Fills each line with as many words as fit. At 10 pixels a character and a width of 60, "abc de
// fgh" gives "abc de" (30 + 10 + 20) and "fgh". An empty text gives one empty line.
std::vector<std::string> TSetupReportBandRendererBase::BreakLines(std::string_view text, double width,
                                                                  const TReportFont& font, bool wrap) {
  std::vector<std::string> out;
  const double w = std::max(width, 16.0);
  const double space = wrap ? FMeasurer.TextWidth(" ", font) : 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    std::string para(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    para.erase(std::remove(para.begin(), para.end(), '\r'), para.end());
    if (!wrap) {
      out.push_back(std::move(para));
    } else {
      std::string line;
      double lineW = 0;
      bool hasLine = false;
      std::size_t p = 0;
      // The comparison includes the end so that an empty paragraph still yields a line and a
      // trailing space is kept as an empty last word.
      while (p <= para.size()) {
        std::size_t e = para.find(' ', p);
        if (e == std::string::npos) e = para.size();
        std::string word = para.substr(p, e - p);
        p = e + 1;
        double ww = FMeasurer.TextWidth(word, font);
        if (hasLine && lineW + space + ww <= w) {
          line += ' ';
          line += word;
          lineW += space + ww;
          continue;
        }
        if (hasLine) out.push_back(std::move(line));
        hasLine = true;
        // A word wider than a line is broken between its characters.
        while (ww > w && word.size() > 1) {
          std::size_t cut = 0;
          double cw = 0;
          while (cut < word.size()) {
            // Limited to the bytes left, since a sequence may be cut off at the end of the word.
            const std::size_t n = std::min(Utf8Length(static_cast<unsigned char>(word[cut])), word.size() - cut);
            const double chw = FMeasurer.TextWidth(std::string_view(word).substr(cut, n), font);
            // The first character is taken even if it is wider than the line; otherwise the word
            // would never get shorter.
            if (cut > 0 && cw + chw > w) break;
            cw += chw;
            cut += n;
          }
          // The single characters may add up to less than the word measured as a whole; it then
          // stays on one line and the loop ends.
          if (cut >= word.size()) break;
          out.push_back(word.substr(0, cut));
          word.erase(0, cut);
          ww = FMeasurer.TextWidth(word, font);
        }
        // The rest of a broken word opens the current line, so the next word can still join it.
        line = std::move(word);
        lineW = ww;
      }
      out.push_back(std::move(line));
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

double TSetupReportBandRendererBase::MeasureTextHeight(std::string_view text, double width, const TReportFont& font) {
  // An empty text still takes up room: 12 pixels at 8 points.
  if (text.empty()) return FontPixelHeight(font.size) + 2;
  return static_cast<double>(BreakLines(text, width, font, true).size()) * FMeasurer.LineHeight(font);
}

std::string TSetupReportBandRendererBase::ReportText(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // U+00FF is the byte pair C3 BF in UTF-8; other characters that begin with C3 are kept.
    if (static_cast<unsigned char>(text[i]) == 0xC3 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0xBF) {
      ++i;
      continue;
    }
    s += text[i];
  }
  return s;
}

void TSetupReportBandRendererBase::SetBoxText(TReportBox& box, std::string_view text, double width, bool wrap) {
  const std::string t = ReportText(text);
  // BreakLines would return one empty line for an empty text; the box gets none.
  box.lines = t.empty() ? std::vector<std::string>{} : BreakLines(t, width, box.font, wrap);
  if (!wrap) FitLines(box, width);
}

void TSetupReportBandRendererBase::FitLines(TReportBox& box, double width) {
  const double room = std::max(width, 0.0);
  auto widest = [&](const TReportFont& f) {
    double w = 0;
    for (const auto& l : box.lines) w = std::max(w, FMeasurer.TextWidth(l, f));
    return w;
  };
  const double full = widest(box.font);
  if (full <= room) return;

  // Widths grow about in step with the size: start at the size that
  // should just fit, and step down while the measurer disagrees.
  const TReportFont nominal = box.font;
  // Sizes move in quarter points, rounded down: 8 points give a floor of 5.5.
  const double floorSize = std::floor(nominal.size * 0.7 * 4) / 4;
  TReportFont f = nominal;
  f.size = std::max(std::floor(nominal.size * room / full * 4) / 4, floorSize);
  while (f.size > floorSize && widest(f) > room) f.size = std::max(f.size - 0.25, floorSize);
  box.font = f;
  // Half of the height lost goes above the text: one line shrinking from 13 to 11 pixels moves
  // down by 1.
  if (box.valign == rvaTop)
    box.gapY += (FMeasurer.LineHeight(nominal) - FMeasurer.LineHeight(f)) * static_cast<double>(box.lines.size()) / 2;

  static constexpr std::string_view kEllipsis = "\u2026";
  for (auto& line : box.lines) {
    if (FMeasurer.TextWidth(line, f) <= room) continue;
    // Whole characters off the end until the rest and the ellipsis fit.
    bool fitted = false;
    std::size_t cut = line.size();
    while (cut > 0 && !fitted) {
      // Steps back to a lead byte, so no UTF-8 sequence is split. At 0 the ellipsis is tried
      // alone.
      --cut;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      std::string shortened = line.substr(0, cut);
      while (!shortened.empty() && shortened.back() == ' ') shortened.pop_back();
      shortened += kEllipsis;
      if (FMeasurer.TextWidth(shortened, f) <= room) {
        line = std::move(shortened);
        fitted = true;
      }
    }
    if (!fitted) line.clear();  // not even the ellipsis fits
  }
}

}  // namespace zuv
