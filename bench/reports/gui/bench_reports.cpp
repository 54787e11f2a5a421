// Export of a 64-channel ZUV610C setup report against QPdfWriter drawing
// the same number of pages with one line each, measured in the same run.
// Also prints the writer alone with the report's characters drawn once in
// their fonts: the fonts' embedding, which no layout or painting of ours
// changes. Then the same for a 64-channel ZUV6x0WxD report. Prints the
// ratios last (goal: at most 4 each).
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "bench/reports/bench_reports6x0.h"
#include "bench/reports/bench_reports_model.h"
#include "core/ucLanguage.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "reports/gui/ucSetupReportPdf.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/zuv610c/uSetupReportBuilderZUV610c.h"

namespace fs = std::filesystem;
using namespace zuv;
using zuv::bench::MedianSeconds;

namespace {

void Fill64(TZUV610c& m) {
  bench::FillTasksAndChannels64<TMTaskZUV610c, TChannelZUV610c>(m, 512);
  m.REC_OPT2 = 0x04;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  SetLanguage(LANG_ENGLISH);
  QGuiApplication app(argc, argv);
  const fs::path dir = fs::temp_directory_path() / ("zuv_bench_reports_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  SetupReportTemplateFolderProc = [&] { return dir.string() + "/"; };
  InstallSetupReportPdfRenderer();
  RegisterSetupReportBuilderZUV610c();
  auto controller = CreateObject<TControllerZUV610c>(true);
  Fill64(*controller->ZUVSetup());

  const auto doc = CreateSetupReportDocument(*controller);
  const int pages = TSetupReportPdfRenderer().ExportToPdf(*doc, LoadDocumentTemplate(*doc),
                                                          (dir / "probe.pdf").string(), sromExport);
  const std::string report = (dir / "report.pdf").string();
  const std::string plain = (dir / "plain.pdf").string();
  const int runs = 21;
  ExportSetupReportToPdf(controller.get(), report, sromExport);  // warm-up: fonts, template file
  auto plainPagesOf = [&](int count) {
    QPdfWriter w(QString::fromStdString(plain));
    w.setResolution(96);
    QPainter p(&w);
    p.setFont(QFont("Arial", 9));
    for (int k = 0; k < count; ++k) {
      if (k > 0) w.newPage();
      p.drawText(QPointF(60, 60), QStringLiteral("Page %1 of %2").arg(k + 1).arg(count));
    }
  };
  auto plainPages = [&] { plainPagesOf(pages); };
  const auto [tReport, tPlain] = bench::AlternatingMedianSeconds(
      runs, [&] { ExportSetupReportToPdf(controller.get(), report, sromExport); }, plainPages);
  // Where the time goes: the document, the layout measured on a writer, the whole PDF.
  const double tDoc = MedianSeconds(runs, [&] { CreateSetupReportDocument(*controller); });
  const TReportTemplate tmpl = LoadDocumentTemplate(*doc);
  const double tLayout = MedianSeconds(runs, [&] {
    QPdfWriter w(QString::fromStdString(plain));
    w.setResolution(96);
    TQtTextMeasurer m(&w);
    LayoutSetupReport(*doc, tmpl, sromExport, m);
  });
  // ZUV_REPORT_SAMPLE=<file> keeps a copy of the report to look at.
  if (const char* keep = std::getenv("ZUV_REPORT_SAMPLE")) fs::copy_file(report, keep, fs::copy_options::overwrite_existing);
  // Every character of the report once in each of its fonts: what the
  // writer's embedding of those fonts costs, before any of the report's
  // text is drawn.
  std::vector<std::pair<TReportFont, QString>> charsets;
  {
    QPdfWriter w(QString::fromStdString(plain));
    w.setResolution(96);
    TQtTextMeasurer m(&w);
    const auto list = LayoutSetupReport(*doc, tmpl, sromExport, m);
    std::size_t boxes = 0, lines = 0, chars = 0;
    for (const auto& pg : list.pages)
      for (const auto& b : pg.boxes) {
        ++boxes;
        auto it = std::find_if(charsets.begin(), charsets.end(), [&](const auto& c) { return c.first == b.font; });
        if (it == charsets.end()) it = charsets.insert(charsets.end(), {b.font, QString()});
        for (const auto& l : b.lines) {
          ++lines;
          chars += l.size();
          for (const QChar ch : QString::fromStdString(l))
            if (!it->second.contains(ch)) it->second += ch;
        }
      }
    std::printf("%zu boxes, %zu lines, %zu bytes of text in %zu fonts\n", boxes, lines, chars, charsets.size());
  }
  const double tFaces = MedianSeconds(runs, [&] {
    QPdfWriter w(QString::fromStdString(plain));
    w.setResolution(96);
    TQtTextMeasurer m(&w);
    QPainter p(&w);
    for (int k = 0; k < pages; ++k) {
      if (k > 0) w.newPage();
      p.setFont(QFont("Arial", 9));
      p.drawText(QPointF(60, 60), QStringLiteral("Page %1 of %2").arg(k + 1).arg(pages));
    }
    double y = 80;
    for (const auto& [font, text] : charsets) {
      p.setFont(m.Font(font));
      p.drawText(QPointF(60, y += 20), text);
    }
  });
  const double tPdf = MedianSeconds(runs, [&] { TSetupReportPdfRenderer().ExportToPdf(*doc, tmpl, report, sromExport); });
  const double ratio6x0 = bench::BenchReport6x0(dir, runs, plainPagesOf);
  fs::remove_all(dir);
  std::printf("document %.2f ms, layout %.2f ms, layout and painting %.2f ms\n", tDoc * 1000, tLayout * 1000,
              tPdf * 1000);
  std::printf("64-channel report: %d pages, %.2f ms per export\n", pages, tReport * 1000);
  std::printf("QPdfWriter, the same pages and every character of the report once in its font: %.2f ms\n",
              tFaces * 1000);
  std::printf("QPdfWriter, %d pages of one line: %.2f ms\n", pages, tPlain * 1000);
  std::printf("ratio report / plain pages: %.2f (goal <= 4)\n", tReport / tPlain);
  std::printf("ratio ZUV6x0WxD report / plain pages: %.2f (goal <= 4)\n", ratio6x0);
  return 0;
}
