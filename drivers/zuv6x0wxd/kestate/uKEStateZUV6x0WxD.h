// The last state a ZUV6x0WxD logger reported of its communication module
// (group 2 sub-code 40), and the texts and busy/idle figure the module
// screens show. A logger has either a WLAN or a BLE module.
#pragma once
#include <cstdint>
#include <string>

namespace zuv {

// Module figure: busy while it scans, connects or advertises.
inline constexpr int kKEStateBusy = 1;
inline constexpr int kKEStateIdle = 2;

class TKEWLANstateZUV6x0WxD {
 public:
  std::uint16_t state = 0;            // bit 5 joined, bit 6 connected, bit 7 ready
  std::uint8_t modul_state = 0;       // 1 scanning, 2 joined or further, 3 retry, 4 version
  std::uint8_t modul_error_code = 0;  // index into the result texts
  std::int16_t rssi = -128;           // -128: no signal figure
  std::uint8_t error_code = 0;

  void CopyFrom(const TKEWLANstateZUV6x0WxD& source);
  std::string getModulStateStr() const;
  int getModulStateInt() const;
  // "0x" and four upper-case hexadecimal digits of `state`.
  std::string getModulStateCodeStr() const;
  // "[code] " and the module's result text for codes below 29.
  std::string getModulResultStr() const;

  static constexpr int kResultTextCount = 29;
  static const char* ResultText(int code);
};

class TKEBLEstateZUV6x0WxD {
 public:
  std::uint8_t state = 0;  // 2 advertising, 3 connected, 5 closing
  std::uint8_t state2 = 0;
  std::uint16_t modul_state = 0;

  void CopyFrom(const TKEBLEstateZUV6x0WxD& source);
  // In the UI language.
  std::string getStateStr() const;
  int getStateInt() const;
  std::string getStateCodeStr() const;
  std::string getModulStateStr() const;
};

}  // namespace zuv
