// One simulated ZUV610C recording read out through the Dataloggers view
// (Readout, the record selection wizard answered programmatically, the
// read-out order on the tile, the final question) against the same
// read-out order run headless on a controller, in the same run, each on a
// simulator of its own holding the same recording. Prints the ratio of the
// two read-out times last (goal: at most 1.15).
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/gui/gui_session.h"
#include "bench/headless_session.h"
#include "core/ubComport.h"
#include "core/ubController.h"
#include "core/ucLanguage.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "drivers/zuv610c/uTaskZUV610c.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubGuiStartup.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufMain.h"
#include "shell/settings/ubRegistry.h"
#include "tests/core/framework_support.h"
#include "tests/sim/SimZUV610C.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

zuv::sim::Sim610Recording Recording() {
  // About 2500 pages: 262 records fill a page.
  zuv::sim::Sim610Recording rec{512LL * 86400 * 9000, {}};
  std::int64_t t = rec.startTime;
  for (int i = 0; i < 2500 * 262; ++i) {
    t += 37;
    rec.samples.push_back({i % 3, t, static_cast<std::int16_t>(i & 0x7FFF)});
  }
  return rec;
}

// The read-out order on a controller of a headless list; seconds, < 0 on failure.
double Headless(const zuv::sim::Sim610Recording& rec, const fs::path& dir) {
  zuv::sim::SerialLoggerSim sim(zuv::sim::SimZUV610C::Identity(901));
  zuv::sim::SimZUV610C::Attach(sim).loadRecordings({rec});
  if (!sim.start()) return -1;
  const auto readout = std::make_shared<zuv::TReadoutConfiguration>(dir.string() + "/");
  double seconds = -1;
  {
    zuv::bench::HeadlessController h(sim);
    if (h.c == nullptr) return -1;
    zuv::TController* c = h.c;
    auto run = [&](zuv::TOrder o) { return h.run(o, o == zuv::orderRecordsReadout ? readout : nullptr); };
    if (run(zuv::orderReadInitialInfo) && run(zuv::orderRecordsList) && c->RecordInfoList()->Count() == 1) {
      c->RecordInfoList()->Items(0)->bSelected = true;
      const auto t0 = Clock::now();
      if (run(zuv::orderRecordsReadout) && c->ReadoutFileList().size() == 1) seconds = Seconds(Clock::now() - t0);
    }
  }
  sim.stop();
  return seconds;
}

// The same through the view; seconds from Finish to the end of the order.
double ThroughTheView(const zuv::sim::Sim610Recording& rec, const fs::path& home) {
  using namespace zuv;
  sim::SerialLoggerSim sim(sim::SimZUV610C::Identity(902));
  sim::SimZUV610C::Attach(sim).loadRecordings({rec});
  if (!sim.start()) return -1;
  double seconds = -1;
  {
    bench::GuiSession session(home);
    auto& app = session.app;
    gui::TViewDataloggers* view = app->DataloggersView();
    view->StartPortIdentification(sim.path());
    QElapsedTimer wait;
    wait.start();
    TController* c = nullptr;
    while (wait.elapsed() < 30000 && !(c && view->LoggersReady(1))) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      c = ControllerList().Count() > 0 ? ControllerList().getItem(0) : nullptr;
    }
    if (c != nullptr) {
      c->Selected = true;
      view->updateView(zuv::viewUPDATE);  // the Readout button follows the selection
      Clock::time_point t0{}, t1{};
      bool finished = false;
      QTimer answer;
      answer.setInterval(5);
      QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (m == nullptr) return;
        if (m->objectName() == "WizardSelectRecords") {
          if (auto* b = m->findChild<QPushButton*>("btnFinish"); b && b->isEnabled()) {
            t0 = Clock::now();
            QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
          }
        } else if (auto* box = qobject_cast<QMessageBox*>(m)) {
          // The final question comes from the order's completion: the
          // read-out through the view ends here.
          if (t1 == Clock::time_point{}) t1 = Clock::now();
          if (!box->text().startsWith("All data files")) std::fprintf(stderr, "%s\n", box->text().toStdString().c_str());
          m->close();
          finished = true;
        }
      });
      // The end of the order, when no final question comes.
      QTimer watch;
      watch.setInterval(1);
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (t0 != Clock::time_point{} && t1 == Clock::time_point{} && !c->HasPendingWork()) t1 = Clock::now();
      });
      answer.start();
      watch.start();
      view->actReadout->trigger();
      wait.restart();
      while (!finished && wait.elapsed() < 300000) QApplication::processEvents(QEventLoop::AllEvents, 5);
      if (finished && t1 != Clock::time_point{} && c->ReadoutFileList().size() == 1) seconds = Seconds(t1 - t0);
    }
  }
  sim.stop();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qapp(argc, argv);
  zuv::SetLanguage(zuv::LANG_ENGLISH);
  zuv::RegisterZUV610c();
  const fs::path dir = fs::temp_directory_path() / ("bench_readout_gui_" + std::to_string(::getpid()));
  fs::create_directories(dir / "headless");
  fs::create_directories(dir / "home/bin");
  fs::create_directories(dir / "home/Documents");
  const auto rec = Recording();
  const double view = ThroughTheView(rec, dir / "home");
  const double headless = Headless(rec, dir / "headless");
  fs::remove_all(dir);
  if (view <= 0 || headless <= 0) {
    std::fprintf(stderr, "a read-out failed (view %.3f s, headless %.3f s)\n", view, headless);
    return 1;
  }
  std::printf("read-out through the view:    %.3f s\n", view);
  std::printf("read-out order headless:      %.3f s\n", headless);
  std::printf("view / headless:              %.3f (goal <= 1.15)\n", view / headless);
  return 0;
}
