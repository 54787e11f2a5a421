// A ZUV610C simulator on a pty with the command set bound to it through the
// real port and transport.
#pragma once
#include <gtest/gtest.h>

#include "core/ubComport.h"
#include "core/ubTransfer.h"
#include "drivers/zuv610c/uCommandZUV610C.h"
#include "tests/core/link_support.h"
#include "tests/sim/SimZUV610C.h"

namespace zuv::test {

class Sim610Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.start());
    clock.attach(&sim);
    port = OpenComport(sim.path(), 9600, 1, nullptr);
    ASSERT_TRUE(port);
    transfer.openComport2(port.get());
    cmd.setTransfer(&transfer);
    transfer.setTxBaudrateProc([this](std::uint8_t idx, bool& r) { cmd.setBaudrate(idx, r); });
  }
  void TearDown() override {
    CloseComport(port);
    clock.attach(nullptr);
    sim.stop();
  }

  FastLinkClock clock;
  sim::SerialLoggerSim sim{sim::SimZUV610C::Identity()};
  sim::SimZUV610C& logger = sim::SimZUV610C::Attach(sim);
  THandle port;
  TComTransfer transfer;
  TCommandZUV610c cmd;
};

}  // namespace zuv::test
