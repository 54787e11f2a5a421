// The two pick lists of the WLAN setup screens: the networks the PC sees
// (for the network name a logger's module joins) and the PC's own IPv4
// addresses (for the server host the module sends to).
//
// Networks come from NetworkManager's cached access points over D-Bus
// (read-only: no scan is triggered), addresses from getifaddrs. Both sit
// behind small source interfaces so that tests hand in their own lists.
// A source that is missing gives an empty list, never an error.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuv {

struct TWlanAccessPoint {
  std::string ssid;  // the SSID bytes as they came
  int strength = 0;  // 0..100
  std::uint32_t flags = 0, wpaFlags = 0, rsnFlags = 0;  // NetworkManager's 802.11 flags
};

struct TWlanInterface {
  std::string name;  // e.g. wlan0
  std::string id;    // the service's own name of the device
  std::vector<TWlanAccessPoint> accessPoints;
};

// Where a listing stopped.
enum TWlanStep { wsOK, wsOpen, wsEnumInterfaces, wsNetworkList };

class IWlanSource {
 public:
  virtual ~IWlanSource() = default;
  // Fills `out`; on a failure the step it failed in and an error number
  // (a negative errno). At wsNetworkList the last interface in `out` is
  // the one whose list could not be fetched.
  virtual TWlanStep Interfaces(std::vector<TWlanInterface>& out, int& error) = 0;
};

struct TLocalAddress {
  std::string address;    // dotted IPv4
  std::string interface;  // e.g. eth0
};

class IAddressSource {
 public:
  virtual ~IAddressSource() = default;
  virtual void Addresses(std::vector<TLocalAddress>& out) = 0;
};

// NetworkManager on the system bus, or on the bus at `address` (tests).
std::unique_ptr<IWlanSource> NetworkManagerWlanSource(const std::string& address = {});
// getifaddrs: every interface's IPv4 addresses, loopback excluded.
std::unique_ptr<IAddressSource> SystemAddressSource();

// The platform's authentication and cipher algorithm values the
// diagnostic listing names; "" for an unknown value.
std::string AuthAlgorithmName(std::uint32_t value);
std::string CipherAlgorithmName(std::uint32_t value);
// The algorithm values of an access point, from its flags.
std::uint32_t AuthAlgorithmOf(const TWlanAccessPoint& ap);
std::uint32_t CipherAlgorithmOf(const TWlanAccessPoint& ap);

// Appends one line per visible network: with namesOnly its network name
// (hidden networks give an empty line), else a diagnostic listing per
// interface. False when the service could not be reached (nothing is
// added in names-only mode). Null source: NetworkManager.
bool ScanWlanNetworks(bool namesOnly, std::vector<std::string>& list, IWlanSource* source = nullptr);
// The first IPv4 address of every interface that has one other than
// 0.0.0.0, loopback excluded, in the source's order. Null source:
// getifaddrs.
std::vector<TLocalAddress> LocalIPv4Addresses(IAddressSource* source = nullptr);
// Appends "address: interface" for the first IPv4 address of every
// interface that has one other than 0.0.0.0, loopback excluded. Null
// source: getifaddrs.
void GetLocalIPAddressList(std::vector<std::string>& list, IAddressSource* source = nullptr);

}  // namespace zuv
