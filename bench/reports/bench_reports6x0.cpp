// The export of a 64-channel ZUV6x0WxD setup report (Wi-Fi logger with
// thresholds, both display graphs and the Wi-Fi schedule) against drawing
// as many pages of one line each, alternating in the same run.
#include "bench/reports/bench_reports6x0.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "reports/gui/ucSetupReportPdf.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/zuv6x0wxd/uSetupReportBuilderZUV6x0WxD.h"

namespace zuv::bench {

namespace {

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
  for (int t = 0; t < 4; ++t) {
    auto task = CreateObject<TMTaskZUV6x0WxD>();
    task->ID = static_cast<std::uint16_t>(t + 1);
    task->Name = "Task " + std::to_string(t + 1);
    task->MeasRate = 1024u << t;
    m.MTasks().Add(std::move(task));
  }
  for (int i = 0; i < 64; ++i) {
    auto ch = CreateObject<TChannelZUV6x0WxD>();
    ch->Enabled = true;
    ch->RecActive = true;
    ch->MTaskNo = i % 4;
    ch->fValue = 20.0f + static_cast<float>(i) * 0.1f;
    ch->Info.sName = ch->DeviceInfo.sName = "Channel " + std::to_string(i + 1);
    ch->Info.sUnit = ch->DeviceInfo.sUnit = "°C";
    ch->BaseInfo = {true, "Base " + std::to_string(i + 1), "K", 1.1f, 0.1f, 2, 0, 0};
    ch->Cal = {true, 0.1f, 0.2f, 99.9f, 100.1f};
    m.MTasks()[i % 4]->addChannel(i);
    m.Channels().Add(std::move(ch));
    auto lim = std::make_unique<TZuvChannelLimit>();
    lim->limit_L1 = 0.1 * i;
    lim->limit_L2 = 10.0 + i;
    m.Limits().Add(std::move(lim));
  }
  for (int i = 0; i < 8; ++i) m.ViewTableList.Add(std::make_unique<TZuvViewTable>())->channel = static_cast<std::uint8_t>(i);
  for (TZuvViewGraphicList* g : {&m.ViewGraphicList1, &m.ViewGraphicList2})
    for (int i = 0; i < 4; ++i) {
      auto* c = g->Add(std::make_unique<TZuvViewGraphic>());
      c->channel = static_cast<std::uint8_t>(i);
      c->color = static_cast<std::uint8_t>(i * 3);
    }
}

}  // namespace

double BenchReport6x0(const std::filesystem::path& dir, int runs, const std::function<void(int pages)>& plainPages) {
  RegisterSetupReportBuilderZUV6x0WxD();
  auto controller = CreateObject<TControllerZUV6x0WxD>(true);
  Fill64(*controller->ZUVSetup());
  controller->ZUV()->copyFrom(*controller->ZUVSetup());
  const auto doc = CreateSetupReportDocument(*controller);
  const std::string report = (dir / "report6x0.pdf").string();
  const int pages = TSetupReportPdfRenderer().ExportToPdf(*doc, LoadDocumentTemplate(*doc), report, sromExport);
  ExportSetupReportToPdf(controller.get(), report, sromExport);  // warm-up: template file

  auto seconds = [](auto&& f) {
    const auto a = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  };
  std::vector<double> reportTimes, plainTimes;
  for (int i = 0; i < runs; ++i) {
    reportTimes.push_back(seconds([&] { ExportSetupReportToPdf(controller.get(), report, sromExport); }));
    plainTimes.push_back(seconds([&] { plainPages(pages); }));
  }
  auto median = [](std::vector<double>& t) {
    std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2), t.end());
    return t[t.size() / 2];
  };
  std::vector<double> docTimes;
  for (int i = 0; i < runs; ++i) docTimes.push_back(seconds([&] { CreateSetupReportDocument(*controller); }));
  const double tReport = median(reportTimes), tPlain = median(plainTimes);
  std::printf("64-channel ZUV6x0WxD report: %d pages, document %.2f ms, %.2f ms per export; %d plain pages: %.2f ms\n",
              pages, median(docTimes) * 1000, tReport * 1000, pages, tPlain * 1000);
  return tReport / tPlain;
}

}  // namespace zuv::bench
