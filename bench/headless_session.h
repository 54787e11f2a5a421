// One simulated logger's controller in a list of its own, without windows:
// its orders run on workers and finish through a message loop of the
// benchmark's own, as the baselines of the window benchmarks need.
#pragma once
#include "core/ubController.h"
#include "tests/core/framework_support.h"
#include "tests/sim/SerialLoggerSim.h"

namespace zuv::bench {

struct HeadlessController {
  explicit HeadlessController(sim::SerialLoggerSim& sim)
      : port(test::IdentifiedSerialPort(sim.path(), sim.logger())),
        gui([this](int id) -> TBaseController* { return list.findController(id); }),
        frame(gui.newWindow()) {
    bool isNew = false;
    c = list.addZuv(port, isNew);
    if (c) c->setActivePort(true);
  }
  // Runs one order to its end; true when it finished with OK.
  bool run(TOrder o, TOrderConfigurationPtr cfg = nullptr, int timeoutMs = 600000) {
    c->startOrder(o, frame.handle(), std::move(cfg));
    gui.pumpUntil([&] { return !c->HasPendingWork(); }, timeoutMs);
    const auto f = gui.at(frame.handle(), WM_ZUV_FINISHED);
    return !f.empty() && f.back().kind == msgOK;
  }

  TZuvPort port;
  TControllerList list;
  test::GuiLoop gui;
  MessageQueue& frame;
  TController* c = nullptr;
};

}  // namespace zuv::bench
