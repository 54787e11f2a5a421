// The page engine that stands in for a report engine's manual build (bands
// output one below the other, free space, new page), and the text and
// measuring rules that the cover and section renderers share.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "reports/ucSetupReportDisplayList.h"
#include "reports/ucSetupReportModel.h"

namespace zuv {

// A band as it is output: its boxes and pictures relative to the band's
// top, and its height.
struct TReportBand {
  double height = 0;
  std::vector<TReportBox> boxes;
  std::vector<TReportPicture> pictures;
};

class TReportPageEngine {
 public:
  TReportPageEngine(double pageHeight, double headerHeight, double footerHeight, bool headerOnFirstPage);

  double CurY() const { return FCurY; }
  void MoveDown(double dy) { FCurY += dy; }
  void SetCurY(double y) { FCurY = y; }
  // Space left above the page footer.
  double FreeSpace() const { return FPageHeight - FFooterHeight - FCurY; }
  // Space of a page's body below its header.
  double BodyHeight() const { return FPageHeight - FFooterHeight - FHeaderHeight; }
  void NewPage();
  // Nothing output on the current page since it began.
  bool PageEmpty() const { return FPageEmpty; }
  void ShowBand(const TReportBand& band);
  bool HeaderOnPage(std::size_t page) const { return page > 0 || FHeaderOnFirstPage; }

  std::vector<TReportPage>& Pages() { return FPages; }

 private:
  double bodyTop(std::size_t page) const { return HeaderOnPage(page) ? FHeaderHeight : 0; }
  double FPageHeight, FHeaderHeight, FFooterHeight;
  bool FHeaderOnFirstPage;
  double FCurY = 0;
  bool FPageEmpty = true;
  std::vector<TReportPage> FPages;
};

class TSetupReportBandRendererBase {
 public:
  explicit TSetupReportBandRendererBase(ITextMeasurer& AMeasurer) : FMeasurer(AMeasurer) {}
  virtual ~TSetupReportBandRendererBase() = default;
  void Attach(TReportPageEngine* AEngine, const TSetupReportDocument* ADocument, double APageContentWidth,
              double APageContentHeight);

  double PageContentWidth() const { return FPageContentWidth > 0 ? FPageContentWidth : 720; }
  double ContentWidth() const { return PageContentWidth() - 40; }
  double PageContentHeight() const { return FPageContentHeight > 0 ? FPageContentHeight : 1040; }

  static double FontPixelHeight(double points);
  // Height of the text broken into lines of at most `width` (at least 16).
  double MeasureTextHeight(std::string_view text, double width, const TReportFont& font);
  double MeasureTextBoxHeight(std::string_view text, double width, const TReportFont& font, double gap) {
    return MeasureTextHeight(text, width, font) + 2 * gap;
  }
  // The height of one line ("Hg" measured 400 wide).
  double LineHeight(const TReportFont& font) { return FMeasurer.LineHeight(font); }
  // Lines of the text: broken at line feeds, and with wrap also between
  // words (a word wider than the width between its characters).
  std::vector<std::string> BreakLines(std::string_view text, double width, const TReportFont& font, bool wrap);
  // The text as it is printed: U+00FF (erased logger memory) removed.
  static std::string ReportText(std::string_view text);
  // Sets the box's text broken at `width`. Without wrap the lines are then
  // fitted to `width` (FitLines).
  void SetBoxText(TReportBox& box, std::string_view text, double width, bool wrap);
  // A line that does not wrap must not run past its box: when one is wider
  // than `width` the box's font shrinks until the lines fit, to no less
  // than seven tenths of its size, and a line still too wide is then cut
  // and ends with an ellipsis. A top-aligned box keeps its text's middle
  // where the full-size line had it.
  void FitLines(TReportBox& box, double width);

 protected:
  ITextMeasurer& FMeasurer;
  TReportPageEngine* FEngine = nullptr;
  const TSetupReportDocument* FDocument = nullptr;
  double FPageContentWidth = 0, FPageContentHeight = 0;
};

}  // namespace zuv
