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
#include "tests/drivers/serial_e2e.h"
#include "tests/sim/SimZUV6x0WxD.h"

namespace zuv::test {

namespace fs = std::filesystem;

class E2E6x0 : public SerialFamilyE2E<TControllerZUV6x0WxD, sim::SimZUV6x0WxD, 4711, &RegisterZUV6x0WxD, 60000> {
 protected:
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
};

}  // namespace zuv::test
