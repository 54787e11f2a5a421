// The WLAN pick lists: from injected lists, and from a minimal
// NetworkManager on a private dbus-daemon.
#include <gtest/gtest.h>

#include "drivers/zuv6x0wxd/wlan/uWLAN.h"
#include "tests/drivers/zuv6x0wxd/wlan/fake_network_manager.h"

namespace zuv {
namespace {

// Feeds the network and address listings from a source object and compares the lines they produce.
// ListSource and AddressList hand out whatever a test put in their public fields, so the texts are
// checked without any network service. The PrivateBus fixture instead lets the NetworkManager
// source read a fake service over a bus of its own. Its test reads the lists first and takes the
// service away afterwards, so its later checks depend on that order.
class ListSource : public IWlanSource {
 public:
  TWlanStep Interfaces(std::vector<TWlanInterface>& out, int& error) override {
    out = itfs;
    // The lists are filled even for a failing step, so the failure loop also shows that a failed
    // scan adds none of these names. The code -2 must reappear in the diagnostic text.
    error = step == wsOK ? 0 : -2;
    return step;
  }
  std::vector<TWlanInterface> itfs;
  TWlanStep step = wsOK;
};

class AddressList : public IAddressSource {
 public:
  void Addresses(std::vector<TLocalAddress>& out) override { out = all; }
  std::vector<TLocalAddress> all;
};

TEST(WlanList, NamesDiagnosticsAndFailures) {
  ListSource src;
  const std::string ssid32(32, 'N');
  TWlanAccessPoint psk{"LabNet-3", 71, 1, 0, 0x108};
  TWlanAccessPoint hidden{"", 20, 0, 0, 0};
  TWlanAccessPoint wide{ssid32, 50, 1, 0x104, 0};
  src.itfs = {{"wlan0", "/dev/1", {psk, hidden}}, {"wlan1", "/dev/2", {wide}}};

  // The scan appends, so the entry already in the list must stay first. The hidden network keeps
  // its place as an empty name.
  std::vector<std::string> names{"kept"};
  EXPECT_TRUE(ScanWlanNetworks(true, names, &src));
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "LabNet-3", "", ssid32}));

  std::vector<std::string> diag;
  EXPECT_TRUE(ScanWlanNetworks(false, diag, &src));
  // An interface takes three lines, the last one empty; each access point then takes five lines
  // and an empty one. Trailing spaces are part of the texts.
  const std::vector<std::string> want{
      "Interface wlan0", "GUID /dev/1", "",
      "Profile ", "NetworkName LabNet-3", "Signal Quality 71 %", "Auth Algorithm RSNA_PSK ", "Cipher Algorithm CCMP ", "",
      "Profile ", "NetworkName ", "Signal Quality 20 %", "Auth Algorithm 80211_OPEN ", "Cipher Algorithm NONE ", "",
      "Interface wlan1", "GUID /dev/2", "",
      "Profile ", "NetworkName " + ssid32, "Signal Quality 50 %", "Auth Algorithm WPA_PSK ", "Cipher Algorithm TKIP ", ""};
  EXPECT_EQ(diag, want);

  // No service: names-only adds nothing; the diagnostic listing says why.
  for (TWlanStep step : {wsOpen, wsEnumInterfaces}) {
    src.step = step;
    std::vector<std::string> none;
    EXPECT_FALSE(ScanWlanNetworks(true, none, &src));
    EXPECT_TRUE(none.empty());
    std::vector<std::string> why;
    EXPECT_FALSE(ScanWlanNetworks(false, why, &src));
    ASSERT_EQ(why.size(), 1u);
    EXPECT_EQ(why[0], step == wsOpen ? "Error Open CLient-2" : "Error Enum Interfaces -2");
  }
  EXPECT_EQ(AuthAlgorithmName(0), "");
  EXPECT_EQ(CipherAlgorithmName(0x100), "WPA_USE_GROUP OR RSN_USE_GROUP");
}

TEST(WlanList, LocalAddresses) {
  AddressList src;
  src.all = {{"192.168.1.20", "eth0"}, {"192.168.1.21", "eth0"}, {"0.0.0.0", "usb0"}, {"10.0.0.5", "wlan0"}};
  std::vector<std::string> lines;
  GetLocalIPAddressList(lines, &src);
  EXPECT_EQ(lines, (std::vector<std::string>{"192.168.1.20: eth0", "10.0.0.5: wlan0"}));

  // The real list never names the loopback interface.
  std::vector<std::string> real;
  GetLocalIPAddressList(real);
  for (const std::string& l : real) EXPECT_EQ(l.find("127.0.0.1"), std::string::npos) << l;
}

class PrivateBus : public ::testing::Test, public test::FakeNetworkManager {
 protected:
  void SetUp() override {
    if (!Available()) GTEST_SKIP() << "no dbus-daemon";
    const std::string why = Start();
    ASSERT_TRUE(why.empty()) << why;
  }
  // GoogleTest runs TearDown after a skipped or failed SetUp too, so Stop has to cope with a bus
  // that never started.
  void TearDown() override { Stop(); }
};

TEST_F(PrivateBus, CachedAccessPointsOfTheWifiDevicesWithoutAScan) {
  auto src = NetworkManagerWlanSource(address);
  std::vector<std::string> names;
  EXPECT_TRUE(ScanWlanNetworks(true, names, src.get()));
  EXPECT_EQ(names, (std::vector<std::string>{"LabNet-3", std::string(32, 'Z')}));
  std::vector<std::string> diag;
  EXPECT_TRUE(ScanWlanNetworks(false, diag, src.get()));
  ASSERT_GE(diag.size(), 4u);
  EXPECT_EQ(diag[0], "Interface wlp2s0") << "the ethernet device is not listed";
  EXPECT_EQ(diag[4], "NetworkName LabNet-3");
  EXPECT_EQ(diag[6], "Auth Algorithm RSNA_PSK ");
  EXPECT_EQ(fake.scans.load(), 0) << "the list is read, never a scan started";

  // A bus without the service: an empty list, no error.
  stop = true;
  // The service loop must have ended before this thread uses the server connection, because an
  // sd-bus connection may not be used by two threads at once.
  loop.join();
  sd_bus_release_name(server, "org.freedesktop.NetworkManager");
  sd_bus_flush(server);
  std::vector<std::string> none;
  EXPECT_FALSE(ScanWlanNetworks(true, none, src.get()));
  EXPECT_TRUE(none.empty());
  auto gone = NetworkManagerWlanSource("unix:path=" + (dir / "nobus").string());
  EXPECT_FALSE(ScanWlanNetworks(true, none, gone.get()));
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace zuv
