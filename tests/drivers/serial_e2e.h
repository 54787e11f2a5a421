// The fixture of the serial families' end-to-end tests: a controller from
// the family registry runs its orders over a real pseudo-terminal against
// the family's simulated logger.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "core/ubComport.h"
#include "core/ubController.h"
#include "tests/core/framework_support.h"
#include "tests/core/link_support.h"

namespace zuv::test {

// TCtrl is the family's controller, TSim its simulated logger; the family
// registers itself through Register; an order gets DeadlineMs to finish.
template <class TCtrl, class TSim, int Serial, void (*Register)(), int DeadlineMs>
class SerialFamilyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.start());
    clock.attach(&sim);
    Register();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          (std::string(info->test_suite_name()) + "_" + std::to_string(::getpid()) + "_" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    readoutFolder = std::make_shared<TReadoutConfiguration>(dir.string() + "/");

    const sim::SimLogger id = sim.logger();
    port.comport = sim.path();
    port.id_class = id.classId;
    port.id_ver_pc = id.versionPC;
    port.id_sn = id.serial;
    port.comport_handle = OpenComport(sim.path(), 9600, 3, nullptr);
    ASSERT_TRUE(port.comport_handle);
    bool isNew = false;
    c = dynamic_cast<TCtrl*>(list.addZuv(port, isNew));
    ASSERT_NE(c, nullptr);
    c->setActivePort(true);
  }
  void TearDown() override {
    list.Clear();
    clock.attach(nullptr);
    sim.stop();
    std::filesystem::remove_all(dir);
  }

  // Runs one order to its finish message. A read-out writes into the
  // test's folder unless the test gives another configuration.
  Received run(TOrder order, TOrderConfigurationPtr cfg = nullptr) {
    if (cfg == nullptr && order == orderRecordsReadout) cfg = readoutFolder;
    const std::size_t before = gui.at(frame.handle(), WM_ZUV_FINISHED).size();
    c->startOrder(order, frame.handle(), cfg);
    EXPECT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }, DeadlineMs)) << OrderToText(order);
    const auto f = gui.at(frame.handle(), WM_ZUV_FINISHED);
    EXPECT_EQ(f.size(), before + 1);
    return f.empty() ? Received{} : f.back();
  }
  void ok(TOrder order) {
    const Received r = run(order);
    EXPECT_EQ(r.kind, msgOK) << OrderToText(order) << " code " << r.value;
  }

  FastLinkClock clock;
  sim::SerialLoggerSim sim{TSim::Identity(Serial)};
  TSim& logger = TSim::Attach(sim);
  TZuvPort port;
  TControllerList list;
  GuiLoop gui{[this](int id) -> TBaseController* { return list.findController(id); }};
  MessageQueue& frame = gui.newWindow();
  TCtrl* c = nullptr;
  std::filesystem::path dir;
  TOrderConfigurationPtr readoutFolder;
};

}  // namespace zuv::test
