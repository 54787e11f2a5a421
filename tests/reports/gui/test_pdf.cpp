// A ZUV610C setup read from the simulator, exported as PDF and checked from
// outside with qpdf, pdfinfo, pdftotext, pdffonts and pdftoppm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "drivers/zuv610c/uControllerZUV610c.h"
#include "reports/gui/ucSetupReportPdf.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/ucSetupReportRenderer.h"
#include "reports/zuv610c/uSetupReportBuilderZUV610c.h"
#include "tests/drivers/serial_e2e.h"
#include "tests/reports/gui/pdf_tools.h"
#include "tests/sim/SimZUV610C.h"

namespace zuv::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

struct Pixmap {
  int w = 0, h = 0;
  std::string rgb;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
};

// One page at `dpi` as a binary PPM.
Pixmap Render(const fs::path& pdf, int page, int dpi, const fs::path& dir) {
  const fs::path stem = dir / ("page" + std::to_string(page));
  Sh("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
     " -singlefile " + Q(pdf) + " " + Q(stem));
  const std::string s = Slurp(stem.string() + ".ppm");
  Pixmap m;
  std::istringstream in(s);
  std::string magic;
  int maxv = 0;
  in >> magic >> m.w >> m.h >> maxv;
  in.get();
  if (magic != "P6") return {};
  m.rgb = s.substr(static_cast<std::size_t>(in.tellg()));
  return m;
}

bool Near(std::array<int, 3> got, int rgb, int tol = 24) {
  const int want[3] = {(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255};
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[static_cast<std::size_t>(i)] - want[i]) > tol) return false;
  return true;
}

// "k / N" as the page box prints it. A run of one-character words such as
// "1 / 5" reads to pdftotext like letter-spaced text, so it may give "1/5".
bool HasPageNumber(const std::string& text, int k, int n) {
  const std::regex re("(^|\\s)" + std::to_string(k) + " ?/ ?" + std::to_string(n) + "(\\s|$)");
  return std::regex_search(text, re);
}

class PdfReport
    : public WithPdfExport<SerialFamilyE2E<TControllerZUV610c, sim::SimZUV610C, 610777, RegisterZUV610c, 30000>> {
 protected:
  void SetUp() override {
    WithPdfExport::SetUp();
    RegisterSetupReportBuilderZUV610c();
  }

  // Reads the setup of the simulated logger into the controller.
  void readSetup() {
    sim::Sim610Settings s = logger.settings();
    ASSERT_FALSE(s.channels.empty());
    s.channels[0].calEnable = 1;
    s.channels[0].P1S = 0.1f;
    s.channels[0].P1I = 0.25f;
    s.channels[0].P2S = 100.0f;
    s.channels[0].P2I = 99.5f;
    logger.setSettings(s);
    ok(orderReadInitialInfo);
    ok(orderReadSetup);
    ASSERT_EQ(c->ZUVSetup()->SN, 610777u);
    ASSERT_FLOAT_EQ(c->ZUVSetup()->Channel(0)->Cal.P1S, 0.1f);
  }
};

TEST_F(PdfReport, SavedReportOfASimulatedLogger) {
  readSetup();
  const fs::path pdf = dir / "out" / "report.pdf";
  ExportSetupReportToPdf(c, "  " + pdf.string() + " ", sromExport);
  ASSERT_TRUE(fs::exists(pdf));
  ExpectSoundExport(pdf, dir / "templates" / "setup-report-zuv610c.json");
  const int n = Pages(pdf);
  ASSERT_GE(n, 4);  // cover, information, device configuration, recording, calibration

  const std::string cover = PageText(pdf, 1);
  EXPECT_NE(cover.find("Data Logger Configuration"), std::string::npos) << cover;
  EXPECT_NE(cover.find("Serial number 610777"), std::string::npos) << cover;
  EXPECT_NE(cover.find("ZUV610"), std::string::npos);
  const std::string today = FormatDateTimeKind(4, CurrentDateTime());
  std::string all;
  for (int k = 1; k <= n; ++k) {
    const std::string t = PageText(pdf, k);
    EXPECT_TRUE(HasPageNumber(t, k, n)) << "page " << k << "\n" << t;
    EXPECT_NE(t.find("Generated on: " + today), std::string::npos) << "page " << k;
    all += t;
  }
  EXPECT_NE(all.find("Device information"), std::string::npos);
  EXPECT_NE(all.find("Clock difference to PC"), std::string::npos);
  EXPECT_NE(all.find("Measurement parameters to be recorded"), std::string::npos);
  // The simulator's tasks run at 1 s and 2 s, counted in 1/512 s.
  EXPECT_TRUE(std::regex_search(all, std::regex("Temp +1s\\s"))) << all;
  EXPECT_TRUE(std::regex_search(all, std::regex("Humid +2s\\s")));
  // The calibration row of channel 1 with its setpoint stored as the single 0.1.
  const auto calAt = all.find("P2 actual value");
  ASSERT_NE(calAt, std::string::npos);
  EXPECT_NE(all.find(" 0.1 ", calAt), std::string::npos) << all.substr(calAt);
  EXPECT_EQ(all.find("0.100000001"), std::string::npos);
  EXPECT_NE(all.find("99.5", calAt), std::string::npos);

  // Every font is embedded.
  const auto fonts = Sh("pdffonts " + Q(pdf));
  std::istringstream lines(fonts.out);
  std::string line;
  int fontRows = 0;
  for (int i = 0; std::getline(lines, line); ++i) {
    if (i < 2 || line.empty()) continue;
    ++fontRows;
    EXPECT_NE(line.find(" yes "), std::string::npos) << line;
  }
  EXPECT_GT(fontRows, 0) << fonts.out;

  // Pixels at 24 dpi: the blue heading band of the device configuration
  // (page 3), the grey title band of the information page, white margins.
  const double px = 24.0 / 96.0, mm = 24.0 / 25.4;
  const Pixmap p3 = Render(pdf, 3, 24, dir);
  ASSERT_GT(p3.w, 100);
  // Below the page header (36) and a gap (10), inside the 36 high band, right of its text.
  const int bandX = static_cast<int>(12 * mm + 600 * px), bandY = static_cast<int>(12 * mm + (36 + 10 + 28) * px);
  EXPECT_TRUE(Near(p3.at(bandX, bandY), 0x0033CC));
  EXPECT_TRUE(Near(p3.at(3, 3), 0xFFFFFF));
  EXPECT_TRUE(Near(p3.at(p3.w - 3, p3.h / 2), 0xFFFFFF));
  const Pixmap p2 = Render(pdf, 2, 24, dir);
  EXPECT_TRUE(Near(p2.at(bandX, bandY), 0x727272));
  EXPECT_TRUE(Near(p2.at(bandX, bandY + static_cast<int>(40 * px)), 0xFFFFFF));
}

