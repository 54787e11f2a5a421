// What the layout hands to a painter: pages of boxes (text with its font,
// colours, frame and gaps, lines already broken) and pictures, in report
// pixels (96 per inch) from the top left corner of the printable area. A
// painter draws it as it stands; it measures nothing and decides nothing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/ucSetupReportModel.h"

namespace zuv {

struct TReportFont {
  std::string family = "Arial";
  double size = 8;  // points
  bool bold = false;
  bool italic = false;
  bool operator==(const TReportFont&) const = default;
};

// Frame lines of a box.
enum : std::uint8_t { rfLeft = 1, rfTop = 2, rfRight = 4, rfBottom = 8, rfAll = 15 };

enum TReportVAlign : std::uint8_t { rvaTop, rvaCenter, rvaBottom };

struct TReportBox {
  double left = 0, top = 0, width = 0, height = 0;
  std::vector<std::string> lines;  // drawn one below the other, no further wrapping
  TReportFont font;
  TReportColor color = 0;  // text
  TReportColor fill = kReportColorNone;
  TReportColor frameColor = 0;
  std::uint8_t frame = 0;
  double frameWidth = 1;
  TSetupReportTextAlign align = srtaLeft;
  TReportVAlign valign = rvaTop;
  double gapX = 0, gapY = 0;
};

struct TReportPicture {
  double left = 0, top = 0, width = 0, height = 0;
  std::string resourceName;  // an SVG picture of the program (ucSetupReportResources)
  TReportColor fill = kReportColorNone;
};

struct TReportPage {
  std::vector<TReportBox> boxes;
  std::vector<TReportPicture> pictures;  // drawn before the boxes
};

struct TReportDisplayList {
  double paperWidthMm = 210, paperHeightMm = 297;
  double marginLeftMm = 12, marginTopMm = 12, marginRightMm = 12, marginBottomMm = 10;
  std::vector<TReportPage> pages;
};

// Text measuring as the output device does it, in report pixels.
class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;
  // Distance from one line's top to the next line's top.
  virtual double LineHeight(const TReportFont& font) = 0;
  // Advance width of a UTF-8 text on one line.
  virtual double TextWidth(std::string_view text, const TReportFont& font) = 0;
};

// A measurer for tests and headless layouts: every code point is
// 0.6 of the font's pixel height wide, a line 1.2 pixel heights high.
class TFixedWidthMeasurer : public ITextMeasurer {
 public:
  double LineHeight(const TReportFont& font) override;
  double TextWidth(std::string_view text, const TReportFont& font) override;
};

}  // namespace zuv
