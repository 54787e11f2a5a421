/*
 * Lists the Wi-Fi networks NetworkManager already knows and the PC's IPv4 addresses, each through
 * a source object the caller may replace. A network listing goes from the bus connection to the
 * device paths and on to the access points of each Wi-Fi device, and reports the step it reached
 * with an error number. ScanWlanNetworks turns that result into text lines, deriving algorithm
 * values from the access point flags and names from the values. For addresses, the system source
 * drops loopback and non-IPv4 entries, and LocalIPv4Addresses then keeps at most one per
 * interface.
 */
#include "drivers/zuv6x0wxd/wlan/uWLAN.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdio>

#include "platform/LoggerText.h"

namespace zuv {

namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kRoot = "/org/freedesktop/NetworkManager";
constexpr const char* kDevice = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kAccessPoint = "org.freedesktop.NetworkManager.AccessPoint";
constexpr std::uint32_t kDeviceTypeWifi = 2;
// A blocked service must not hold the setup screen for long.
constexpr std::uint64_t kCallTimeoutUs = 2000000;

// NetworkManager's 802.11 flags.
constexpr std::uint32_t kApPrivacy = 0x1;
constexpr std::uint32_t kSecPairWep40 = 0x1, kSecPairWep104 = 0x2, kSecPairTkip = 0x4, kSecPairCcmp = 0x8;
constexpr std::uint32_t kSecKeyMgmtPsk = 0x100, kSecKeyMgmt8021x = 0x200;

// Owns the connection for one listing. The destructor closes it however Interfaces returns, also
// when opening stopped half-way with the object already allocated.
struct Bus {
  sd_bus* bus = nullptr;
  ~Bus() {
    if (bus != nullptr) sd_bus_flush_close_unref(bus);
  }
};
// Owns one reply. Strings and arrays read from a message point into it, so they must be copied
// before this goes out of scope.
struct Reply {
  sd_bus_message* m = nullptr;
  ~Reply() { sd_bus_message_unref(m); }
};
struct Error {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  ~Error() { sd_bus_error_free(&e); }
};

// Appends the object paths of an array reply to `out`; a negative errno means the message could
// not be read. The read returns 1 per path and 0 at the end of the array, so an empty array counts
// as success. Paths appended before a failure stay in `out`.
int ReadPaths(sd_bus_message* m, std::vector<std::string>& out) {
  int r = sd_bus_message_enter_container(m, 'a', "o");
  if (r < 0) return r;
  const char* path = nullptr;
  while ((r = sd_bus_message_read(m, "o", &path)) > 0) out.emplace_back(path);
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

class NetworkManagerSource : public IWlanSource {
 public:
  explicit NetworkManagerSource(std::string address) : FAddress(std::move(address)) {}

  // A failed path list ends the listing with its step, while a device whose type cannot be read is
  // only skipped. Replies and errors live in inner blocks, so each of these calls starts with
  // fresh ones.
  TWlanStep Interfaces(std::vector<TWlanInterface>& out, int& error) override {
    Bus b;
    error = open(b);
    if (error < 0) return wsOpen;
    // The limit applies to each call, so a listing over several devices can take longer than this
    // in sum.
    sd_bus_set_method_call_timeout(b.bus, kCallTimeoutUs);
    std::vector<std::string> devices;
    {
      Reply reply;
      Error e;
      error = sd_bus_call_method(b.bus, kService, kRoot, kService, "GetDevices", &e.e, &reply.m, "");
      if (error >= 0) error = ReadPaths(reply.m, devices);
      if (error < 0) return wsEnumInterfaces;
    }
    for (const std::string& dev : devices) {
      std::uint32_t type = 0;
      {
        Error e;
        if (sd_bus_get_property_trivial(b.bus, kService, dev.c_str(), kDevice, "DeviceType", &e.e, 'u', &type) < 0)
          continue;
      }
      if (type != kDeviceTypeWifi) continue;
      TWlanInterface itf;
      itf.id = dev;
      {
        Error e;
        char* name = nullptr;
        // A device without a readable name is still listed, with an empty name.
        if (sd_bus_get_property_string(b.bus, kService, dev.c_str(), kDevice, "Interface", &e.e, &name) >= 0 &&
            name != nullptr)
          itf.name = name;
        // The string was allocated for the caller; after a failed call the pointer is still null,
        // which free accepts.
        free(name);
      }
      // Stored before its access points are requested, so that on wsNetworkList the interface that
      // failed is the last one in `out`. ScanWlanNetworks relies on this order.
      out.push_back(itf);
      std::vector<std::string> aps;
      {
        Reply reply;
        Error e;
        error = sd_bus_call_method(b.bus, kService, dev.c_str(), kWireless, "GetAccessPoints", &e.e, &reply.m, "");
        if (error >= 0) error = ReadPaths(reply.m, aps);
        if (error < 0) return wsNetworkList;
      }
      for (const std::string& ap : aps) {
        TWlanAccessPoint a;
        // An access point that went away between the two calls is left out.
        if (readAccessPoint(b.bus, ap, a)) out.back().accessPoints.push_back(std::move(a));
      }
    }
    // A successful call can leave a positive number here; with wsOK the caller gets 0.
    error = 0;
    return wsOK;
  }

 private:
  // An empty address means the system bus. Otherwise the address and the client mode have to be
  // set before the start, since they decide how the connection is made.
  int open(Bus& b) {
    if (FAddress.empty()) return sd_bus_open_system(&b.bus);
    int r = sd_bus_new(&b.bus);
    if (r < 0) return r;
    if ((r = sd_bus_set_address(b.bus, FAddress.c_str())) < 0) return r;
    // Makes the connection register with a message bus; without it the peer would be treated as a
    // direct partner and calls to a service name would not be routed.
    if ((r = sd_bus_set_bus_client(b.bus, 1)) < 0) return r;
    return sd_bus_start(b.bus);
  }

  // Only the SSID decides the result: without it the access point is dropped, while a strength
  // that cannot be read stays 0.
  static bool readAccessPoint(sd_bus* bus, const std::string& path, TWlanAccessPoint& a) {
    {
      Reply reply;
      Error e;
      if (sd_bus_get_property(bus, kService, path.c_str(), kAccessPoint, "Ssid", &e.e, &reply.m, "ay") < 0) return false;
      const void* data = nullptr;
      std::size_t size = 0;
      if (sd_bus_message_read_array(reply.m, 'y', &data, &size) < 0) return false;
      // Copied by length, because an SSID may contain zero bytes and the data belongs to the
      // reply.
      a.ssid.assign(static_cast<const char*>(data), size);
    }
    Error e;
    std::uint8_t strength = 0;
    // A byte can hold up to 255, so a reported 130 becomes 100 to keep the field's range.
    if (sd_bus_get_property_trivial(bus, kService, path.c_str(), kAccessPoint, "Strength", &e.e, 'y', &strength) >= 0)
      a.strength = std::min<int>(strength, 100);
    sd_bus_get_property_trivial(bus, kService, path.c_str(), kAccessPoint, "Flags", &e.e, 'u', &a.flags);
    sd_bus_get_property_trivial(bus, kService, path.c_str(), kAccessPoint, "WpaFlags", &e.e, 'u', &a.wpaFlags);
    sd_bus_get_property_trivial(bus, kService, path.c_str(), kAccessPoint, "RsnFlags", &e.e, 'u', &a.rsnFlags);
    return true;
  }

  std::string FAddress;
};

// If getifaddrs fails, `out` stays as it was, so the caller sees no addresses rather than an
// error.
class GetifaddrsSource : public IAddressSource {
 public:
  void Addresses(std::vector<TLocalAddress>& out) override {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return;
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
      // An interface without an address has a null ifa_addr, so that test must come before the
      // family is read.
      if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || i->ifa_name == nullptr) continue;
      if ((i->ifa_flags & IFF_LOOPBACK) != 0) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
      if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
      // Address and name are copied into strings here, which lets the list be freed after the
      // loop.
      out.push_back({text, i->ifa_name});
    }
    ::freeifaddrs(list);
  }
};

}  // namespace

