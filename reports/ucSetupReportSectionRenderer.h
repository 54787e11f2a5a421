// Lays sections out on the pages: headings, block titles, notes and
// tables, with the page decisions (a section that starts on a new page, a
// block or row that does not fit, continued pages that repeat the section
// heading, block title and header row).
#pragma once
#include <string>
#include <vector>

#include "reports/ucSetupReportRenderBase.h"

namespace zuv {

class TSetupReportSectionRenderer : public TSetupReportBandRendererBase {
 public:
  using TSetupReportBandRendererBase::TSetupReportBandRendererBase;

  static constexpr int kMaxColumns = 10;

  void RenderSection(const TSetupReportSection& ASection);
  void RenderSectionBodyOnCurrentPage(const TSetupReportSection& ASection);

  // Widths of the shown columns (at most ten; none for a table without columns).
  std::vector<double> ColumnWidths(const TSetupReportTableBlock& table) const;
  TReportBand SectionBand(const std::string& title, TSetupReportSectionLayout layout);
  TReportBand BlockTitleBand(const std::string& title);
  TReportBand NoteBand(const std::string& text);
  TReportBand PlaceholderBand(const std::string& text);
  TReportBand HeaderRowBand(const TSetupReportTableBlock& table, const std::vector<double>& widths);
  TReportBand DataRowBand(const TSetupReportTableBlock& table, const std::vector<double>& widths, int rowIndex);

 private:
  void renderSection(const TSetupReportSection& s, bool withHeading);
  void continuation(const TSetupReportSection& s);
  double blockStartEstimate(const TSetupReportBlock& b, double gap);
  void showNote(const TSetupReportSection& s, const TSetupReportNoteBlock& note, bool withHeading);
  TReportBand rowBand(const TSetupReportTableBlock& table, const std::vector<double>& widths, int rowIndex);
};

}  // namespace zuv
