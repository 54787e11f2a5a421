// Report template files: any bytes give a template or EReportTemplate, and
// an accepted template lays a small report out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reports/ucSetupReportRenderer.h"
#include "reports/ucSetupReportTemplate.h"

// Parses the input as a template and, if it is accepted, lays out one fixed document with it. A
// refused template ends the run before any layout.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zuv::TReportTemplate t;
  try {
    t = zuv::ParseReportTemplate(text, "fuzz.json");
  } catch (const zuv::EReportTemplate&) {
    return 0;
  }
  // Static, so the lambda runs only for the first accepted template and later inputs reuse the
  // same document.
  static zuv::TSetupReportDocument doc = [] {
    zuv::TSetupReportDocument d;
    d.ReportTitle = "Report";
    d.SerialNumber = "1";
    d.FooterText = "Generated on: now";
    auto& s = d.AddSection("Section");
    auto& tb = s.AddTable("Table", zuv::srtsGrid, {"A", "B"});
    for (int i = 0; i < 30; ++i) tb.AddRow({"row", "value {page}"});
    s.AddNote("A note\nwith two lines", "Note");
    return d;
  }();
  zuv::TFixedWidthMeasurer m;
  const auto list = zuv::LayoutSetupReport(doc, t, zuv::sromExport, m);
  // The document always has a section, a table and a note, so a layout without pages means
  // failure.
  if (list.pages.empty()) __builtin_trap();
  return 0;
}
