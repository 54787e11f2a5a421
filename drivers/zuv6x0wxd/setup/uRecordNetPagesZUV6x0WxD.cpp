/*
 * Moves the Wi-Fi and BLE transfer settings between the logger model and plain page state. Fill
 * decodes the configuration words and also remembers them raw; Store encodes the page state and
 * merges it into those remembered words, not into what the model holds by then. Before a Fill,
 * Store does nothing, because both shown flags start false. In between, PageChanging applies the
 * couplings as pages are entered: the broadcasting mode shapes the base-station boxes, and these
 * decide whether a password may remain.
 */
#include "drivers/zuv6x0wxd/setup/uRecordNetPagesZUV6x0WxD.h"

#include <algorithm>

#include "core/ucLanguage.h"
#include "drivers/zuv6x0wxd/setup/uModuleWizardZUV6x0WxD.h"

namespace zuv {
namespace {

// The bits each page writes; Store keeps the rest as filled.
constexpr std::uint16_t kWlanCfgEdited = kWlanCfgPageFull | kWlanCfgHourly | kWlanCfgSchedule | kWlanCfgLowPower;
// Auto-start is not in the fixed Wi-Fi mask above: Store adds it only for loggers that show the
// box, so elsewhere the bit survives as read.
constexpr std::uint16_t kWlanTimeEdited = kWlanTimePageFull | kWeekdayMask;
constexpr std::uint16_t kBleCfgBaseStation = kBleCfgRecordAdvertise | kBleCfgFifoAdvertise | kBleCfgRecord | kBleCfgFifo;
constexpr std::uint16_t kBleTimeEdited = kBleTimeHourly | kWeekdayMask;

constexpr TTimeOfDay kDayStart{0, 0};
constexpr TTimeOfDay kDayEnd{23, 59};

// Takes the edited bits from `written` and the others from `filled`. Example: filled 0x0122,
// edited 0x0017, written 0x0001 gives 0x0120 | 0x0001 = 0x0121.
std::uint16_t Keep(std::uint16_t filled, std::uint16_t edited, std::uint16_t written) {
  return static_cast<std::uint16_t>((filled & ~edited) | (written & edited));
}

}  // namespace

// ---- Wi-Fi ------------------------------------------------------------------------------------

void TWlanTransferPage::Fill(const TZUV6x0WxD& m) {
  shown = m.hasWLAN();
  filledCfg = m.WLAN_CFG;
  filledTimeCfg = m.WLAN_TIME_CFG;
  days = 0;
  window2 = false;
  from1 = to1 = from2 = to2 = kDayStart;
  // Several mode bits may be set, but the page holds one mode. WLAN_CFG 0x0003 fills as page full,
  // and Store then writes 0x0001, dropping the hourly bit.
  if (m.WLAN_CFG & kWlanCfgPageFull) {
    mode = wacPageFull;
  } else if (m.WLAN_CFG & kWlanCfgHourly) {
    mode = wacHourly;
  } else if (m.WLAN_CFG & kWlanCfgSchedule) {
    mode = wacSchedule;
    days = static_cast<std::uint8_t>(m.WLAN_TIME_CFG & kWeekdayMask);
    from1 = WordToTime(m.WLAN_TIME_FROM);
    to1 = WordToTime(m.WLAN_TIME_TO);
    from2 = WordToTime(m.WLAN_TIME_FROM2);
    to2 = WordToTime(m.WLAN_TIME_TO2);
    window2 = SecondWindowInUse(m.WLAN_TIME_TO, m.WLAN_TIME_FROM2, m.WLAN_TIME_TO2);
  } else {
    mode = wacOff;
    to1 = to2 = kDayEnd;
  }
  lowPower = (m.WLAN_CFG & kWlanCfgLowPower) != 0;
  autoStartShown = m.hasWifiAutostartPOR();
  autoStart = autoStartShown && (m.WLAN_CFG & kWlanCfgAutoStart) != 0;
}

void TWlanTransferPage::Store(TZUV6x0WxD& m) const {
  if (!shown) return;
  std::uint16_t cfg = 0, timeCfg = 0;
  std::uint16_t from = 0, to = 0, from2w = 0, to2w = 0;
  switch (mode) {
    case wacPageFull:
      cfg = kWlanCfgPageFull;
      timeCfg = kWlanTimePageFull;
      break;
    case wacHourly:
      cfg = kWlanCfgHourly;
      break;
    case wacSchedule:
      cfg = kWlanCfgSchedule;
      timeCfg = days & kWeekdayMask;
      from = TimeToWord(from1);
      to = TimeToWord(to1);
      // The second pair is never left at zero in a schedule: with window 1 at 08:00 to 10:00 and
      // window 2 off, both pairs hold 08:00 to 10:00.
      from2w = window2 ? TimeToWord(from2) : from;
      to2w = window2 ? TimeToWord(to2) : to;
      break;
    default:
      break;
  }
  if (lowPower) cfg |= kWlanCfgLowPower;
  std::uint16_t edited = kWlanCfgEdited;
  if (autoStartShown) {
    edited |= kWlanCfgAutoStart;
    if (autoStart) cfg |= kWlanCfgAutoStart;
  }
  m.WLAN_CFG = Keep(filledCfg, edited, cfg);
  m.WLAN_TIME_CFG = Keep(filledTimeCfg, kWlanTimeEdited, timeCfg);
  // The times are not merged with filled values as the two words above are: outside the schedule
  // all four become 0, whatever the model held.
  m.WLAN_TIME_FROM = from;
  m.WLAN_TIME_TO = to;
  m.WLAN_TIME_FROM2 = from2w;
  m.WLAN_TIME_TO2 = to2w;
}

// ---- BLE --------------------------------------------------------------------------------------

void TBleBaseStationPage::SetRecord(bool checked, bool broadcastOff) {
  record = checked;
  // With broadcasting on, the indented box keeps its own state, even when the box above is
  // cleared.
  if (broadcastOff) recordAdvertise = record;
}

void TBleBaseStationPage::SetFifo(bool checked, bool broadcastOff) {
  fifo = checked;
  if (broadcastOff) fifoAdvertise = fifo;
}

void TBleBaseStationPage::Enter(bool onlineAllowed, bool broadcastOff) {
  SetRecord(record, broadcastOff);
  fifoAllowed = onlineAllowed;
  // A box cleared here is not remembered: if online values are allowed again on a later entry, it
  // stays unchecked until the user checks it.
  SetFifo(onlineAllowed && fifo, broadcastOff);
}

TBlePasswordPage::~TBlePasswordPage() { WipeSecret(pin); }

void TBlePasswordPage::Enter(const TBleBaseStationPage& baseStation) {
  enabled = !baseStation.TransferChosen();
  // Going back and dropping the transfer enables the edit again, but the password must then be
  // retyped.
  if (!enabled) WipeSecret(pin);
}

bool TBlePasswordPage::Valid() const { return BlePasswordValid(pin); }

void TBleTransferPages::Fill(const TZUV6x0WxD& m) {
  shown = m.hasBLE();
  filledCfg = m.BLE_CFG;
  filledTimeCfg = m.BLE_TIME_CFG;

  broadcast = {};
  // The broadcasting bit alone is not enough: BLE_CFG 0x0004 with BLE_TIME_CFG 0 fills as off, and
  // Store then clears the bit.
  if ((m.BLE_CFG & kBleCfgBroadcast) && (m.BLE_TIME_CFG & kBleTimeHourly)) {
    broadcast.mode = bbHourly;
  } else if ((m.BLE_CFG & kBleCfgBroadcast) && (m.BLE_TIME_CFG & kWeekdayMask)) {
    broadcast.mode = bbTimeFrame;
    broadcast.days = static_cast<std::uint8_t>(m.BLE_TIME_CFG & kWeekdayMask);
    broadcast.from = WordToTime(m.BLE_TIME_FROM);
    broadcast.to = WordToTime(m.BLE_TIME_TO);
  }

  WipeSecret(password.pin);
  filledNoPassword = m.BLE_PWD == TZUV6x0WxD::kNoBlePassword;
  if (!filledNoPassword) password.pin = m.BLE_PWD;
  password.enabled = true;

  // Without the base-station page the boxes stay false, so TransferChosen is false and the
  // password remains usable.
  baseStation = {};
  baseStation.shown = m.isBLEBaseStationAvailable();
  if (baseStation.shown) {
    baseStation.record = (m.BLE_CFG & kBleCfgRecord) != 0;
    baseStation.recordAdvertise = (m.BLE_CFG & kBleCfgRecordAdvertise) != 0;
    baseStation.fifo = (m.BLE_CFG & kBleCfgFifo) != 0;
    baseStation.fifoAdvertise = (m.BLE_CFG & kBleCfgFifoAdvertise) != 0;
  }
}

void TBleTransferPages::Store(TZUV6x0WxD& m) const {
  if (!shown) return;
  std::uint16_t cfg = 0, timeCfg = 0, from = 0, to = 0;
  if (broadcast.mode == bbHourly) {
    cfg = kBleCfgBroadcast;
    timeCfg = kBleTimeHourly;
  } else if (broadcast.mode == bbTimeFrame) {
    cfg = kBleCfgBroadcast;
    timeCfg = broadcast.days & kWeekdayMask;
    from = TimeToWord(broadcast.from);
    to = TimeToWord(broadcast.to);
  }
  std::uint16_t edited = kBleCfgBroadcast;
  // Where the page is hidden its four bits stay outside the mask and keep their filled values.
  if (baseStation.shown) {
    edited |= kBleCfgBaseStation;
    if (baseStation.fifo) cfg |= kBleCfgFifo;
    if (baseStation.record) cfg |= kBleCfgRecord;
    if (baseStation.fifoAdvertise) cfg |= kBleCfgFifoAdvertise;
    if (baseStation.recordAdvertise) cfg |= kBleCfgRecordAdvertise;
  }
  m.BLE_CFG = Keep(filledCfg, edited, cfg);
  m.BLE_TIME_CFG = Keep(filledTimeCfg, kBleTimeEdited, timeCfg);
  m.BLE_TIME_FROM = from;
  m.BLE_TIME_TO = to;
  WipeSecret(m.BLE_PWD);
  // Checked again here because the edit is cleared only on entering the password page; a box
  // checked later would otherwise leave a password in the model.
  if (!baseStation.TransferChosen()) m.BLE_PWD = password.pin;
  // This also covers a chosen transfer: a logger filled without a password gets the same
  // no-password value back, while one that had a password gets an empty string.
  if (m.BLE_PWD.empty() && filledNoPassword) m.BLE_PWD = TZUV6x0WxD::kNoBlePassword;
}

bool OnlineValuesAllowed(const TZUV6x0WxD& m, const TLimitsPage& limits) {
  // With no limit rows the result is false.
  return limits.shown && limits.useLimits && m.hasBleLimits() &&
         std::any_of(limits.rows.begin(), limits.rows.end(), [](const TLimitRowModel& r) { return r.ble != 0; });
}

// ---- both -------------------------------------------------------------------------------------

void TRecordNetPagesZUV6x0WxD::Fill(const TZUV6x0WxD& m) {
  wlan.Fill(m);
  ble.Fill(m);
}

void TRecordNetPagesZUV6x0WxD::Store(TZUV6x0WxD& m) const {
  wlan.Store(m);
  ble.Store(m);
}

TNetPageStep TRecordNetPagesZUV6x0WxD::PageChanging(TNetPage current, TNetPage next, bool forward,
                                                     bool onlineAllowed) {
  TNetPageStep step;
  // Checked before the switch, so a refusal leaves all page state untouched. Going backward is
  // allowed with an unfinished password, which stays in the edit.
  if (current == npBLEPassword && forward && !ble.password.Valid()) {
    step.refuse = true;
    step.error = LoadLangString(rsThePasswordMustBeEmpty);
    return step;
  }
  switch (next) {
    case npBLEInfo:
      step.skipForward = forward && ble.info.skip;
      break;
    case npBLEBaseStation:
      ble.baseStation.Enter(onlineAllowed, ble.broadcast.mode == bbOff);
      break;
    case npBLEPassword:
      ble.password.Enter(ble.baseStation);
      break;
    default:
      break;
  }
  return step;
}

}  // namespace zuv
