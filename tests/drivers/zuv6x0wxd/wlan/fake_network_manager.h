// A minimal NetworkManager on a private dbus-daemon, for the tests of the
// WLAN pick lists and of the screens that show them.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Serves enough of NetworkManager's D-Bus interface for a client to find one WLAN device and its
// access points. Start writes a bus configuration, spawns a dbus-daemon, reads its address from a
// pipe, registers the objects and then answers calls on a thread of its own until Stop. The
// handlers are plain functions that reach the access point list through the user data pointer.
// That thread reads the list without a lock, so fill it before Start, which also registers one
// object per entry.
extern char** environ;

namespace zuv::test {

struct FakeAp {
  std::string ssid;
  std::uint8_t strength;
  std::uint32_t rsn;
};

// scans is atomic because the bus thread counts while a test may read it. The second default entry
// has a 32-byte SSID, the longest the standard allows, and no RSN flags.
struct FakeNM {
  std::vector<FakeAp> aps{{"LabNet-3", 80, 0x188}, {std::string(32, 'Z'), 30, 0}};
  std::atomic<int> scans{0};
};

inline int Reply(sd_bus_message* m, const std::vector<std::string>& paths) {
  sd_bus_message* r = nullptr;
  int e = sd_bus_message_new_method_return(m, &r);
  if (e < 0) return e;
  sd_bus_message_open_container(r, 'a', "o");
  for (const auto& p : paths) sd_bus_message_append(r, "o", p.c_str());
  sd_bus_message_close_container(r);
  e = sd_bus_send(nullptr, r, nullptr);
  // Sending takes its own reference to the message, so the one made here is dropped whether or not
  // the send worked.
  sd_bus_message_unref(r);
  return e;
}

inline int GetDevices(sd_bus_message* m, void*, sd_bus_error*) {
  return Reply(m, {"/org/freedesktop/NetworkManager/Devices/1", "/org/freedesktop/NetworkManager/Devices/2"});
}
inline int GetAccessPoints(sd_bus_message* m, void* u, sd_bus_error*) {
  auto* nm = static_cast<FakeNM*>(u);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < nm->aps.size(); ++i)
    paths.push_back("/org/freedesktop/NetworkManager/AccessPoint/" + std::to_string(i));
  return Reply(m, paths);
}
inline int RequestScan(sd_bus_message* m, void* u, sd_bus_error*) {
  ++static_cast<FakeNM*>(u)->scans;
  return sd_bus_reply_method_return(m, "");
}
// NetworkManager numbers WLAN devices 2 and ethernet devices 1. The last character of the object
// path tells the two apart.
inline int DeviceType(sd_bus*, const char* path, const char*, const char*, sd_bus_message* r, void*, sd_bus_error*) {
  return sd_bus_message_append(r, "u", std::string(path).back() == '1' ? 2u : 1u);
}
inline int DeviceName(sd_bus*, const char* path, const char*, const char*, sd_bus_message* r, void*, sd_bus_error*) {
  return sd_bus_message_append(r, "s", std::string(path).back() == '1' ? "wlp2s0" : "enp1s0");
}
// The number after the last slash is the index into aps, as GetAccessPoints and Start build the
// paths.
inline const FakeAp& ApOf(const char* path, void* u) {
  const std::string p(path);
  return static_cast<FakeNM*>(u)->aps.at(std::stoul(p.substr(p.rfind('/') + 1)));
}
// Sent as a byte array and not as a string, since an SSID need not be valid text.
inline int ApSsid(sd_bus*, const char* path, const char*, const char*, sd_bus_message* r, void* u, sd_bus_error*) {
  const FakeAp& ap = ApOf(path, u);
  return sd_bus_message_append_array(r, 'y', ap.ssid.data(), ap.ssid.size());
}
inline int ApStrength(sd_bus*, const char* path, const char*, const char*, sd_bus_message* r, void* u, sd_bus_error*) {
  return sd_bus_message_append(r, "y", ApOf(path, u).strength);
}
inline int ApRsn(sd_bus*, const char* path, const char*, const char*, sd_bus_message* r, void* u, sd_bus_error*) {
  return sd_bus_message_append(r, "u", ApOf(path, u).rsn);
}
inline int ApZero(sd_bus*, const char*, const char*, const char*, sd_bus_message* r, void*, sd_bus_error*) {
  return sd_bus_message_append(r, "u", 0u);
}

