// Report templates: the page, the page header and footer bands and their
// boxes, kept as JSON files of our own format in the application-data
// folder under the stem of the template name the builders give
// ("setup-report-zuv610c.fr3" is kept in "setup-report-zuv610c.json").
//
// A template is data only. No box text is evaluated; "{page}" and
// "{pages}" become the page number and count only in boxes whose "fields"
// is true, any other text prints as it stands.
//
//   { "name": "ZUV Setup Report",
//     "page": { "width_mm": 210, "height_mm": 297,
//               "margins_mm": { "left": 12, "top": 12, "right": 12, "bottom": 12 } },
//     "header": { "height": 36, "first_page": false, "boxes": [ BOX, ... ] },
//     "footer": { "height": 26, "boxes": [ BOX, ... ] } }
//   BOX = { "name": "FooterPageMemo", "left": 540, "top": 5, "width": 120, "height": 16,
//           "text": "{page} / {pages}", "fields": true,
//           "font": { "family": "Arial", "size": 9, "bold": false, "italic": false },
//           "color": "#727272", "fill": "#FFFFFF" or null,
//           "frame": { "lines": "all" | "none" | ["left", "top", "right", "bottom"],
//                      "color": "#D2DFF3", "width": 1 },
//           "align": "left" | "center" | "right", "valign": "top" | "center" | "bottom",
//           "wrap": true, "gap_x": 2, "gap_y": 1, "visible": true }
// Positions are report pixels (96 per inch). Unknown keys are ignored.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "reports/ucSetupReportDisplayList.h"
#include "reports/ucSetupReportTheme.h"

namespace zuv {

inline constexpr const char* kTemplateZUV6x0WxD = "setup-report-zuv6x0wxd.fr3";
inline constexpr const char* kTemplateZUV610c = "setup-report-zuv610c.fr3";
inline constexpr const char* kTemplateZUV880 = "setup-report-zuv880.fr3";
// Larger template files are refused unread.
inline constexpr std::size_t kMaxTemplateFileSize = 256 * 1024;

struct TReportTemplateBox {
  std::string name;
  double left = 0, top = 0, width = 0, height = 0;
  std::string text;
  bool fields = false;
  TReportFont font{"Arial", 9, false, false};
  TReportColor color = kRcGrey;
  TReportColor fill = kReportColorNone;
  TReportColor frameColor = kRcBlack;
  std::uint8_t frame = 0;
  double frameWidth = 1;
  TSetupReportTextAlign align = srtaLeft;
  TReportVAlign valign = rvaTop;
  bool wrap = true;
  double gapX = 2, gapY = 1;
  bool visible = true;
};

struct TReportTemplateBand {
  double height = 0;
  bool firstPage = true;  // printed on the first page too
  std::vector<TReportTemplateBox> boxes;
  TReportTemplateBox* find(const std::string& name);
};

struct TReportTemplate {
  std::string name = "ZUV Setup Report";
  double paperWidthMm = 210, paperHeightMm = 297;
  double marginLeftMm = 12, marginTopMm = 12, marginRightMm = 12, marginBottomMm = 12;
  TReportTemplateBand header, footer;
};

// A template file that cannot be used; the message names the file and key.
class EReportTemplate : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The content a missing template file is created with.
TReportTemplate DefaultReportTemplate();
std::string ReportTemplateToJson(const TReportTemplate& t);
// `fileName` (without folder) names the file in error messages.
TReportTemplate ParseReportTemplate(std::string_view text, const std::string& fileName);

// One of the three known names as given (case ignored in the comparison);
// an unknown name holding "610" gives the ZUV610C name, any other the
// ZUV6x0WxD name.
std::string ResolveTemplateName(const std::string& name);
// "setup-report-zuv610c.json" for "setup-report-zuv610c.fr3".
std::string TemplateFileName(const std::string& templateName);
// Reads the template of that name from `folder` (with a trailing '/'),
// writing the default one there first when the file is missing.
TReportTemplate LoadReportTemplate(const std::string& templateName, const std::string& folder);

// Writes `content` to a temporary file beside `path` and renames it over
// `path`; on failure nothing of it stays and std::runtime_error tells why.
void WriteFileReplacing(const std::string& path, std::string_view content);

}  // namespace zuv
