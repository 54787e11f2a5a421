// The two small rules of the report's look: the space after a block, and
// the text colour that reads on a coloured cell.
#pragma once
#include "reports/ucSetupReportModel.h"

namespace zuv {

// Report pixels below each block of a section of this layout.
int SectionBlockSpacing(TSetupReportSectionLayout layout);

// Dark text (#1F2A3D) on light backgrounds, white on dark ones; colours in
// blue-green-red order. No colour counts as white.
TReportColor ContrastTextColor(TReportColor background);

// Blue-green-red value of an RGB triple, and back.
constexpr TReportColor ReportRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TReportColor>(r) | (static_cast<TReportColor>(g) << 8) | (static_cast<TReportColor>(b) << 16);
}
constexpr TReportColor ReportHex(std::uint32_t rgb) {
  return ReportRGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                   static_cast<std::uint8_t>(rgb));
}
constexpr std::uint8_t ReportRed(TReportColor c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t ReportGreen(TReportColor c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t ReportBlue(TReportColor c) { return static_cast<std::uint8_t>(c >> 16); }

// The palette.
inline constexpr TReportColor kRcDarkText = ReportHex(0x1F2A3D);
inline constexpr TReportColor kRcAccent = ReportHex(0x0033CC);
inline constexpr TReportColor kRcMuted = ReportHex(0x5D6B81);
inline constexpr TReportColor kRcGrey = ReportHex(0x727272);
inline constexpr TReportColor kRcLightFill = ReportHex(0xF6F9FF);
inline constexpr TReportColor kRcStrongBorder = ReportHex(0xD2DFF3);
inline constexpr TReportColor kRcLightBorder = ReportHex(0xE0E8F4);
inline constexpr TReportColor kRcStripe = ReportHex(0xFAFCFF);
inline constexpr TReportColor kRcDefaultSwatch = ReportHex(0xF1F5FA);
inline constexpr TReportColor kRcWhite = ReportHex(0xFFFFFF);
inline constexpr TReportColor kRcBlack = ReportHex(0x000000);

}  // namespace zuv