std::unique_ptr<IWlanSource> NetworkManagerWlanSource(const std::string& address) {
  return std::make_unique<NetworkManagerSource>(address);
}

std::unique_ptr<IAddressSource> SystemAddressSource() { return std::make_unique<GetifaddrsSource>(); }

std::string AuthAlgorithmName(std::uint32_t v) {
  switch (v) {
    case 1: return "80211_OPEN";
    case 2: return "80211_SHARED_KEY";
    case 3: return "WPA";
    case 4: return "WPA_PSK";
    case 5: return "WPA_NONE";
    case 6: return "RSNA";
    case 7: return "RSNA_PSK";
    case 0x80000000u: return "IHV_START";
    case 0xFFFFFFFFu: return "IHV_END";
    default: return "";
  }
}

std::string CipherAlgorithmName(std::uint32_t v) {
  switch (v) {
    case 0: return "NONE";
    case 1: return "WEP40";
    case 2: return "TKIP";
    case 4: return "CCMP";
    case 5: return "WEP104";
    case 0x100: return "WPA_USE_GROUP OR RSN_USE_GROUP";
    case 0x101: return "WEP";
    case 0x80000000u: return "IHV_START";
    case 0xFFFFFFFFu: return "IHV_END";
    default: return "";
  }
}

// RSN is tested before WPA and a pre-shared key before 802.1X, so a mixed access point is named by
// the first match. With rsnFlags 0x108 and wpaFlags 0x104 the result is 7, RSNA_PSK; with only
// wpaFlags 0x104 it is 4, WPA_PSK.
std::uint32_t AuthAlgorithmOf(const TWlanAccessPoint& ap) {
  if ((ap.rsnFlags & kSecKeyMgmtPsk) != 0) return 7;
  if ((ap.rsnFlags & kSecKeyMgmt8021x) != 0) return 6;
  if ((ap.wpaFlags & kSecKeyMgmtPsk) != 0) return 4;
  if ((ap.wpaFlags & kSecKeyMgmt8021x) != 0) return 3;
  return 1;
}

