// The setup report as a PDF file: text measured with the font metrics of
// the PDF writer itself, the display list painted with QPainter on a
// QPdfWriter. Needs a QGuiApplication (fonts), no widgets.
#pragma once
#include <memory>
#include <string>

#include "reports/ucSetupReportRenderer.h"

class QFont;
class QPaintDevice;
class QRawFont;

namespace zuv {

class TQtTextMeasurer : public ITextMeasurer {
 public:
  explicit TQtTextMeasurer(QPaintDevice* device);
  ~TQtTextMeasurer() override;
  double LineHeight(const TReportFont& font) override;
  double TextWidth(std::string_view text, const TReportFont& font) override;
  // The Qt font measured, and its ascent.
  const QFont& Font(const TReportFont& font);
  double Ascent(const TReportFont& font);
  const QRawFont& RawFont(const TReportFont& font);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

class TSetupReportPdfRenderer : public ISetupReportPdfRenderer {
 public:
  void ExportToPdf(const TSetupReportDocument& doc, const std::string& fileName, TSetupReportOutputMode mode) override;
  // The same with a template given (tests, benchmarks); returns the page count.
  int ExportToPdf(const TSetupReportDocument& doc, const TReportTemplate& tmpl, const std::string& fileName,
                   TSetupReportOutputMode mode);
};

// Makes the export service use this renderer.
void InstallSetupReportPdfRenderer();

}  // namespace zuv
