// A ZUV880 setup exported as PDF and checked from outside with qpdf and
// pdftotext: a settings version Dovrane edits, and one it does not.
#include <gtest/gtest.h>

#include <filesystem>

#include "drivers/zuv880/report/uSetupReportBuilderZUV880.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "reports/ucSetupReportExportService.h"
#include "tests/reports/gui/pdf_tools.h"

namespace zuv::test {
namespace {

namespace fs = std::filesystem;

// The whole text of a PDF with every run of blanks and line breaks as one
// blank, so that a wrapped sentence reads as one.
std::string FlatText(const fs::path& pdf) {
  const std::string raw = Sh("pdftotext " + Q(pdf) + " -").out;
  std::string flat;
  for (const char ch : raw) {
    const bool blank = ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t' || ch == '\f';
    if (!blank) flat += ch;
    else if (!flat.empty() && flat.back() != ' ') flat += ' ';
  }
  return flat;
}

class PdfReport880 : public PdfExportTest {
 protected:
  void SetUp() override {
    PdfExportTest::SetUp();
    RegisterSetupReportBuilderZUV880();
    c = CreateObject<TControllerZUV880>(true);
    TZUV880& m = *c->ZUVSetup();
    m.SN = 880123;
    m.FSettingsVersion = 1;
    m.FFirmwareVersion = "1.4.2-12-gabc";
    m.FStorageSize = 8388608;
    m.FSettingsDeviceName = "Kühlraum 2";
    m.FRecordStoreMode = rsmRing;
    m.FVamoSensors.Add({42, "h", "Temp", 0, "30s"});
    m.FVamoPortRules.Set(1, "10s");
    m.FSettingsJson = R"({"vamo_sensor":[{"serial":42,"sample_period":"30s"}]})";
  }
  std::unique_ptr<TControllerZUV880> c;
};

TEST_F(PdfReport880, SettingsOfVersionOne) {
  const fs::path pdf = dir / "report.pdf";
  ExportSetupReportToPdf(c.get(), pdf.string(), sromExport);
  ExpectSoundExport(pdf, dir / "templates" / "setup-report-zuv880.json");
  EXPECT_GE(Pages(pdf), 3);  // cover, information, configuration and recording

  const std::string text = FlatText(pdf);
  for (const char* want : {"Serial number 880123", "Firmware 1.4.2 ", "Total memory 8 MB", "Logger name Kühlraum 2",
                           "Vamo ports", "Temp (42) 30 s", "10 s", "Vamo sensors", "Serial number: 42",
                           "Overwrite old data when memory is full"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("settings version"), std::string::npos);
}

TEST_F(PdfReport880, SettingsOfAnotherVersionShowTheNoticeInPlaceOfTheSetup) {
  c->ZUVSetup()->FSettingsVersion = 2;
  const fs::path pdf = dir / "report.pdf";
  ExportSetupReportToPdf(c.get(), pdf.string(), sromExport);
  EXPECT_EQ(Sh("qpdf --check " + Q(pdf)).status, 0);
  const std::string text = FlatText(pdf);
  EXPECT_NE(text.find("This data logger uses settings version 2. Dovrane can only edit settings version 1, so the "
                      "configuration wizards are disabled."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Device information"), std::string::npos);
  EXPECT_EQ(text.find("Vamo ports"), std::string::npos);
  EXPECT_EQ(text.find("Kühlraum"), std::string::npos);
}

}  // namespace
}  // namespace zuv::test
