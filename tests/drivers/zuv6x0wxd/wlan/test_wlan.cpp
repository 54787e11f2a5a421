// The WLAN pick lists: from injected lists, and from a minimal
// NetworkManager on a private dbus-daemon.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

#include "drivers/zuv6x0wxd/wlan/uWLAN.h"

extern char** environ;

namespace zuv {
namespace {

class ListSource : public IWlanSource {
 public:
  TWlanStep Interfaces(std::vector<TWlanInterface>& out, int& error) override {
    out = itfs;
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

  std::vector<std::string> names{"kept"};
  EXPECT_TRUE(ScanWlanNetworks(true, names, &src));
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "LabNet-3", "", ssid32}));

  std::vector<std::string> diag;
  EXPECT_TRUE(ScanWlanNetworks(false, diag, &src));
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

// ---- a minimal NetworkManager on a private bus ----------------------------------------------

struct FakeAp {
  std::string ssid;
  std::uint8_t strength;
  std::uint32_t rsn;
};

struct FakeNM {
  std::vector<FakeAp> aps{{"LabNet-3", 80, 0x188}, {std::string(32, 'Z'), 30, 0}};
  std::atomic<int> scans{0};
};

int Reply(sd_bus_message* m, const std::vector<std::string>& paths) {
  sd_bus_message* r = nullptr;
  int e = sd_bus_message_new_method_return(m, &r);
  if (e < 0) return e;
  sd_bus_message_open_container(r, 'a', "o");
  for (const auto& p : paths) sd_bus_message_append(r, "o", p.c_str());
  sd_bus_message_close_container(r);
  e = sd_bus_send(nullptr, r, nullptr);
  sd_bus_message_unref(r);
  return e;
}

int GetDevices(sd_bus_message* m, void*, sd_bus_error*) {
  return Reply(m, {"/org/freedesktop/NetworkManager/Devices/1", "/org/freedesktop/NetworkManager/Devices/2"});
}
int GetAccessPoints(sd_bus_message* m, void* u, sd_bus_error*) {
  auto* nm = static_cast<FakeNM*>(u);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < nm->aps.size(); ++i)
    paths.push_back("/org/freedesktop/NetworkManager/AccessPoint/" + std::to_string(i));
  return Reply(m, paths);
}
int RequestScan(sd_bus_message* m, void* u, sd_bus_error*) {
  ++static_cast<FakeNM*>(u)->scans;
  return sd_bus_reply_method_return(m, "");
}
int DeviceType(sd_bus*, const char* path, const char*, const char*, sd_bus_message* r, void*, sd_bus_error*) {
  return sd_bus_message_append(r, "u", std::string(path).back() == '1' ? 2u : 1u);
}
int DeviceName(sd_bus*, const char* path, const char*, const char*, sd_bus_message* r, void*, sd_bus_error*) {
  return sd_bus_message_append(r, "s", std::string(path).back() == '1' ? "wlp2s0" : "enp1s0");
}
const FakeAp& ApOf(const char* path, void* u) {
  const std::string p(path);
  return static_cast<FakeNM*>(u)->aps.at(std::stoul(p.substr(p.rfind('/') + 1)));
}
int ApSsid(sd_bus*, const char* path, const char*, const char*, sd_bus_message* r, void* u, sd_bus_error*) {
  const FakeAp& ap = ApOf(path, u);
  return sd_bus_message_append_array(r, 'y', ap.ssid.data(), ap.ssid.size());
}
int ApStrength(sd_bus*, const char* path, const char*, const char*, sd_bus_message* r, void* u, sd_bus_error*) {
  return sd_bus_message_append(r, "y", ApOf(path, u).strength);
}
int ApRsn(sd_bus*, const char* path, const char*, const char*, sd_bus_message* r, void* u, sd_bus_error*) {
  return sd_bus_message_append(r, "u", ApOf(path, u).rsn);
}
int ApZero(sd_bus*, const char*, const char*, const char*, sd_bus_message* r, void*, sd_bus_error*) {
  return sd_bus_message_append(r, "u", 0u);
}

const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetDevices", "", "ao", GetDevices, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};
const sd_bus_vtable kDeviceVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("DeviceType", "u", DeviceType, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Interface", "s", DeviceName, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};
const sd_bus_vtable kWirelessVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetAccessPoints", "", "ao", GetAccessPoints, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RequestScan", "a{sv}", "", RequestScan, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};
const sd_bus_vtable kApVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Ssid", "ay", ApSsid, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Strength", "y", ApStrength, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Flags", "u", ApZero, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WpaFlags", "u", ApZero, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("RsnFlags", "u", ApRsn, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "no dbus-daemon";
    dir = std::filesystem::temp_directory_path() / ("zuvwlan_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string sock = (dir / "bus").string();
    std::ofstream(dir / "bus.conf") << "<busconfig><type>custom</type><listen>unix:path=" << sock
                                    << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                       "<allow receive_sender=\"*\"/><allow user=\"*\"/></policy></busconfig>\n";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string cfg = "--config-file=" + (dir / "bus.conf").string();
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(cfg.c_str()), const_cast<char*>("--nofork"),
                    const_cast<char*>("--print-address"), nullptr};
    ASSERT_EQ(posix_spawn(&daemon, "/usr/bin/dbus-daemon", &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // The daemon prints its address once it listens.
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    ASSERT_NE(line.find('\n'), std::string::npos) << "dbus-daemon did not start";
    address = line.substr(0, line.find('\n'));

    ASSERT_GE(sd_bus_new(&server), 0);
    ASSERT_GE(sd_bus_set_address(server, address.c_str()), 0);
    ASSERT_GE(sd_bus_set_bus_client(server, 1), 0);
    ASSERT_GE(sd_bus_start(server), 0);
    const std::string nm = "/org/freedesktop/NetworkManager";
    ASSERT_GE(sd_bus_add_object_vtable(server, nullptr, nm.c_str(), "org.freedesktop.NetworkManager", kRootVtable, &fake), 0);
    for (const char* d : {"/Devices/1", "/Devices/2"})
      ASSERT_GE(sd_bus_add_object_vtable(server, nullptr, (nm + d).c_str(), "org.freedesktop.NetworkManager.Device",
                                         kDeviceVtable, &fake),
                0);
    ASSERT_GE(sd_bus_add_object_vtable(server, nullptr, (nm + "/Devices/1").c_str(),
                                       "org.freedesktop.NetworkManager.Device.Wireless", kWirelessVtable, &fake),
              0);
    for (std::size_t i = 0; i < fake.aps.size(); ++i)
      ASSERT_GE(sd_bus_add_object_vtable(server, nullptr, (nm + "/AccessPoint/" + std::to_string(i)).c_str(),
                                         "org.freedesktop.NetworkManager.AccessPoint", kApVtable, &fake),
                0);
    ASSERT_GE(sd_bus_request_name(server, "org.freedesktop.NetworkManager", 0), 0);
    loop = std::thread([this] {
      while (!stop) {
        const int r = sd_bus_process(server, nullptr);
        if (r < 0) return;
        if (r == 0) sd_bus_wait(server, 50000);
      }
    });
  }
  void TearDown() override {
    stop = true;
    if (loop.joinable()) loop.join();
    if (server != nullptr) sd_bus_flush_close_unref(server);
    if (daemon > 0) {
      ::kill(daemon, SIGTERM);
      ::waitpid(daemon, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
  pid_t daemon = -1;
  std::string address;
  sd_bus* server = nullptr;
  FakeNM fake;
  std::atomic<bool> stop{false};
  std::thread loop;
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
