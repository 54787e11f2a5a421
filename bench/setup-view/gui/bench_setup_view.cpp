// A simulated ZUV610C's Setup view: from the double-click on its tile to
// the view shown with its report preview loaded, against the same setup
// read order run headless on a controller plus one export of its report,
// in the same run, each on a simulator of its own. A second measure: one
// preview refresh against the bare export of the same report. Prints the
// two ratios last (goals: at most 1.3 and 1.2).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/gui/gui_session.h"
#include "bench/headless_session.h"
#include "core/ubComport.h"
#include "core/ubController.h"
#include "core/ucLanguage.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "reports/gui/ucSetupReportPdf.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/ucSetupReportRenderer.h"
#include "reports/zuv610c/uSetupReportBuilderZUV610c.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubGuiStartup.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufMain.h"
#include "shell/gui/ufPDFPreview.h"
#include "shell/gui/ufSetup.h"
#include "shell/settings/ubRegistry.h"
#include "tests/core/framework_support.h"
#include "tests/sim/SimZUV610C.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
// Both round counts are odd, so Median returns the true middle: the third of 5 sorted times and
// the sixteenth of 31.
constexpr int kRounds = 5;
constexpr int kRefreshRounds = 31;

// Takes a copy because it sorts. An empty list gives -1, which main treats as a failed run, so
// callers can pass on whatever rounds they collected.
double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// orderReadSetup on a controller of a headless list, then one export of
// its report; seconds per round (median), < 0 on failure.
double Headless(const fs::path& dir) {
  zuv::sim::SerialLoggerSim sim(zuv::sim::SimZUV610C::Identity(911));
  zuv::sim::SimZUV610C::Attach(sim);
  if (!sim.start()) return -1;
  std::vector<double> rounds;
  {
    // Lives in an inner block so that the controller is gone before the simulator it talks to is
    // stopped.
    zuv::bench::HeadlessController h(sim);
    if (h.c == nullptr) return -1;
    zuv::TController* c = h.c;
    auto run = [&](zuv::TOrder o) { return h.run(o, nullptr, 60000); };
    // Runs once, outside the timed rounds. If it fails, no round is recorded and the function
    // returns -1 through Median.
    if (run(zuv::orderReadInitialInfo)) {
      for (int i = 0; i < kRounds; ++i) {
        // One interval spans the setup read and the export, matching what a double-click has to
        // do; deleting the file comes after the clock is read.
        const auto t0 = Clock::now();
        if (!run(zuv::orderReadSetup)) return -1;
        const std::string file = (dir / ("report" + std::to_string(i) + ".pdf")).string();
        zuv::ExportSetupReportToPdf(c, file, zuv::sromPreview);
        rounds.push_back(Seconds(Clock::now() - t0));
        fs::remove(file);
      }
    }
  }
  sim.stop();
  return Median(rounds);
}

// Times in seconds. A field stays at -1 until its measurement has succeeded, and main rejects the
// whole run if one of them is not positive.
struct ViewFigures {
  double open = -1;     // double-click to the view with its preview
  double refresh = -1;  // one preview refresh
  double exportOnly = -1;  // one bare export of the same report
};

using zuv::bench::Pump;

