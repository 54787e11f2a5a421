// From a filled document and its template to the pages of the report: the
// page frame (header and footer bands with the named boxes), the cover in
// the saved form, the report-information section, then every other
// section. The page numbers are filled in once the page count is known.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "reports/ucSetupReportDisplayList.h"
#include "reports/ucSetupReportModel.h"
#include "reports/ucSetupReportTemplate.h"

namespace zuv {

// The folder of the template files (with a trailing '/'); the
// application-data folder unless a test points it elsewhere.
extern std::function<std::string()> SetupReportTemplateFolderProc;

// The translated "Serial number 1234" line; empty without a serial number.
std::string SerialNumberText(const TSetupReportDocument& doc);

TReportDisplayList LayoutSetupReport(const TSetupReportDocument& doc, const TReportTemplate& tmpl,
                                     TSetupReportOutputMode mode, ITextMeasurer& measurer);

// The template the document names, read (or first written) in the
// template folder.
TReportTemplate LoadDocumentTemplate(const TSetupReportDocument& doc);

// Turns a document into a PDF file; the Qt layer provides the one in use.
class ISetupReportPdfRenderer {
 public:
  virtual ~ISetupReportPdfRenderer() = default;
  // Writes the file `fileName`; raises std::runtime_error on failure.
  virtual void ExportToPdf(const TSetupReportDocument& doc, const std::string& fileName,
                           TSetupReportOutputMode mode) = 0;
};
extern std::function<std::unique_ptr<ISetupReportPdfRenderer>()> SetupReportRendererFactory;

}  // namespace zuv
