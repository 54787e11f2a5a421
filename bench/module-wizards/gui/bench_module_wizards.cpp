// A simulated ZUV6x0WxD's WLAN wizard through its whole order chain: the
// connection test's module read, the wizard opened and filled, "Activate"
// with the state read it leads to, and the wizard closed; against the same
// orders (19, 9, 11) run headless on a controller, in the same run, each on
// a simulator of its own. Prints the ratio last (goal: at most 1.2).
#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/gui/gui_session.h"
#include "bench/headless_session.h"
#include "core/ucLanguage.h"
#include "drivers/zuv6x0wxd/gui/uWizardSetupWiFiZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "shell/gui/ufDataloggers.h"
#include "tests/core/link_support.h"
#include "tests/sim/SimZUV6x0WxD.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 9;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

using zuv::bench::Pump;

// A module order soon after another one is confirmed, as a user would
// (the family's screens, once registered, would ask in a message box).
void ConfirmAsAUser() {
  zuv::ConfirmModuleOrderProcZUV6x0WxD = [](const std::string&) { return true; };
}

// Seconds per round (median), < 0 on failure.
double Headless() {
  zuv::sim::SerialLoggerSim sim(zuv::sim::SimZUV6x0WxD::Identity(921));
  zuv::sim::SimZUV6x0WxD::Attach(sim);
  if (!sim.start()) return -1;
  zuv::test::FastLinkClock clock;
  clock.attach(&sim);
  std::vector<double> rounds;
  {
    zuv::bench::HeadlessController h(sim);
    if (h.c == nullptr || !h.run(zuv::orderReadInitialInfo, nullptr, 60000)) return -1;
    for (int i = 0; i < kRounds; ++i) {
      const auto t0 = Clock::now();
      for (zuv::TOrder o : {zuv::orderReadCfgKE, zuv::orderStartKE, zuv::orderReadKE})
        if (!h.run(o, nullptr, 60000)) return -1;
      rounds.push_back(Seconds(Clock::now() - t0));
    }
  }
  clock.attach(nullptr);
  sim.stop();
  return Median(rounds);
}

double ThroughTheWizard(const fs::path& home) {
  using namespace zuv;
  sim::SerialLoggerSim sim(sim::SimZUV6x0WxD::Identity(922));
  sim::SimZUV6x0WxD::Attach(sim);
  if (!sim.start()) return -1;
  test::FastLinkClock clock;
  clock.attach(&sim);
  std::vector<double> rounds;
  {
    bench::GuiSession session(home);
    ConfirmAsAUser();
    session.main->show();
    gui::TViewDataloggers* view = session.app->DataloggersView();
    view->StartPortIdentification(sim.path());
    TController* c = nullptr;
    Pump([&] {
      c = ControllerList().Count() > 0 ? ControllerList().getItem(0) : nullptr;
      return c && view->LoggersReady(1) && !c->HasPendingWork();
    }, 30000);
    for (int i = 0; c != nullptr && i < kRounds; ++i) {
      const auto t0 = Clock::now();
      // The connection test's read, as the Setup view starts it.
      if (!c->startOrder(orderReadCfgKE, 0) || !Pump([&] { return !c->HasPendingWork(); }, 60000)) break;
      bool activated = false, chained = false;
      {
        gui::TWizardSetupWiFiZUV6x0WxD w;
        QTimer drive;
        drive.setInterval(1);
        QObject::connect(&drive, &QTimer::timeout, [&] {
          if (!w.isVisible()) return;
          if (!activated) {
            activated = true;
            w.btnStartKE->click();
          } else if (!c->HasPendingWork() && w.ButtonsEnabled()) {
            chained = true;
            drive.stop();
            w.accept();
          }
        });
        drive.start();
        w.ShowModalZuvCfg(c);
      }
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (!chained) break;
      rounds.push_back(Seconds(Clock::now() - t0));
    }
  }
  clock.attach(nullptr);
  sim.stop();
  return static_cast<int>(rounds.size()) == kRounds ? Median(rounds) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const fs::path dir = fs::temp_directory_path() / ("bench_module_wizards_" + std::to_string(::getpid()));
  fs::create_directories(dir / "home/bin");
  fs::create_directories(dir / "home/Documents");
  QApplication qapp(argc, argv);
  zuv::SetLanguage(zuv::LANG_ENGLISH);
  zuv::RegisterZUV6x0WxD();
  const double wizard = ThroughTheWizard(dir / "home");
  ConfirmAsAUser();
  const double headless = Headless();
  fs::remove_all(dir);
  if (wizard <= 0 || headless <= 0) {
    std::fprintf(stderr, "a run failed (wizard %.3f s, headless %.3f s)\n", wizard, headless);
    return 1;
  }
  std::printf("module read, WLAN wizard, activate and state read: %.4f s (median of %d)\n", wizard, kRounds);
  std::printf("orders 19, 9 and 11 headless:                      %.4f s\n", headless);
  std::printf("wizard / headless:                                 %.3f (goal <= 1.2)\n", wizard / headless);
  return 0;
}
