/*
 * Picks the gap below report blocks and a readable text colour.
 */
#include "reports/ucSetupReportTheme.h"

namespace zuv {

int SectionBlockSpacing(TSetupReportSectionLayout layout) {
  switch (layout) {
    case srslReportInfo: return 18;
    case srslDisplay: return 10;
    default: return 16;
  }
}

TReportColor ContrastTextColor(TReportColor background) {
  if (background == kReportColorNone) background = kRcWhite;
  // The weights sum to 1000, so grey 149 gets white text, 150 dark.
  const int y = (299 * ReportRed(background) + 587 * ReportGreen(background) + 114 * ReportBlue(background)) / 1000;
  return y > 149 ? kRcDarkText : kRcWhite;
}

}  // namespace zuv
