/*
 * Turns the raw state bytes of the WLAN and BLE modules into display texts and a busy or idle
 * figure. The WLAN texts are fixed English, while the BLE state is looked up in the UI language.
 * The getters work on the object's current fields alone, so a screen can copy a state with
 * CopyFrom and format it later.
 */
#include "drivers/zuv6x0wxd/kestate/uKEStateZUV6x0WxD.h"

#include <fmt/format.h>

#include "core/ucLanguage.h"

namespace zuv {

namespace {
// The module's own result texts; they are not translated.
constexpr const char* kResults[TKEWLANstateZUV6x0WxD::kResultTextCount] = {
    "?",             "unused",         "Start",          "Startup stop",  "Startup error", "Startup no rx",
    "Startup no tx", "WiFi on",        "No network",     "Startup timeout", "Ready stop",  "Ready error",
    "No server",     "No transfer",    "Nothing to do",  "Error stop",    "Error start",   "Error restart",
    "Error off",     "Error ?",        "ersion",         "Version error", "Version ok",    "Version stop",
    "WiFi error",    "Wrong SSID",     "Wrong key",      "Unknown URL",   "No IP assigned"};
}  // namespace

void TKEWLANstateZUV6x0WxD::CopyFrom(const TKEWLANstateZUV6x0WxD& s) {
  state = s.state;
  modul_state = s.modul_state;
  modul_error_code = s.modul_error_code;
  rssi = s.rssi;
  error_code = s.error_code;
}

// Any int may be passed; a code outside the table, negative ones included, gives an empty text.
const char* TKEWLANstateZUV6x0WxD::ResultText(int code) {
  return code >= 0 && code < kResultTextCount ? kResults[code] : "";
}

std::string TKEWLANstateZUV6x0WxD::getModulStateStr() const {
  switch (modul_state) {
    case 1: return "scanning  ";
    case 2: {
      const char* text = nullptr;
      // The bits are tested from the furthest stage down, so the highest one set wins: 0x60,
      // joined and connected, shows as connected. With none of the three set the module still
      // counts as scanning.
      if (state & 0x80)
        text = "ready      ";
      else if (state & 0x40)
        text = "connected  ";
      else if (state & 0x20)
        text = "joined     ";
      if (text == nullptr) return "scanning  ";
      // The padding in the text separates it from the signal figure, so ready with an rssi of -61
      // ends in "-61"; -128 adds nothing.
      return rssi == -128 ? std::string(text) : std::string(text) + std::to_string(rssi);
    }
    case 3: return "retry";
    case 4: return "get version";
    default: return "Inactive ";
  }
}

// Retry and version reading count as idle, although getModulStateStr has texts of their own for
// them.
int TKEWLANstateZUV6x0WxD::getModulStateInt() const {
  return modul_state == 1 || modul_state == 2 ? kKEStateBusy : kKEStateIdle;
}

std::string TKEWLANstateZUV6x0WxD::getModulStateCodeStr() const { return fmt::format("0x{:04X}", state); }

std::string TKEWLANstateZUV6x0WxD::getModulResultStr() const {
  std::string s = "[" + std::to_string(modul_error_code) + "] ";
  // Code 26 gives "[26] Wrong key"; a code beyond the table, such as 40, gives just "[40] ". The
  // code is unsigned, so only the upper end needs a check.
  if (modul_error_code < kResultTextCount) s += kResults[modul_error_code];
  return s;
}

void TKEBLEstateZUV6x0WxD::CopyFrom(const TKEBLEstateZUV6x0WxD& s) {
  state = s.state;
  state2 = s.state2;
  modul_state = s.modul_state;
}

std::string TKEBLEstateZUV6x0WxD::getStateStr() const {
  switch (state) {
    case 2: return std::string(LoadLangString(rsAdvertising));
    case 3: return std::string(LoadLangString(rsConnected));
    case 5: return std::string(LoadLangString(rsClosing));
    default: return std::string(LoadLangString(rsInactive));
  }
}

int TKEBLEstateZUV6x0WxD::getStateInt() const {
  return state == 2 || state == 3 || state == 5 ? kKEStateBusy : kKEStateIdle;
}

std::string TKEBLEstateZUV6x0WxD::getStateCodeStr() const {
  return std::to_string(state) + " : " + std::to_string(state2);
}

std::string TKEBLEstateZUV6x0WxD::getModulStateStr() const { return std::to_string(modul_state); }

}  // namespace zuv
