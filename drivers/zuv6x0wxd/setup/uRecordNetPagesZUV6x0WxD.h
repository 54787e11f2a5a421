// The transfer pages of the ZUV6x0WxD's record wizard without a toolkit:
// the Wi-Fi page of a logger with a WLAN module, and the four pages of a
// logger with BLE (notes, scheduled broadcasting, transfer to a ZUV base
// station, password). Each page fills itself from the settings model and
// stores into it; the couplings of their controls and the rules of the
// wizard's page changes are functions of the pages' state, so the widgets
// only show them.
//
// Store writes the bits the pages edit and keeps every other bit of
// WLAN_CFG, WLAN_TIME_CFG, BLE_CFG and BLE_TIME_CFG as Fill read it: the
// logger may give them a meaning this program does not know.
#pragma once
#include <cstdint>
#include <string>

#include "drivers/zuv6x0wxd/setup/uTransferCodecsZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"
#include "shell/setup/ubRecordWizard.h"

namespace zuv {

// ---- Wi-Fi ------------------------------------------------------------------------------------

// The items of "Automatic Wi-Fi connection ", top to bottom.
enum TWlanAutoConnect : int {
  wacOff = 0,
  wacPageFull = 1,  // "When a memory page is full "
  wacHourly = 2,    // "Every full hour for up to 5 min "
  wacSchedule = 3,  // "According to the schedule on the right "
};

// WLAN_CFG: bit 0 page full, bit 1 hourly, bit 2 schedule, bit 4
// power-saving, bit 5 switch on after a power-on reset.
inline constexpr std::uint16_t kWlanCfgPageFull = 0x0001;
inline constexpr std::uint16_t kWlanCfgHourly = 0x0002;
inline constexpr std::uint16_t kWlanCfgSchedule = 0x0004;
inline constexpr std::uint16_t kWlanCfgLowPower = 0x0010;
inline constexpr std::uint16_t kWlanCfgAutoStart = 0x0020;
// WLAN_TIME_CFG: the days (kWeekdayMask) and bit 7, set together with
// "When a memory page is full ".
inline constexpr std::uint16_t kWlanTimePageFull = 0x0080;

struct TWlanTransferPage {
  bool shown = false;  // hasWLAN
  int mode = wacOff;
  std::uint8_t days = 0;  // bit 0 Sunday .. bit 6 Saturday
  TTimeOfDay from1, to1;  // "Time window 1"
  TTimeOfDay from2, to2;  // "Time window 2"
  bool window2 = false;   // the check box of "Time window 2"
  bool lowPower = false;  // "Power-saving mode"
  bool autoStartShown = false;  // hasWifiAutostartPOR
  bool autoStart = false;
  // The bits of WLAN_CFG and WLAN_TIME_CFG as Fill read them; Store keeps
  // those the page does not edit.
  std::uint16_t filledCfg = 0, filledTimeCfg = 0;

  // Page full wins over hourly, hourly over schedule. Hourly shows every
  // window 00:00 to 00:00; off shows no day and both windows 00:00 to
  // 23:59; the schedule shows the model's days and windows, window 2
  // switched on exactly when SecondWindowInUse.
  void Fill(const TZUV6x0WxD& m);
  // Nothing when the page is not shown. Otherwise the mode's bits, days
  // and windows (cleared outside the schedule; window 2 a copy of window 1
  // while switched off), power-saving, auto-start where shown.
  void Store(TZUV6x0WxD& m) const;

  // The schedule group (days and both windows) is usable exactly with the
  // schedule chosen; window 2's edits besides only while switched on.
  bool ScheduleEnabled() const { return mode == wacSchedule; }
  bool Window2EditsEnabled() const { return ScheduleEnabled() && window2; }
};

// ---- BLE --------------------------------------------------------------------------------------

// The items of "Automatic connect", top to bottom.
enum TBleBroadcast : int {
  bbOff = 0,
  bbHourly = 1,     // "Once every full hour for 5 min"
  bbTimeFrame = 2,  // "Time frame"
};

// BLE_CFG: bit 0 connect when a memory page is full, bit 1 connect when
// online values are there, bit 2 scheduled broadcasting, bit 4 send full
// memory pages, bit 5 send online values.
inline constexpr std::uint16_t kBleCfgRecordAdvertise = 0x0001;
inline constexpr std::uint16_t kBleCfgFifoAdvertise = 0x0002;
inline constexpr std::uint16_t kBleCfgBroadcast = 0x0004;
inline constexpr std::uint16_t kBleCfgRecord = 0x0010;
inline constexpr std::uint16_t kBleCfgFifo = 0x0020;
// BLE_TIME_CFG: the days (kWeekdayMask) and bit 7, once every full hour.
inline constexpr std::uint16_t kBleTimeHourly = 0x0080;

// The notes page; its skip box is the setting skip_page_info_ble, which
// the wizard reads on opening and writes on Finish.
struct TBleInfoPage {
  bool skip = false;
};

struct TBleBroadcastPage {
  int mode = bbOff;
  std::uint8_t days = 0;  // bit 0 Sunday .. bit 6 Saturday
  TTimeOfDay from, to;    // cxTimeEdit2, cxTimeEdit1

