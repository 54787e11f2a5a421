/*
 * Turns chart settings into what is drawn: a colour for a series index, a number as text by a
 * pattern, and a legend side. The colour and legend look-ups accept any integer, so a stored
 * setting needs no range check before the call. The functions share no changing state and can be
 * called in any order.
 */
#include "datafiles/chart/ubChartStyle.h"

#include <cmath>
#include <cstdio>

namespace zuv::datafiles {

const std::array<TChartPaletteColor, 30> kChartPalette = {{
    {"Blue", 0x0072FF},      {"Red", 0xFF3B30},          {"Green", 0x00B050},    {"Orange", 0xFF9500},
    {"Purple", 0xAF52DE},    {"Turquoise", 0x00BEF0},    {"Magenta", 0xFF0080},  {"Gold", 0xD29B00},
    {"Indigo", 0x5856D6},    {"Brown", 0xAA5F23},        {"Gray", 0x606060},     {"Olive", 0x789600},
    {"Sky Blue", 0x0099FF},  {"Crimson", 0xD6003B},      {"Forest Green", 0x008240}, {"Coral", 0xFF6F61},
    {"Violet", 0x8046E6},    {"Sea Green", 0x00A078},    {"Amber", 0xDCA500},    {"Raspberry", 0xDC008C},
    {"Navy", 0x00488C},      {"Charcoal", 0x323232},     {"Lime", 0x78BE00},     {"Brick", 0xD25032},
    {"Plum", 0x7D3CA5},      {"Cobalt", 0x005FC8},       {"Mint", 0x00B996},     {"Copper", 0xBE6E28},
    {"Slate", 0x646E82},     {"Black", 0x000000},
}};

const TChartPaletteColor& PaletteColor(int index) {
  const int n = static_cast<int>(kChartPalette.size());
  // The remainder of a negative index is negative in C++, so n is added and the remainder taken
  // again: -1 gives (-1 + 30) % 30 = 29, and 30 gives 0.
  return kChartPalette[static_cast<std::size_t>(((index % n) + n) % n)];
}

const std::array<std::string_view, 13> kChartNumberFormats = {
    "0", "0.#", "0.##", "0.###", "0.####", "0.#####", "0.######", "0.0", "0.00", "0.000", "0.0000", "0.00000", "0.000000"};

std::string FormatChartValue(std::string_view pattern, double value, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Digits after the point: the zeros always, the hashes when not trailing.
  int always = 0, optional = 0;
  const std::size_t dot = pattern.find('.');
  if (dot != std::string_view::npos)
    for (char c : pattern.substr(dot + 1)) {
      if (c == '0') ++always;
      else if (c == '#') ++optional;
    }
  const int decimals = always + optional;
  // Half away from zero on the decimal digits, as the pattern's users expect
  // (printf alone rounds the binary value, 0.125 -> "0.12").
  const double scale = std::pow(10.0, decimals);
  // The sign is left off here and put back at the end. With "0.##", 0.125 becomes 12.5, rounds to
  // 13 and prints as 0.13.
  double scaled = std::round(std::fabs(value) * scale);
  if (!std::isfinite(scaled)) scaled = std::fabs(value) * scale;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, scaled / scale);
  std::string text = buf;
  if (decimals > 0) {
    std::size_t keep = text.size();
    const std::size_t point = text.find('.');
    // Trailing zeros may be cut down to this length. With "0.##", "1.50" becomes "1.5", and "2.00"
    // shrinks to "2.", which then loses its point as well.
    const std::size_t minEnd = point + 1 + static_cast<std::size_t>(always);
    while (keep > minEnd && text[keep - 1] == '0') --keep;
    if (keep == point + 1) keep = point;  // no digits left after the point
    text.resize(keep);
    const std::size_t p = text.find('.');
    if (p != std::string::npos) text[p] = decimalSeparator;
  }
  // Tested on the finished text, because rounding decides it: -0.001 with "0.##" gives "0" and
  // must not become "-0".
  const bool zero = text.find_first_not_of("0.,") == std::string::npos ||
                    text.find_first_not_of(std::string("0") + decimalSeparator) == std::string::npos;
  if (value < 0 && !zero) text.insert(text.begin(), '-');
  return text;
}

TChartLegendPosition LegendPositionFromSetting(int value) {
  switch (value) {
    case 1: return TChartLegendPosition::Left;
    case 2: return TChartLegendPosition::Top;
    case 3: return TChartLegendPosition::Bottom;
    default: return TChartLegendPosition::Right;
  }
}

}  // namespace zuv::datafiles