std::uint32_t CipherAlgorithmOf(const TWlanAccessPoint& ap) {
  // The two flag sets are not merged: as soon as an RSN bit is set, the WPA ciphers no longer
  // count. Within the chosen set the tests run from CCMP down to WEP40, so 0xC (CCMP and TKIP)
  // gives 4.
  const std::uint32_t f = ap.rsnFlags != 0 ? ap.rsnFlags : ap.wpaFlags;
  if ((f & kSecPairCcmp) != 0) return 4;
  if ((f & kSecPairTkip) != 0) return 2;
  if ((f & kSecPairWep104) != 0) return 5;
  if ((f & kSecPairWep40) != 0) return 1;
  // Privacy without a listed pairwise cipher is reported as WEP. An access point with flags 0x1
  // and both other sets 0 gives 0x101 here and 1, 80211_OPEN, as its authentication.
  if ((ap.flags & kApPrivacy) != 0) return 0x101;
  return 0;
}

// Lines are appended and nothing is cleared. In names-only mode the errors add no line, so the
// return value is the only sign of them.
bool ScanWlanNetworks(bool namesOnly, std::vector<std::string>& list, IWlanSource* source) {
  std::unique_ptr<IWlanSource> own;
  if (source == nullptr) {
    own = NetworkManagerWlanSource();
    source = own.get();
  }
  std::vector<TWlanInterface> itfs;
  int error = 0;
  const TWlanStep step = source->Interfaces(itfs, error);
  const bool diag = !namesOnly;
  if (step == wsOpen) {
    if (diag) list.push_back("Error Open CLient" + std::to_string(error));
    return false;
  }
  if (step == wsEnumInterfaces) {
    if (diag) list.push_back("Error Enum Interfaces " + std::to_string(error));
    return false;
  }
  for (std::size_t k = 0; k < itfs.size(); ++k) {
    const TWlanInterface& itf = itfs[k];
    if (diag) {
      list.push_back("Interface " + itf.name);
      list.push_back("GUID " + itf.id);
      list.push_back("");
    }
    // Only the last interface lacks its list. With two interfaces and a failure at the second, the
    // first is listed in full, the second gets its heading and the error line, and names already
    // appended stay in `list` although the result is false.
    if (step == wsNetworkList && k + 1 == itfs.size()) {
      if (diag) list.push_back("Error WlanGetAvailableNetworkList " + std::to_string(error));
      return false;
    }
    for (const TWlanAccessPoint& ap : itf.accessPoints) {
      // The SSID bytes one character each, so the exact bytes go back to
      // the module when the name is picked.
      const std::string name = Latin1ToUtf8(ap.ssid);
      if (!diag) {
        list.push_back(name);
        continue;
      }
      list.push_back("Profile ");
      list.push_back("NetworkName " + name);
      list.push_back("Signal Quality " + std::to_string(ap.strength) + " %");
      list.push_back("Auth Algorithm " + AuthAlgorithmName(AuthAlgorithmOf(ap)) + " ");
      list.push_back("Cipher Algorithm " + CipherAlgorithmName(CipherAlgorithmOf(ap)) + " ");
      list.push_back("");
    }
  }
  return true;
}

std::vector<TLocalAddress> LocalIPv4Addresses(IAddressSource* source) {
  std::unique_ptr<IAddressSource> own;
  if (source == nullptr) {
    own = SystemAddressSource();
    source = own.get();
  }
  std::vector<TLocalAddress> all;
  source->Addresses(all);
  std::vector<std::string> seen;
  std::vector<TLocalAddress> out;
  for (const TLocalAddress& a : all) {
    // The first IPv4 address of each interface.
    if (std::find(seen.begin(), seen.end(), a.interface) != seen.end()) continue;
    seen.push_back(a.interface);
    if (a.address == "0.0.0.0") continue;
    out.push_back(a);
  }
  return out;
}

void GetLocalIPAddressList(std::vector<std::string>& list, IAddressSource* source) {
  for (const TLocalAddress& a : LocalIPv4Addresses(source)) list.push_back(a.address + ": " + a.interface);
}

}  // namespace zuv
