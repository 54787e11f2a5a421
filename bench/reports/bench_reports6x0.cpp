// The export of a 64-channel ZUV6x0WxD setup report (Wi-Fi logger with
// thresholds, both display graphs and the Wi-Fi schedule) against drawing
// as many pages of one line each, alternating in the same run.
#include "bench/reports/bench_reports6x0.h"

#include <cstdio>

#include "bench/reports/bench_reports_model.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "reports/gui/ucSetupReportPdf.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/zuv6x0wxd/uSetupReportBuilderZUV6x0WxD.h"

namespace zuv::bench {

namespace {

// Gives the setup enough content to fill a long report: fixed header settings, tasks and channels
// from the helper shared with the ZUV610C benchmark, eight table entries for channels 0 to 7, and
// two graph lists.
void Fill64(TZUV6x0WxD& m) {
  m.ID.VER = MakeVersion(2, 50);
  m.ID.VER_PC = MakeVersion(2, 20);
  m.KE_TYPE = 2;
  m.MODUL_CFG = 0x20;
  m.REC_OPT = 0x04;
  m.WLAN_CFG = 0x34;
  m.WLAN_TIME_CFG = 0x3E;
  m.WLAN_TIME_FROM = 0x0800;
  m.WLAN_TIME_TO = 0x1100;
  // The helper shifts 1024 left by the task's index, so the rates are 1024, 2048, 4096 and 8192;
  // channel i joins task i % 4, which gives each task 16 channels.
  FillTasksAndChannels64<TMTaskZUV6x0WxD, TChannelZUV6x0WxD>(m, 1024);
  for (int i = 0; i < 8; ++i) m.ViewTableList.Add(std::make_unique<TZuvViewTable>())->channel = static_cast<std::uint8_t>(i);
  // Both graph lists get channels 0 to 3, with color values 0, 3, 6 and 9.
  for (TZuvViewGraphicList* g : {&m.ViewGraphicList1, &m.ViewGraphicList2})
    for (int i = 0; i < 4; ++i) {
      auto* c = g->Add(std::make_unique<TZuvViewGraphic>());
      c->channel = static_cast<std::uint8_t>(i);
      c->color = static_cast<std::uint8_t>(i * 3);
    }
}

}  // namespace

// `runs` must be at least 1, because Median indexes the sorted timings without checking for an
// empty list.
double BenchReport6x0(const std::filesystem::path& dir, int runs, const std::function<void(int pages)>& plainPages) {
  // The calling benchmark registers only the ZUV610C builder, so this one is added before the
  // first document is created.
  RegisterSetupReportBuilderZUV6x0WxD();
  auto controller = CreateObject<TControllerZUV6x0WxD>(true);
  Fill64(*controller->ZUVSetup());
  controller->ZUV()->copyFrom(*controller->ZUVSetup());
  const auto doc = CreateSetupReportDocument(*controller);
  const std::string report = (dir / "report6x0.pdf").string();
  // This untimed export supplies the page count handed to `plainPages`, so both sides of the ratio
  // draw equally many pages.
  const int pages = TSetupReportPdfRenderer().ExportToPdf(*doc, LoadDocumentTemplate(*doc), report, sromExport);
  ExportSetupReportToPdf(controller.get(), report, sromExport);  // warm-up: template file

  const auto [tReport, tPlain] = AlternatingMedianSeconds(
      runs, [&] { ExportSetupReportToPdf(controller.get(), report, sromExport); }, [&] { plainPages(pages); });
  // Timed apart from the alternating runs: this figure is only printed and does not enter the
  // returned ratio.
  const double tDoc = MedianSeconds(runs, [&] { CreateSetupReportDocument(*controller); });
  std::printf("64-channel ZUV6x0WxD report: %d pages, document %.2f ms, %.2f ms per export; %d plain pages: %.2f ms\n",
              pages, tDoc * 1000, tReport * 1000, pages, tPlain * 1000);
  return tReport / tPlain;
}

}  // namespace zuv::bench