// Drives the real main window: identify the simulated logger, open its Setup view kRounds times by
// double-click, then, in the last opened view, time refreshes against bare exports. Each early way
// out leaves the unmeasured figures at -1.
ViewFigures ThroughTheView(const fs::path& home) {
  using namespace zuv;
  ViewFigures f;
  sim::SerialLoggerSim sim(sim::SimZUV610C::Identity(912));
  sim::SimZUV610C::Attach(sim);
  if (!sim.start()) return f;
  {
    // As in Headless, the inner block ends the session, and with it the window and controllers,
    // before the simulator stops.
    bench::GuiSession session(home);
    auto& main = session.main;
    auto& app = session.app;
    main->show();
    gui::TViewDataloggers* view = app->DataloggersView();
    view->StartPortIdentification(sim.path());
    TController* c = nullptr;
    // The condition also assigns c on each check. If no controller turns up in time, c stays null
    // and the round loop below does not start.
    Pump([&] {
      c = ControllerList().Count() > 0 ? ControllerList().getItem(0) : nullptr;
      // Waits for an idle controller and a clickable tile without progress, so that the first
      // round does not also time the end of the identification.
      return c && view->LoggersReady(1) && !c->HasPendingWork() && view->TileOf(*c) &&
             view->TileOf(*c)->Clickable() && !view->TileOf(*c)->ProgressVisible();
    }, 30000);
    std::vector<double> opens;
    gui::TViewSetup* setup = nullptr;
    QString shown;
    for (int i = 0; c != nullptr && i < kRounds; ++i) {
      // From the second round on, the open Setup view is left first, before the clock starts, so
      // each round begins at the tile.
      if (setup) setup->btnViewExit->trigger();
      gui::TFrameDatalogger* tile = view->TileOf(*c);
      const QPointF at(200, 100);
      // A double-click reaches a widget as press, release and then double-click, so the same
      // sequence is sent here. The events are built before the clock starts.
      QMouseEvent press(QEvent::MouseButtonPress, at, tile->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
      QMouseEvent release(QEvent::MouseButtonRelease, at, tile->mapToGlobal(at), Qt::LeftButton, {}, {});
      QMouseEvent dbl(QEvent::MouseButtonDblClick, at, tile->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
      const auto t0 = Clock::now();
      QApplication::sendEvent(tile, &press);
      QApplication::sendEvent(tile, &release);
      QApplication::sendEvent(tile, &dbl);
      // Done when the Setup view is current, its preview has a file name other than the last
      // round's, and the controller has no work left. Without the comparison with `shown`, a name
      // left from the round before could end the wait at once.
      const bool ok = Pump([&] {
        setup = dynamic_cast<gui::TViewSetup*>(app->CurrentView());
        return setup && setup->PDFPreview() && !setup->PDFPreview()->PreviewFileName().isEmpty() &&
               setup->PDFPreview()->PreviewFileName() != shown && !c->HasPendingWork();
      }, 60000);
      // One timed-out round ends the loop, and the count check after it then discards the rounds
      // already measured.
      if (!ok) break;
      opens.push_back(Seconds(Clock::now() - t0));
      shown = setup->PDFPreview()->PreviewFileName();
    }
    // A full set of rounds also means that `setup` points to an open view with a preview, which
    // the refresh loop relies on.
    if (static_cast<int>(opens.size()) == kRounds) {
      f.open = Median(opens);
      std::vector<double> refreshes, exports;
      for (int i = 0; i < kRefreshRounds; ++i) {
        // Refresh and export take turns, so a slow spell of the machine affects both medians
        // alike.
        auto t0 = Clock::now();
        setup->PDFPreview()->updateView(viewUPDATE);
        refreshes.push_back(Seconds(Clock::now() - t0));
        const std::string file = (home / "bare.pdf").string();
        t0 = Clock::now();
        ExportSetupReportToPdf(c, file, sromPreview);
        exports.push_back(Seconds(Clock::now() - t0));
        fs::remove(file);
      }
      // Checked once after all refreshes: if the preview is not loaded, both figures stay at -1
      // and main reports a failure, even though `open` is set.
      if (setup->PDFPreview()->Loaded()) {
        f.refresh = Median(refreshes);
        f.exportOnly = Median(exports);
      }
    }
  }
  sim.stop();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The process id in the name keeps benchmarks running at the same time out of each other's
  // folders.
  const fs::path dir = fs::temp_directory_path() / ("bench_setup_view_" + std::to_string(::getpid()));
  fs::create_directories(dir / "headless");
  fs::create_directories(dir / "home/bin");
  fs::create_directories(dir / "home/Documents");
  fs::create_directories(dir / "templates");
  ::mkdir((dir / "run").c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  // Created after the environment is set, since Qt picks its platform plugin while the application
  // object is constructed.
  QApplication qapp(argc, argv);
  zuv::SetLanguage(zuv::LANG_ENGLISH);
  // Holds a reference to `dir`, which lives until main returns. The trailing slash is added
  // because the path is handed over as a plain string.
  zuv::SetupReportTemplateFolderProc = [&dir] { return (dir / "templates").string() + "/"; };
  zuv::InstallSetupReportPdfRenderer();
  // Driver and report builder are registered before either measurement, as both runs need the
  // logger recognized and its report built.
  zuv::RegisterZUV610c();
  zuv::RegisterSetupReportBuilderZUV610c();
  const ViewFigures view = ThroughTheView(dir / "home");
  const double headless = Headless(dir / "headless");
  // Removed before the results are checked, so a failed run leaves no folder behind either.
  fs::remove_all(dir);
  if (view.open <= 0 || view.refresh <= 0 || view.exportOnly <= 0 || headless <= 0) {
    std::fprintf(stderr, "a run failed (view %.3f s, refresh %.3f s, export %.3f s, headless %.3f s)\n", view.open,
                 view.refresh, view.exportOnly, headless);
    return 1;
  }
  std::printf("double-click to the Setup view with its preview: %.3f s (median of %d)\n", view.open, kRounds);
  std::printf("setup read headless plus one report export:      %.3f s\n", headless);
  std::printf("one preview refresh:                             %.4f s\n", view.refresh);
  std::printf("one bare report export:                          %.4f s\n", view.exportOnly);
  // Both ratios divide the path through the window by the bare one: 1.2 s to open against 1.0 s
  // headless prints 1.200, within the goal.
  std::printf("open / headless:                                 %.3f (goal <= 1.3)\n", view.open / headless);
  std::printf("refresh / export:                                %.3f (goal <= 1.2)\n", view.refresh / view.exportOnly);
  return 0;
}
