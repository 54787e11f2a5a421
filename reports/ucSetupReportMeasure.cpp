/*
 * Measures text from the font size and character count alone, so layouts need no output device.
 */
#include <cmath>

#include "reports/ucSetupReportDisplayList.h"

namespace zuv {

namespace {
// 12 points give 16 pixels; LineHeight then rounds 19.2 to 19.
double PixelHeight(const TReportFont& f) { return f.size * 96 / 72; }
}  // namespace

double TFixedWidthMeasurer::LineHeight(const TReportFont& font) { return std::round(PixelHeight(font) * 1.2); }

double TFixedWidthMeasurer::TextWidth(std::string_view text, const TReportFont& font) {
  // UTF-8 continuation bytes (binary 10xxxxxx) are not counted.
  std::size_t codePoints = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++codePoints;
  return static_cast<double>(codePoints) * PixelHeight(font) * 0.6;
}

}  // namespace zuv