// sd-bus keeps a pointer to each table, so they live at namespace scope. Without the UNPRIVILEGED
// flag it would turn away callers that lack privileges.
inline const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetDevices", "", "ao", GetDevices, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};
inline const sd_bus_vtable kDeviceVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("DeviceType", "u", DeviceType, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Interface", "s", DeviceName, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};
inline const sd_bus_vtable kWirelessVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetAccessPoints", "", "ao", GetAccessPoints, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RequestScan", "a{sv}", "", RequestScan, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};
inline const sd_bus_vtable kApVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Ssid", "ay", ApSsid, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Strength", "y", ApStrength, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Flags", "u", ApZero, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WpaFlags", "u", ApZero, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("RsnFlags", "u", ApRsn, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// A dbus-daemon of its own with a NetworkManager that lists `fake`'s
// access points on one WLAN device (and an ethernet device beside it).
class FakeNetworkManager {
 public:
  static bool Available() { return ::access("/usr/bin/dbus-daemon", X_OK) == 0; }
  // Empty when the bus and the service run, else what failed.
  std::string Start(const std::string& name = "zuvwlan") {
    // The process id keeps parallel test processes apart; two objects in one process need
    // different names.
    dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string sock = (dir / "bus").string();
    // The temporary stream is closed at the end of the statement, so the configuration is on disk
    // before the daemon starts. The policy lets the service own any name.
    std::ofstream(dir / "bus.conf") << "<busconfig><type>custom</type><listen>unix:path=" << sock
                                    << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                       "<allow receive_sender=\"*\"/><allow user=\"*\"/></policy></busconfig>\n";
    int out[2];
    if (::pipe(out) != 0) return "pipe";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string cfg = "--config-file=" + (dir / "bus.conf").string();
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(cfg.c_str()), const_cast<char*>("--nofork"),
                    const_cast<char*>("--print-address"), nullptr};
    const int spawned = posix_spawn(&daemon, "/usr/bin/dbus-daemon", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) {
      // Marks that there is no child, so that Stop does not signal or wait for one.
      daemon = -1;
      ::close(out[0]);
      ::close(out[1]);
      return "dbus-daemon could not be started";
    }
    ::close(out[1]);
    // The daemon prints its address once it listens.
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      // The parent has closed its write end, so a daemon that dies early shows up here as end of
      // file and not as a ten-second wait.
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (line.find('\n') == std::string::npos) return "dbus-daemon did not start";
    address = line.substr(0, line.find('\n'));

    if (sd_bus_new(&server) < 0 || sd_bus_set_address(server, address.c_str()) < 0 ||
        sd_bus_set_bus_client(server, 1) < 0 || sd_bus_start(server) < 0)
      return "bus set-up";
    const std::string nm = "/org/freedesktop/NetworkManager";
    const auto add = [&](const std::string& path, const char* interface, const sd_bus_vtable* vtable) {
      return sd_bus_add_object_vtable(server, nullptr, (nm + path).c_str(), interface, vtable, &fake) >= 0;
    };
    bool served = add("", "org.freedesktop.NetworkManager", kRootVtable);
    // Both devices get the general interface, but only the first gets the wireless one.
    for (const char* d : {"/Devices/1", "/Devices/2"})
      served = served && add(d, "org.freedesktop.NetworkManager.Device", kDeviceVtable);
    served = served && add("/Devices/1", "org.freedesktop.NetworkManager.Device.Wireless", kWirelessVtable);
    for (std::size_t i = 0; i < fake.aps.size(); ++i)
      served = served && add("/AccessPoint/" + std::to_string(i), "org.freedesktop.NetworkManager.AccessPoint", kApVtable);
    // The name is claimed last, so a client that sees it finds the objects already in place.
    if (!served || sd_bus_request_name(server, "org.freedesktop.NetworkManager", 0) < 0) return "bus set-up";
    // From here on this thread alone works on server until Stop has joined it. The wait ends after
    // 50 ms at the latest, so a stop request is soon noticed.
    loop = std::thread([this] {
      while (!stop) {
        const int r = sd_bus_process(server, nullptr);
        if (r < 0) return;
        if (r == 0) sd_bus_wait(server, 50000);
      }
    });
    return {};
  }
  ~FakeNetworkManager() { Stop(); }
  // The order matters: the thread is joined before its connection is closed, and the daemon ends
  // after both. Each step checks its own state, so a second call or a call after a failed Start
  // does nothing more than is needed.
  void Stop() {
    stop = true;
    if (loop.joinable()) loop.join();
    if (server != nullptr) sd_bus_flush_close_unref(server);
    server = nullptr;
    // kill with -1 would signal every process the user may reach, hence the test for a real id.
    // waitpid then collects the child.
    if (daemon > 0) {
      ::kill(daemon, SIGTERM);
      ::waitpid(daemon, nullptr, 0);
    }
    daemon = -1;
    if (!dir.empty()) std::filesystem::remove_all(dir);
    dir.clear();
  }

  std::filesystem::path dir;
  pid_t daemon = -1;
  std::string address;
  sd_bus* server = nullptr;
  FakeNM fake;
  // Stop does not set this back, so an object serves for one run.
  std::atomic<bool> stop{false};
  std::thread loop;
};

}  // namespace zuv::test
