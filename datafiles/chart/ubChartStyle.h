// The chart's looks that the viewer's settings name: the 30-colour palette,
// the value formats of the cursor panel and the legend positions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuv::datafiles {

struct TChartPaletteColor {
  std::string_view Name;  // English name; the picker shows it
  std::uint32_t Rgb;      // 0xRRGGBB
};

extern const std::array<TChartPaletteColor, 30> kChartPalette;
// The colour of the series in grid row `index`: colours repeat from the
// 31st row on.
const TChartPaletteColor& PaletteColor(int index);

// The formats the settings grid offers, in its order; "0.##" at creation.
extern const std::array<std::string_view, 13> kChartNumberFormats;
constexpr std::string_view kChartDefaultNumberFormat = "0.##";

// A value in a decimal pattern: "0" a digit always shown, "#" a digit shown
// only when it is not a trailing zero, "." the decimal separator. Rounds
// half away from zero; a value that rounds to zero has no sign.
std::string FormatChartValue(std::string_view pattern, double value, char decimalSeparator = '.');

// Where the settings grid docks (the stored `legend_position`).
enum class TChartLegendPosition : int { Right = 0, Left = 1, Top = 2, Bottom = 3 };
// 1 Left, 2 Top, 3 Bottom, anything else Right.
TChartLegendPosition LegendPositionFromSetting(int value);

}  // namespace zuv::datafiles