  // The days and both times are usable exactly with "Time frame".
  bool TimeFrameEnabled() const { return mode == bbTimeFrame; }
};

// The four boxes of "Data transfer to the ZUV base station" and what they
// enable. The setters are the boxes' handlers: each runs the coupling
// after the change, `broadcastOff` being "off" chosen on the broadcasting
// page.
struct TBleBaseStationPage {
  bool shown = false;            // isBLEBaseStationAvailable
  bool record = false;           // "Send full memory pages when a connection exists"
  bool recordAdvertise = false;  // "Establish a connection when a memory page is full"
  bool fifo = false;             // "Send online values when a connection exists"
  bool fifoAdvertise = false;    // "Establish a connection when online values are available"
  bool fifoAllowed = true;       // the online-values box is usable

  // The indented box is usable exactly while its box above is checked;
  // while broadcasting is off it follows that box's state.
  void SetRecord(bool checked, bool broadcastOff);
  void SetFifo(bool checked, bool broadcastOff);
  bool RecordAdvertiseEnabled() const { return record; }
  bool FifoEnabled() const { return fifoAllowed; }
  bool FifoAdvertiseEnabled() const { return fifo; }
  // On entering the page: the record coupling runs; online values stay
  // usable only when `onlineAllowed` (OnlineValuesAllowed), else the box
  // is cleared; then the online coupling runs.
  void Enter(bool onlineAllowed, bool broadcastOff);
  // A transfer to a base station is chosen: no password may be set.
  bool TransferChosen() const { return shown && (record || fifo); }
};

// The longest password the edit takes.
inline constexpr int kBlePasswordChars = 4;

// The password edit. It shows BLE_PWD as the model holds it, even when
// longer than the edit takes (such a value is refused when leaving the
// page, never cut short in silence), except the logger's no-password value
// (kNoBlePassword), which is no password and shows empty. The text is
// overwritten when the page goes.
struct TBlePasswordPage {
  std::string pin;
  bool enabled = true;

  TBlePasswordPage() = default;
  TBlePasswordPage(const TBlePasswordPage&) = default;
  TBlePasswordPage& operator=(const TBlePasswordPage&) = default;
  ~TBlePasswordPage();

  // On entering the page: cleared and disabled while a base-station
  // transfer is chosen, else enabled.
  void Enter(const TBleBaseStationPage& baseStation);
  // Empty, or exactly four of "0".."9" (BlePasswordValid).
  bool Valid() const;
};

struct TBleTransferPages {
  bool shown = false;  // hasBLE
  TBleInfoPage info;
  TBleBroadcastPage broadcast;
  TBleBaseStationPage baseStation;
  TBlePasswordPage password;
  // The bits of BLE_CFG and BLE_TIME_CFG as Fill read them; Store keeps
  // those the pages do not edit.
  std::uint16_t filledCfg = 0, filledTimeCfg = 0;
  // BLE_PWD was the no-password value: an empty edit writes it back as it
  // was (the logger takes both alike).
  bool filledNoPassword = false;

  // Broadcasting: hourly when bit 2 and bit 7 are set, "Time frame" with
  // the days and window when bit 2 and a day are set, else off. The four
  // base-station boxes from bits 4, 0, 5 and 1 where the logger has the
  // page. The password as the model holds it, the no-password value as
  // empty. Leaves info.skip alone.
  void Fill(const TZUV6x0WxD& m);
  // Nothing when the pages are not shown. Otherwise bit 2 and bit 7 or
  // the days with the window by the broadcasting mode (the window cleared
  // outside "Time frame"), the checked base-station bits where the logger
  // has the page, and BLE_PWD: empty while a base-station transfer is
  // chosen, else the edit's text; empty stays the no-password value where
  // Fill read that.
  void Store(TZUV6x0WxD& m) const;
};

// Online values may go to the base station only with "Set thresholds "
// chosen, BLE conditions in the model (hasBleLimits), and a limit row
// whose BLE condition is not "never".
bool OnlineValuesAllowed(const TZUV6x0WxD& m, const TLimitsPage& limits);

// ---- both, and the page changes ---------------------------------------------------------------

// The wizard's transfer pages, and any other page as npOther.
enum TNetPage : int { npOther, npWLAN, npBLEInfo, npBLESettings, npBLEBaseStation, npBLEPassword };

// What the wizard does with a page change.
struct TNetPageStep {
  bool refuse = false;      // stay on the current page and show `error`
  std::string error;        // UI language
  bool skipForward = false;  // pass over the page about to be shown
};

struct TRecordNetPagesZUV6x0WxD {
  TWlanTransferPage wlan;
  TBleTransferPages ble;

  void Fill(const TZUV6x0WxD& m);
  void Store(TZUV6x0WxD& m) const;

  // The page change from `current` to `next` (`forward`: towards Finish),
  // in this order: leaving the password page forward with a password that
  // is neither empty nor four digits is refused and nothing else happens;
  // the notes page with its skip box checked is passed over forward only;
  // entering the base-station page runs its Enter with `onlineAllowed`;
  // entering the password page runs its Enter.
  TNetPageStep PageChanging(TNetPage current, TNetPage next, bool forward, bool onlineAllowed);
};

}  // namespace zuv
