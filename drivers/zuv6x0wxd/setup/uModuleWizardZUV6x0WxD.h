// The rules behind the two module wizards of a ZUV6x0WxD logger (WLAN and
// BLE connection test): the pick lists, which carry each entry's value
// apart from its caption; the network-key and BLE-password rules; and the
// chain of module orders (switch on or off, read the state, write the
// settings) as a state machine over a small controller interface, so that
// it runs headless against a fake.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/utOrder.h"
#include "core/ubMessages.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/wlan/uWLAN.h"

namespace zuv {

// ---- pick lists -----------------------------------------------------------------------------

// A list entry: what the user sees, and what choosing it puts into the
// field. A caption is never parsed back into a value.
struct TPickEntry {
  std::string caption;
  std::string value;
  bool operator==(const TPickEntry&) const = default;
};

// The scanned network names, one entry each in scan order; hidden networks
// (empty names) and repeats are left out.
std::vector<TPickEntry> SsidEntries(const std::vector<std::string>& names);
// The destination list: the cloud host first, then one entry per local
// address, captioned "address: interface" and carrying the address only.
std::vector<TPickEntry> HostEntries(const std::string& cloudHost, const std::vector<TLocalAddress>& addresses);

// The host the loggers send their data to by default: the registry value
// WLAN\CloudHost, else kDefaultCloudHost.
inline constexpr const char* kDefaultCloudHost = "data.zuvotec.com";
std::string WlanCloudHost();

// ---- field rules ----------------------------------------------------------------------------

// The longest network name and host the wizard takes.
inline constexpr int kWlanSsidChars = 27;
inline constexpr int kWlanHostChars = 55;
// The shortest key WPA2 takes.
inline constexpr int kWlanKeyMinChars = 8;
// The longest key the module takes: 63 characters when it says so, else 27.
constexpr int WlanKeyLimit(bool pwd63) { return pwd63 ? 63 : 27; }

enum TWlanKeyCheck {
  wkNotWritten,  // locked or empty: the module keeps its key
  wkWrite,       // 8 characters up to the limit: written
  wkTooShort,
  wkTooLong,
};
// Lengths count characters, not bytes.
TWlanKeyCheck CheckWlanKey(bool unlocked, const std::string& key, bool pwd63);
// The message for wkTooShort / wkTooLong (never repeats the key).
std::string WlanKeyError(bool pwd63);

// What "Apply to data logger" takes from the page.
struct TWlanPageValues {
  std::string ssid, key, host;
  bool keyUnlocked = false;
};
// Puts the page's values into `model` (the key only when it is to be
// written; otherwise the model holds no key and WLAN_CFG_PWD_WRITE is
// false). False, with the model unchanged, when the key breaks its rule.
bool StoreWlanPage(const TWlanPageValues& page, TZUV6x0WxD& model);

// Empty, or exactly four of "0".."9".
bool BlePasswordValid(const std::string& pin);

// ---- module state ---------------------------------------------------------------------------

struct TModuleStateTexts {
  std::string first, second, third;
};
// WLAN: state, result, state code. BLE: module, state, code.
TModuleStateTexts WlanStateTexts(const TKEWLANstateZUV6x0WxD& s);
TModuleStateTexts BleStateTexts(const TKEBLEstateZUV6x0WxD& s);

// ---- the order chain ------------------------------------------------------------------------

// The controller as the module wizards use it: orders go to the wizard's
// own window.
class IModuleOrderPort {
 public:
  virtual ~IModuleOrderPort() = default;
  // True when the order was started now; false when it was refused or
  // queued behind a running one.
  virtual bool startOrder(TOrder order) = 0;
  virtual bool orderRunning() const = 0;
};

enum TModuleKind { mkWLAN, mkBLE };

// What the window does after a finished order.
struct TModuleReaction {
  bool showState = false;   // refresh the state fields
  bool updateTile = false;  // refresh the logger tile
};

// WLAN: 9/10 -> 11 -> show and enable; 12 -> wait for the timer's read.
// BLE: 12 -> 9 -> 11 -> show and enable. A failed or declined order ends
// the chain and enables the buttons.
class TModuleOrderChain {
 public:
  TModuleOrderChain(TModuleKind kind, IModuleOrderPort& port) : FKind(kind), FPort(port) {}

  // Apply, Activate and Deactivate (and the BLE password group) together.
  bool ButtonsEnabled() const { return FEnabled; }
  void Activate() { startFromButton(orderStartKE); }
  void Deactivate() { startFromButton(orderStopKE); }
  // The settings write, only while no order runs: `store` puts the page
  // into the copies and may refuse (false). True when the order started.
  bool Write(const std::function<bool()>& store);
  // The state timer: a state read while no order runs.
  void Tick();
  TModuleReaction Completed(TOrder order, TZuvMessage result);

 private:
  void startFromButton(TOrder order) { FEnabled = !FPort.startOrder(order); }

  TModuleKind FKind;
  IModuleOrderPort& FPort;
  bool FEnabled = true;
};

}  // namespace zuv
