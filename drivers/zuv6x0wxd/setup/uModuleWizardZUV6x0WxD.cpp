#include "drivers/zuv6x0wxd/setup/uModuleWizardZUV6x0WxD.h"

#include <algorithm>

#include "core/ucLanguage.h"
#include "platform/LoggerText.h"
#include "shell/settings/ubRegistry.h"

namespace zuv {

std::vector<TPickEntry> SsidEntries(const std::vector<std::string>& names) {
  std::vector<TPickEntry> out;
  for (const std::string& n : names) {
    if (n.empty()) continue;
    if (std::any_of(out.begin(), out.end(), [&](const TPickEntry& e) { return e.value == n; })) continue;
    out.push_back({n, n});
  }
  return out;
}

std::vector<TPickEntry> HostEntries(const std::string& cloudHost, const std::vector<TLocalAddress>& addresses) {
  std::vector<TPickEntry> out;
  if (!cloudHost.empty()) out.push_back({cloudHost, cloudHost});
  for (const TLocalAddress& a : addresses) out.push_back({a.address + ": " + a.interface, a.address});
  return out;
}

std::string WlanCloudHost() {
  try {
    shell::TZUVRegistry reg(shell::RegistryContext.storePath);
    if (reg.OpenKeyRead("\\WLAN")) {
      std::string host = reg.ReadS("CloudHost", kDefaultCloudHost);
      if (!host.empty()) return host;
    }
  } catch (...) {
    // An unreadable store gives the default like a missing value.
  }
  return kDefaultCloudHost;
}

TWlanKeyCheck CheckWlanKey(bool unlocked, const std::string& key, bool pwd63) {
  if (!unlocked || key.empty()) return wkNotWritten;
  const std::size_t n = Utf8Length(key);
  if (n < static_cast<std::size_t>(kWlanKeyMinChars)) return wkTooShort;
  if (n > static_cast<std::size_t>(WlanKeyLimit(pwd63))) return wkTooLong;
  return wkWrite;
}

std::string WlanKeyError(bool pwd63) {
  return FormatLangString(rsTheNetworkKeyMustHave, kWlanKeyMinChars, WlanKeyLimit(pwd63));
}

bool StoreWlanPage(const TWlanPageValues& page, TZUV6x0WxD& model) {
  const TWlanKeyCheck key = CheckWlanKey(page.keyUnlocked, page.key, model.WLAN_CFG_PWD63);
  if (key == wkTooShort || key == wkTooLong) return false;
  model.WLAN_CFG_SSID = page.ssid;
  model.WLAN_CFG_HOST = page.host;
  WipeSecret(model.WLAN_CFG_PWD);
  model.WLAN_CFG_PWD_WRITE = key == wkWrite;
  if (model.WLAN_CFG_PWD_WRITE) model.WLAN_CFG_PWD = page.key;
  return true;
}

bool BlePasswordValid(const std::string& pin) {
  if (pin.empty()) return true;
  return pin.size() == 4 && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TModuleStateTexts WlanStateTexts(const TKEWLANstateZUV6x0WxD& s) {
  return {s.getModulStateStr(), s.getModulResultStr(), s.getModulStateCodeStr()};
}

TModuleStateTexts BleStateTexts(const TKEBLEstateZUV6x0WxD& s) {
  return {s.getModulStateStr(), s.getStateStr(), s.getStateCodeStr()};
}

bool TModuleOrderChain::Write(const std::function<bool()>& store) {
  // A running order copies the models: the page waits for it.
  if (FPort.orderRunning()) return false;
  if (store && !store()) return false;
  const bool started = FPort.startOrder(orderWriteSettingsKE);
  FEnabled = !started;
  return started;
}

void TModuleOrderChain::Tick() {
  if (!FPort.orderRunning()) FPort.startOrder(orderReadKE);
}

TModuleReaction TModuleOrderChain::Completed(TOrder order, TZuvMessage result) {
  TModuleReaction r;
  if (result != msgOK) {
    // The chain ends here: nothing runs for it any more, so the buttons
    // come back rather than wait for a state read that may fail as well.
    FEnabled = true;
    return r;
  }
  switch (order) {
    case orderStartKE:
    case orderStopKE:
      FPort.startOrder(orderReadKE);
      break;
    case orderReadKE:
      r.showState = true;
      FEnabled = true;
      break;
    case orderWriteSettingsKE:
      // WLAN: the module needs a moment; the timer's next read enables the
      // buttons. BLE: the module is switched on again, then read.
      if (FKind == mkBLE) FPort.startOrder(orderStartKE);
      break;
    default:
      return r;
  }
  r.updateTile = true;
  return r;
}

}  // namespace zuv
