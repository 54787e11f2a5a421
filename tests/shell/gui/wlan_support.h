// What the ZUV6x0WxD Setup view tests of the Wi-Fi module share: the one
// local address the wizards offer as the destination, and a module that
// already holds a network.
#pragma once
#include <vector>

#include "drivers/zuv6x0wxd/wlan/uWLAN.h"
#include "tests/sim/SimZUV6x0WxDModule.h"

namespace zuv::gui::test {

class LocalAddresses : public IAddressSource {
 public:
  void Addresses(std::vector<TLocalAddress>& out) override { out = {{"192.168.1.5", "eth0"}}; }
};

// The network "OldNet" with the key "old-key-77", sending to "old.example".
inline void HoldOldNetwork(sim::SimKEModule& m) {
  m.settings.ssid = "OldNet";
  m.settings.key = "old-key-77";
  m.settings.host = "old.example";
}

}  // namespace zuv::gui::test
