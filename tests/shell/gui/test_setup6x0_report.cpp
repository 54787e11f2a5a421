// The ZUV6x0WxD's setup report where its Setup view shows it: the preview
// of the simulated logger's setup, refreshed when the setup changes, and
// the view's Print to PDF.
#include <QPdfDocument>

#include "reports/zuv6x0wxd/uSetupReportBuilderZUV6x0WxD.h"
#include "tests/reports/gui/pdf_tools.h"
#include "tests/shell/gui/pdf_text.h"
#include "tests/shell/gui/setup_support.h"

namespace zuv::gui::test {
namespace {

// As Dovrane starts: the family with its report builder.
class Report6x0 : public SetupView6x0 {
 protected:
  void RegisterFamily() override {
    SetupView6x0::RegisterFamily();
    RegisterSetupReportBuilderZUV6x0WxD();
  }
  bool HasReport() const override { return true; }
};

TEST_F(Report6x0, ThePreviewFollowsTheSetupAndPrintToPdfSavesIt) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  TViewSetup* setup = Open(*c);
  ASSERT_NE(setup, nullptr);
  TFramePDFPreview* preview = setup->PDFPreview();
  ASSERT_NE(preview->Document(), nullptr);
  QString text = AllText(*preview->Document());
  for (const char* want : {"Device information", "ZUV610W2D", "Serial number 777", "Display settings: Graph 1 Curve",
                           "Wi-Fi data transfer", "Calibration"})
    EXPECT_TRUE(text.contains(want)) << want << "\n" << text.toStdString();

  // A changed setup, as a wizard's Finish leaves it, shows in the preview.
  auto& m = dynamic_cast<TZUV6x0WxD&>(*c->ZUVSetup());
  m.ZUVNAME = "Cold room 3";
  m.WLAN_CFG = 0x04;
  m.WLAN_TIME_CFG = 0x3E;
  m.WLAN_TIME_FROM = 0x0800;
  m.WLAN_TIME_TO = 0x1100;
  m.ConfigSections().RecordSection().isChanged = true;
  const QString before = preview->PreviewFileName();
  setup->updateView(viewUPDATE);
  ASSERT_TRUE(WaitFor([&] { return preview->Loaded() && preview->PreviewFileName() != before; }, 20000));
  text = AllText(*preview->Document());
  for (const char* want : {"Cold room 3", "from: 8:00 to: 17:00", "Monday, Tuesday, Wednesday, Thursday, Friday",
                           "Modified (not yet written to the data logger)"})
    EXPECT_TRUE(text.contains(want)) << want << "\n" << text.toStdString();

  const std::string file = dir + "/Documents/setup6x0";
  SaveFileDialogProc = [file](const TSaveFileRequest&, std::string& name) {
    name = file;
    return true;
  };
  ScriptedAnswerer answerer;
  QString shown;
  answerer.add(BoxStep(&shown, "OK"));
  setup->btnPrintInfo->trigger();
  EXPECT_TRUE(WaitFor([&] { return answerer.done(); }, 20000));
  EXPECT_TRUE(shown.endsWith("/Documents/setup6x0.pdf")) << shown.toStdString();
  const auto check = zuv::test::Sh("qpdf --check " + zuv::test::Q(file + ".pdf"));
  EXPECT_EQ(check.status, 0) << check.out;
  const std::string saved = zuv::test::Sh("pdftotext " + zuv::test::Q(file + ".pdf") + " -").out;
  EXPECT_NE(saved.find("Data Logger Configuration"), std::string::npos) << saved;  // the cover
  EXPECT_NE(saved.find("Cold room 3"), std::string::npos);
}

}  // namespace
}  // namespace zuv::gui::test
