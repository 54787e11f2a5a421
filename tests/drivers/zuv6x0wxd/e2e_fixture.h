// The fixture of the ZUV6x0WxD end-to-end tests: a controller from the
// family registry on a real pseudo-terminal against the simulated logger.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/ubComport.h"
#include "core/ubController.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "tests/core/framework_support.h"
#include "tests/core/link_support.h"
#include "tests/sim/SimZUV6x0WxD.h"

namespace zuv::test {

namespace fs = std::filesystem;

class E2E6x0 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.start());
    clock.attach(&sim);
    RegisterZUV6x0WxD();
    dir = fs::temp_directory_path() / ("zuv6x0e2e_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    savedFolderProc = ReadoutDataFolderProc;
    ReadoutDataFolderProc = [this] { return dir.string() + "/"; };

    const sim::SimLogger id = sim.logger();
    port.comport = sim.path();
    port.id_class = id.classId;
    port.id_ver_pc = id.versionPC;
    port.id_sn = id.serial;
    port.comport_handle = OpenComport(sim.path(), 9600, 3, nullptr);
    ASSERT_TRUE(port.comport_handle);
    bool isNew = false;
    c = dynamic_cast<TControllerZUV6x0WxD*>(list.addZuv(port, isNew));
    ASSERT_NE(c, nullptr);
    c->setActivePort(true);
  }
  void TearDown() override {
    list.Clear();
    clock.attach(nullptr);
    sim.stop();
    ReadoutDataFolderProc = savedFolderProc;
    fs::remove_all(dir);
  }

  Received run(TOrder order, TOrderConfigurationPtr cfg = nullptr) {
    const std::size_t before = gui.at(frame.handle(), WM_ZUV_FINISHED).size();
    c->startOrder(order, frame.handle(), cfg);
    EXPECT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }, 60000)) << OrderToText(order);
    const auto f = gui.at(frame.handle(), WM_ZUV_FINISHED);
    EXPECT_EQ(f.size(), before + 1);
    return f.empty() ? Received{} : f.back();
  }
  void ok(TOrder order) {
    const Received r = run(order);
    EXPECT_EQ(r.kind, msgOK) << OrderToText(order) << " code " << r.value;
  }

  // The requests of one group and sub-code in the order they came, as
  // (byte 2) values.
  std::vector<std::pair<int, int>> sequence() {
    std::vector<std::pair<int, int>> out;
    for (const auto& f : sim.frames())
      if (f.kind == sim::SimFrame::request) out.push_back({f.bytes[0] & 0x7F, f.bytes[1]});
    return out;
  }

  // The sections a setup write cleared, in order, with the clock as 100
  // and the reset as 200.
  std::vector<int> writeOrder() {
    std::vector<int> order;
    for (const auto& f : sim.frames()) {
      if (f.kind != sim::SimFrame::request) continue;
      const int g = f.bytes[0] & 0x7F, sub = f.bytes[1];
      if (g == 2 && sub == 17) order.push_back(f.bytes[2]);
      if (g == 4 && sub == 16 && f.bytes[2] == 0) order.push_back(100);
      if (g == 2 && sub == 128) order.push_back(200);
    }
    return order;
  }

  FastLinkClock clock;
  sim::SerialLoggerSim sim{sim::SimZUV6x0WxD::Identity(4711)};
  sim::SimZUV6x0WxD& logger = sim::SimZUV6x0WxD::Attach(sim);
  TZuvPort port;
  TControllerList list;
  GuiLoop gui{[this](int id) -> TBaseController* { return list.findController(id); }};
  MessageQueue& frame = gui.newWindow();
  TControllerZUV6x0WxD* c = nullptr;
  fs::path dir;
  std::function<std::string()> savedFolderProc;
};

}  // namespace zuv::test
