// A ZUV6x0WxD setup read from the simulator, a Wi-Fi logger and a BLE one,
// exported as PDF and checked from outside with qpdf and pdftotext.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/zuv6x0wxd/uSetupReportBuilderZUV6x0WxD.h"
#include "tests/drivers/serial_e2e.h"
#include "tests/reports/gui/pdf_tools.h"
#include "tests/sim/SimZUV6x0WxD.h"

namespace zuv::test {
namespace {

namespace fs = std::filesystem;

// The text of every page, runs of blanks as one, so a row reads as one line.
std::string FlatText(const fs::path& pdf) {
  std::string flat;
  for (const char ch : Sh("pdftotext -layout " + Q(pdf) + " -").out) {
    const bool blank = ch == ' ' || ch == '\t';
    if (!blank) flat += ch;
    else if (!flat.empty() && flat.back() != ' ') flat += ' ';
  }
  return flat;
}

class PdfReport6x0 : public WithPdfExport<
                         SerialFamilyE2E<TControllerZUV6x0WxD, sim::SimZUV6x0WxD, 643777, RegisterZUV6x0WxD, 30000>> {
 protected:
  void SetUp() override {
    WithPdfExport::SetUp();
    RegisterSetupReportBuilderZUV6x0WxD();
  }

  // Reads the simulated logger's setup, with the module `keType`, and
  // exports its report; the PDF's flat text.
  std::string exportOf(std::uint16_t keType) {
    logger.setModule(keType, 0x0024);
    sim::Sim6Settings s = logger.settings();
    s.channels[0].calEnable = 1;
    s.channels[0].P1S = 0.1f;
    s.channels[0].P1I = 0.25f;
    s.tasks[0].measRateMin = 26;
    s.tasks[0].measRate = 26;
    s.rtcRule = 5;
    s.recOpt = 0x05;
    s.wlanCfg = 0x14;  // by schedule, power saving
    s.wlanWeek = 0x3E;
    s.wlanFrom = 0x0800;
    s.wlanTo = 0x1100;
    s.wlanFrom2 = 0x1200;
    s.wlanTo2 = 0x1A3C;
    s.blePwd = 0x30303030;  // the reserved "0000"
    logger.setSettings(s);
    ok(orderReadInitialInfo);
    ok(orderReadSetup);
    EXPECT_EQ(c->ZUVSetup()->SN, 643777u);
    const fs::path pdf = dir / "report.pdf";
    ExportSetupReportToPdf(c, pdf.string(), sromExport);
    ExpectSoundExport(pdf, dir / "templates" / "setup-report-zuv6x0wxd.json");
    EXPECT_GE(Pages(pdf), 6);  // cover and five sections
    return FlatText(pdf);
  }
};

bool Has(const std::string& text, const std::string& pattern) { return std::regex_search(text, std::regex(pattern)); }

TEST_F(PdfReport6x0, WifiLogger) {
  const std::string text = exportOf(2);
  for (const char* want : {"Model ZUV610W2D", "Serial number 643777", "Daylight-saving time scheme Err",
                           "Wi-Fi settings", "Display settings: Graph 2 Curve", "Wi-Fi data transfer",
                           "Days Monday, Tuesday, Wednesday, Thursday, Friday", "Time window 1 from: 8:00 to: 17:00",
                           "Time window 2 from: 18:00 to: 23:59", "Alarm output", "Calibration"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_TRUE(Has(text, "~39Hz")) << text;
  EXPECT_FALSE(Has(text, " \\? ")) << text;
  EXPECT_EQ(text.find("0.100000001"), std::string::npos);
  EXPECT_TRUE(Has(text, "P2 actual value[^]*\\s0\\.1 0\\.25 ")) << text;
  EXPECT_EQ(text.find("BLE info"), std::string::npos);
}

TEST_F(PdfReport6x0, BleLogger) {
  const std::string text = exportOf(1);
  for (const char* want : {"Model ZUV610WD", "BLE info", "BLE version", "Password protection Off",
                           "Data transfer to the ZUV base station", "BLE condition"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("Wi-Fi data transfer"), std::string::npos);
  EXPECT_EQ(text.find("Wi-Fi settings"), std::string::npos);
}

}  // namespace
}  // namespace zuv::test
