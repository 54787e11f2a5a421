// The ZUV880's setup report where the Setup view shows it: the preview's
// pages and Print to PDF, through the hooks Dovrane's start-up installs.
#include <QPdfDocument>

#include "drivers/zuv880/uControllerZUV880.h"
#include "tests/reports/gui/pdf_tools.h"
#include "tests/shell/gui/pdf_text.h"
#include "tests/shell/gui/setup_support.h"

namespace zuv::gui::test {
namespace {

TEST_F(SetupView, TheZUV880ReportInThePreviewAndInPrintToPdf) {
  auto c = CreateObject<TControllerZUV880>(true);
  TZUV880& m = *c->ZUVSetup();
  m.SN = 880123;
  m.FSettingsVersion = 1;
  m.FSettingsDeviceName = "Hall 7";
  m.FVamoSensors.Add({42, "h", "Temp", 0, "30s"});
  m.FVamoPortRules.Set(0, "30s");

  TFramePDFPreview preview(c.get());
  preview.updateView(viewACTIVATE);
  ASSERT_FALSE(preview.PreviewFileName().isEmpty()) << preview.PreviewState()->text().toStdString();
  QString text = AllText(*preview.Document());
  for (const char* want : {"Device information", "Hall 7", "Vamo ports", "Temp (42)", "30 s"})
    EXPECT_TRUE(text.contains(want)) << want << "\n" << text.toStdString();

  // Settings the wizards do not edit: the notice in place of the setup.
  m.FSettingsVersion = 2;
  preview.updateView(viewUPDATE);
  ASSERT_FALSE(preview.PreviewFileName().isEmpty());
  text = AllText(*preview.Document());
  EXPECT_TRUE(text.contains("This data logger uses settings version 2.")) << text.toStdString();
  EXPECT_FALSE(text.contains("Vamo ports"));

  const auto savedDialog = SaveFileDialogProc;
  SaveFileDialogProc = [this](const TSaveFileRequest&, std::string& name) {
    name = dir + "/Documents/zuv880";
    return true;
  };
  ASSERT_TRUE(SaveSetupReportProc);
  ScriptedAnswerer answerer;
  QString shown;
  answerer.add(BoxStep(&shown, "OK"));
  SaveSetupReportProc(*c);
  SaveFileDialogProc = savedDialog;
  EXPECT_TRUE(answerer.done());
  EXPECT_TRUE(shown.endsWith("/Documents/zuv880.pdf")) << shown.toStdString();
  const auto check = zuv::test::Sh("qpdf --check " + zuv::test::Q(dir + "/Documents/zuv880.pdf"));
  EXPECT_EQ(check.status, 0) << check.out;
}

}  // namespace
}  // namespace zuv::gui::test