TEST_F(PdfReport, PreviewHasNoCoverAndTemplateBoxesPrintLiterally) {
  readSetup();
  // A template with a box of its own holding "{page}" without asking for fields.
  TReportTemplate t = DefaultReportTemplate();
  TReportTemplateBox box = t.footer.boxes.back();
  box.name = "Note";
  box.text = "{page} [Page#]";
  box.fields = false;
  box.left = 300;
  box.width = 200;
  t.footer.boxes.push_back(box);
  WriteFileReplacing((dir / "templates" / "setup-report-zuv610c.json").string(), ReportTemplateToJson(t));

  const fs::path pdf = dir / "preview.pdf";
  ExportSetupReportToPdf(c, pdf.string(), sromPreview);
  const int n = Pages(pdf);
  ASSERT_GE(n, 3);
  const std::string first = PageText(pdf, 1);
  EXPECT_NE(first.find("Device information"), std::string::npos) << first;
  // The page header stands on the first page; there is no cover.
  EXPECT_TRUE(std::regex_search(first, std::regex("Data Logger Configuration +Serial number 610777"))) << first;
  EXPECT_NE(first.find("{page} [Page#]"), std::string::npos) << first;
  EXPECT_TRUE(HasPageNumber(first, 1, n)) << first;
}

TEST_F(PdfReport, SaveAsAddsTheExtensionAndTellsWhere) {
  readSetup();
  std::vector<std::pair<TSetupReportMessageKind, std::string>> shown;
  SetupReportMessageProc = [&](TSetupReportMessageKind k, const std::string& t) { shown.emplace_back(k, t); };
  const auto savedDialog = SaveFileDialogProc;
  std::string proposed;
  SaveFileDialogProc = [&](const TSaveFileRequest& r, std::string& name) {
    proposed = r.FileName;
    name = (dir / "saved").string();
    return true;
  };
  SaveSetupReportAs(c);
  SaveFileDialogProc = savedDialog;
  SetupReportMessageProc = nullptr;
  EXPECT_TRUE(std::regex_search(proposed, std::regex("/Dovrane/logger-config/SN610777_[0-9]{8}_[0-9]{6}_config\\.pdf$")))
      << proposed;
  const fs::path pdf = dir / "saved.pdf";
  EXPECT_EQ(Sh("qpdf --check " + Q(pdf)).status, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, srmInformation);
  EXPECT_EQ(shown[0].second, "The file was exported to the following location: " + pdf.string());
}

class FailingRenderer : public ISetupReportPdfRenderer {
 public:
  void ExportToPdf(const TSetupReportDocument&, const std::string& fileName, TSetupReportOutputMode) override {
    std::ofstream(fileName) << "%PDF-1.4 half";
    throw std::runtime_error("disk full");
  }
};

TEST_F(PdfReport, AFailedExportKeepsThePreviousFileAndLeavesNoTemporary) {
  readSetup();
  const fs::path out = dir / "out";
  fs::create_directories(out);
  const fs::path pdf = out / "report.pdf";
  std::ofstream(pdf) << "previous report";

  auto expectUntouched = [&](const std::string& why) {
    EXPECT_EQ(Slurp(pdf), "previous report") << why;
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out)) ++files;
    EXPECT_EQ(files, 1) << why;
  };
  // A renderer that fails half-way.
  const auto saved = SetupReportRendererFactory;
  SetupReportRendererFactory = [] { return std::make_unique<FailingRenderer>(); };
  EXPECT_THROW(ExportSetupReportToPdf(c, pdf.string(), sromExport), std::runtime_error);
  expectUntouched("failing renderer");
  SetupReportRendererFactory = saved;

  // A broken template file.
  std::ofstream(dir / "templates" / "setup-report-zuv610c.json") << "{\"page\": {\"width_mm\": -1}}";
  try {
    ExportSetupReportToPdf(c, pdf.string(), sromExport);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "Setup report template \"setup-report-zuv610c.json\": \"page.width_mm\" must be a number from 50 to 1000.");
  }
  expectUntouched("broken template");

  // A target that is a folder cannot be replaced.
  fs::remove(dir / "templates" / "setup-report-zuv610c.json");
  const fs::path folderTarget = out / "sub";
  fs::create_directories(folderTarget / "x");
  EXPECT_THROW(ExportSetupReportToPdf(c, folderTarget.string(), sromExport), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(folderTarget / "x"));
  fs::remove_all(folderTarget);
  expectUntouched("folder target");

  // And a good export replaces the previous file.
  ExportSetupReportToPdf(c, pdf.string(), sromExport);
  EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-");
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(out)) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace zuv::test
