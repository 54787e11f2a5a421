/*
 * Turns typed calls into request packets for the logger and unpacks the replies. A plain read goes
 * through query with group, order and at most one selector; other requests call begin with the
 * order, fill FPacketTx from byte 2 or 3 on and send it with exchange, which takes the group.
 * Results must be taken from FPacketRx before the next order, because the methods share both
 * packets. The method names carry the numbers: F3_80_12 is group 3, order 80, selector 12. The rx
 * and tx helpers hold the float, seconds and date formats that several orders have in common.
 */
#include "drivers/zuv6x0wxd/uCommandZUV6x0WxD.h"

#include <algorithm>
#include <bit>

#include "platform/LoggerText.h"

namespace zuv {

// ---- packet helpers ------------------------------------------------------------

float TCommandZUV6x0WxD::rxFloat() const { return std::bit_cast<float>(FPacketRx.GetDWordLH(3)); }

// All bits set means no value was stored and reads as 0. The test is made on the raw bits because
// that pattern is a NaN as a float, and a NaN compares unequal even to itself. Callers of plain
// rxFloat get the NaN.
float TCommandZUV6x0WxD::rxFloatChecked() const {
  const std::uint32_t bits = FPacketRx.GetDWordLH(3);
  return bits == 0xFFFFFFFFu ? 0.0f : std::bit_cast<float>(bits);
}

// Writes bytes 3 to 6 only; byte 2, the selector, is up to the caller. s starts at 0, which is
// what goes out if the conversion leaves it unset.
void TCommandZUV6x0WxD::txSeconds(TDateTime local) {
  std::uint32_t s = 0;
  LocalToDeviceSeconds(local, s);
  FPacketTx.SetDWordLH(3, s);
}

bool TCommandZUV6x0WxD::rxSeconds(TDateTime& local) const {
  return DeviceSecondsToLocal(local, FPacketRx.GetDWordLH(3));
}

// One byte per date field, in bytes 1 to 6. This is not the layout txPackedDate sends, so the two
// can't be paired as reader and writer of the same bytes.
bool TCommandZUV6x0WxD::rxPlainDate(TDateTime& value) const {
  return DeviceDateToDateTime(value, FPacketRx.GetByte(1), FPacketRx.GetByte(2), FPacketRx.GetByte(3),
                              FPacketRx.GetByte(4), FPacketRx.GetByte(5), FPacketRx.GetByte(6));
}

// The five packed bytes go to 2 to 6, so this form leaves no room for a selector byte.
void TCommandZUV6x0WxD::txPackedDate(TDateTime value, bool clearSeconds) {
  std::uint8_t mi = 0, sh = 0, sd = 0, mo = 0, y = 0;
  DateTimeToPackedTime(value, mi, sh, sd, mo, y);
  // The seconds sit in the top three bits of the hour and day bytes. Masking with 0x1F leaves hour
  // and day whole: 0xF7 becomes 0x17, hour 23. The start and stop times are sent this way, the
  // clock keeps its seconds.
  if (clearSeconds) {
    sh &= 0x1F;
    sd &= 0x1F;
  }
  FPacketTx.SetByte(2, mi);
  FPacketTx.SetByte(3, sh);
  FPacketTx.SetByte(4, sd);
  FPacketTx.SetByte(5, mo);
  FPacketTx.SetByte(6, y);
}

// ---- group 1 ---------------------------------------------------------------------------

void TCommandZUV6x0WxD::F1_2_getMaxBaudrateIndex(std::uint8_t& idxBaudRate) {
  query(1, 2);
  idxBaudRate = FPacketRx.GetByte(3);
}

void TCommandZUV6x0WxD::F1_4_getCfg(std::uint16_t& modul_cfg, std::uint16_t& accu_capacity) {
  query(1, 4);
  modul_cfg = FPacketRx.GetWordLH(1);
  accu_capacity = FPacketRx.GetWordLH(3);
}

void TCommandZUV6x0WxD::F1_16_getState(std::uint8_t& rec_error, std::uint8_t& ta_error, std::uint16_t& state) {
  query(1, 16);
  rec_error = FPacketRx.GetByte(3);
  ta_error = FPacketRx.GetByte(4);
  // The one word in this class read with GetWordHL; the others use GetWordLH, so it must not be
  // changed to match them.
  state = FPacketRx.GetWordHL(5);
}

// The channel travels in byte 3 behind a zero byte 2, so the request is built by hand. A value of
// all bits set arrives as 0, which the caller can't tell from a measured 0.
void TCommandZUV6x0WxD::F1_48_getMeasurement(std::uint8_t ch, float& value) {
  begin(48);
  FPacketTx.SetByte(2, 0);
  FPacketTx.SetByte(3, ch);
  exchange(1);
  value = rxFloatChecked();
}

// ---- group 2 -----------------------------------------------------------------------------

void TCommandZUV6x0WxD::F2_8_startRecord(std::uint8_t& res) {
  query(2, 8);
  res = FPacketRx.GetByte(1);
}

// Same order as the plain start, but byte 2 = 1 announces that a clock time follows. res is the
// logger's answer in byte 1 and is handed on unjudged.
void TCommandZUV6x0WxD::F2_8_1_startRecord(TDateTime rtc_time, std::uint8_t& res) {
  begin(8);
  FPacketTx.SetByte(2, 1);
  txSeconds(rtc_time);
  exchange(2);
  res = FPacketRx.GetByte(1);
}

void TCommandZUV6x0WxD::F2_8_1_startRecordLocal(TDateTime rtc_time, std::uint8_t& res) {
  begin(8);
  std::int16_t offset = 0;
  bool daylight = false;
  const std::uint32_t s = LocalToDeviceTime(rtc_time, offset, daylight);
  // Bit 7 marks the form with time zone, bit 6 daylight saving, and bits 0 to 5 hold the offset as
  // a six-bit two's complement number. Offset 4 with daylight saving gives 0xC4; -5 without it
  // gives 0xBB.
  FPacketTx.SetByte(2, static_cast<std::uint8_t>(0x80 | (daylight ? 0x40 : 0) | (offset & 0x3F)));
  FPacketTx.SetDWordLH(3, s);
  exchange(2);
  res = FPacketRx.GetByte(1);
}

// Shares order 40 with controlBLE, but the reply is laid out differently: bytes 1 and 2 are one
// word here and two separate states there. The caller must pick the method that fits the module
// cmd addresses.
void TCommandZUV6x0WxD::F2_40_controlWLAN(std::uint8_t cmd, std::uint16_t& state, std::uint8_t& module_state,
                                          std::uint8_t& modul_error_code, std::int16_t& rssi,
                                          std::uint8_t& error_code) {
  query(2, 40, cmd);
  state = FPacketRx.GetWordLH(1);
  module_state = FPacketRx.GetByte(3);
  modul_error_code = FPacketRx.GetByte(4);
  // The byte is signed and has to pass through int8_t before it is widened: 0xC4 gives -60, not
  // 196.
  rssi = static_cast<std::int8_t>(FPacketRx.GetByte(5));
  error_code = FPacketRx.GetByte(6);
}

void TCommandZUV6x0WxD::F2_40_controlBLE(std::uint8_t cmd, std::uint8_t& state, std::uint8_t& state2,
                                         std::uint16_t& module_state) {
  query(2, 40, cmd);
  state = FPacketRx.GetByte(1);
  state2 = FPacketRx.GetByte(2);
  module_state = FPacketRx.GetWordLH(3);
}

// Sent with post instead of query; nothing is read from FPacketRx afterwards.
void TCommandZUV6x0WxD::F2_48_selectTransparentMode(std::uint8_t mode) {
  post(2, 48, mode);
}

// ---- group 3 -------------------------------------------------------------------------------

bool TCommandZUV6x0WxD::F3_1_0_getCfgTimeLocal(TDateTime& cfg_time) {
  query(3, 1);
  return rxSeconds(cfg_time);
}

bool TCommandZUV6x0WxD::F3_1_1_getVarCfgTimeLocal(TDateTime& cfg_time) {
  query(3, 1, 1);
  return rxSeconds(cfg_time);
}

// The online flag becomes selector 1 or 0. The values start at byte 2, the same places F4_2 writes
// the first three to; config is read only.
void TCommandZUV6x0WxD::F3_2_GetRecordControl(bool bOnline, std::uint8_t& startmode, std::uint8_t& stopmode,
                                              std::uint8_t& options, std::uint8_t& config) {
  query(3, 2, bOnline ? 1 : 0);
  startmode = FPacketRx.GetByte(2);
  stopmode = FPacketRx.GetByte(3);
  options = FPacketRx.GetByte(4);
  config = FPacketRx.GetByte(5);
}

std::string TCommandZUV6x0WxD::F3_13_getZuvName(std::uint8_t addr) {
  query(3, 13, addr);
  // The raw bytes: a name of erased memory (0xFF) must stay recognisable.
  std::string s;
  // Name characters fill bytes 1 to 6. The comparison needs the unsigned cast, since a signed char
  // holding 0xFF is -1 and would never equal 0xFF. Conversion to UTF-8 comes last, as it can turn
  // one byte into two.
  for (int i = 1; i <= 6; ++i) {
    const char c = FPacketRx.GetChar(static_cast<std::size_t>(i));
    s += static_cast<unsigned char>(c) == 0xFF ? c : PrintableChar(c);
  }
  return Latin1ToUtf8(s);
}

// Sends the same request as getRtcTimeLocal and differs only in how the reply is read: six date
// fields here, a seconds count there. The caller must know which form the logger uses. The start
// and stop times below come in the same two forms.
bool TCommandZUV6x0WxD::F3_16_getRtcTime(TDateTime& rtc_time) {
  query(3, 16);
  return rxPlainDate(rtc_time);
}

bool TCommandZUV6x0WxD::F3_16_getRtcTimeLocal(TDateTime& rtc_time) {
  query(3, 16);
  return rxSeconds(rtc_time);
}

bool TCommandZUV6x0WxD::F3_16_1_getRtcUTC(std::int16_t& utc_offset, std::uint8_t& rule, bool& bSyncLocalTime) {
  query(3, 16, 1);
  // The logger keeps twice the offset as a signed byte: 0xF6 is -10 and gives -5. An odd value is
  // rounded toward zero.
  utc_offset = static_cast<std::int16_t>(static_cast<std::int8_t>(FPacketRx.GetByte(3)) / 2);
  // Byte 4 packs two things: the rule in bits 0 to 3 and the synchronisation flag in bit 7.
  rule = FPacketRx.GetByte(4) & 15;
  bSyncLocalTime = (FPacketRx.GetByte(4) & 0x80) != 0;
  return true;
}

bool TCommandZUV6x0WxD::F3_17_getRtcStartTime(TDateTime& rtc_time) {
  query(3, 17);
  return rxPlainDate(rtc_time);
}

bool TCommandZUV6x0WxD::F3_18_getRtcStopTime(TDateTime& rtc_time) {
  query(3, 18);
  return rxPlainDate(rtc_time);
}

bool TCommandZUV6x0WxD::F3_17_getRtcStartTimeLocal(TDateTime& rtc_time) {
  query(3, 17);
  return rxSeconds(rtc_time);
}

bool TCommandZUV6x0WxD::F3_18_getRtcStopTimeLocal(TDateTime& rtc_time) {
  query(3, 18);
  return rxSeconds(rtc_time);
}

void TCommandZUV6x0WxD::F3_24_getLimitCfg(std::uint16_t& cfg0) {
  query(3, 24);
  cfg0 = FPacketRx.GetWordLH(3);
}

void TCommandZUV6x0WxD::F3_32_getDisplayInfo(std::uint8_t& timeOff, std::uint8_t& timeLogo, std::uint16_t& cfg) {
  query(3, 32, 0);
  timeOff = FPacketRx.GetByte(3);
  timeLogo = FPacketRx.GetByte(4);
  cfg = FPacketRx.GetWordLH(5);
}

namespace {
// Packs both numbers into the selector byte, screen in the high and index in the low four bits:
// screen 2, index 3 gives 0x23. Both wrap above 15, so index 18 addresses entry 2. The getters and
// setters of orders 33, 36 and 37 must share this packing to reach the same entry.
std::uint8_t screenByte(std::uint8_t screen, std::uint8_t idx) {
  return static_cast<std::uint8_t>(screen * 16 | (idx & 15));
}
}  // namespace

void TCommandZUV6x0WxD::F3_33_getViewTableChannels(std::uint8_t screen, std::uint8_t idx, std::uint8_t& ch0,
                                                   std::uint8_t& ch1, std::uint8_t& ch2, std::uint8_t& ch3) {
  query(3, 33, screenByte(screen, idx));
  ch0 = FPacketRx.GetByte(3);
  ch1 = FPacketRx.GetByte(4);
  ch2 = FPacketRx.GetByte(5);
  ch3 = FPacketRx.GetByte(6);
}

void TCommandZUV6x0WxD::F3_36_getViewGraphicConfig(std::uint8_t screen, std::uint8_t idx, std::uint8_t& yfmt,
                                                   std::uint8_t& penwidth) {
  query(3, 36, screenByte(screen, idx));
  yfmt = FPacketRx.GetByte(3);
  penwidth = FPacketRx.GetByte(4);
}

// Same request as the overload above; only the reading of bytes 3 to 6 differs. Which overload is
// right depends on what idx addresses, and the packet doesn't say.
void TCommandZUV6x0WxD::F3_36_getViewGraphicConfig(std::uint8_t screen, std::uint8_t idx, float& value) {
  query(3, 36, screenByte(screen, idx));
  value = rxFloat();
}

void TCommandZUV6x0WxD::F3_37_getViewGraphicChannels(std::uint8_t screen, std::uint8_t idx, std::uint8_t& ch0,
                                                     std::uint8_t& color0, std::uint8_t& ch1, std::uint8_t& color1) {
  query(3, 37, screenByte(screen, idx));
  ch0 = FPacketRx.GetByte(3);
  color0 = FPacketRx.GetByte(4);
  ch1 = FPacketRx.GetByte(5);
  color1 = FPacketRx.GetByte(6);
}

void TCommandZUV6x0WxD::F3_79_0_getKeType(std::uint16_t& ke_type) {
  query(3, 79, 0);
  ke_type = FPacketRx.GetWordLH(1);
}

// Order 80 serves both radio modules, told apart by the selector: 0 to 3 here for BLE, 10 and 12
// to 14 for WLAN. Version replies start at byte 1, the settings at byte 3.
void TCommandZUV6x0WxD::F3_80_0_getBLEVersion(std::uint16_t& ble_zuv, std::uint16_t& ble_module,
                                              std::uint16_t& ble_interface) {
  query(3, 80, 0);
  ble_zuv = FPacketRx.GetWordLH(1);
  ble_module = FPacketRx.GetWordLH(3);
  ble_interface = FPacketRx.GetWordLH(5);
}

void TCommandZUV6x0WxD::F3_80_1_getBLECfg(std::uint16_t& cfg, std::uint16_t& weekdays) {
  query(3, 80, 1);
  cfg = FPacketRx.GetWordLH(3);
  weekdays = FPacketRx.GetWordLH(5);
}

void TCommandZUV6x0WxD::F3_80_2_getBLETime(std::uint16_t& time_from, std::uint16_t& time_to) {
  query(3, 80, 2);
  time_from = FPacketRx.GetWordLH(3);
  time_to = FPacketRx.GetWordLH(5);
}

void TCommandZUV6x0WxD::F3_80_3_getBLEPassword(std::uint32_t& pwd) {
  query(3, 80, 3);
  pwd = FPacketRx.GetDWordLH(3);
}

void TCommandZUV6x0WxD::F3_80_10_getWLANVersion(std::uint16_t& wlan_class, std::uint16_t& wlan_version) {
  query(3, 80, 10);
  wlan_class = FPacketRx.GetWordLH(1);
  wlan_version = FPacketRx.GetWordLH(3);
}

void TCommandZUV6x0WxD::F3_80_12_getWLANCfg(std::uint16_t& cfg, std::uint16_t& weekdays) {
  query(3, 80, 12);
  cfg = FPacketRx.GetWordLH(3);
  weekdays = FPacketRx.GetWordLH(5);
}

void TCommandZUV6x0WxD::F3_80_13_getWLANTime(std::uint16_t& time_from, std::uint16_t& time_to) {
  query(3, 80, 13);
  time_from = FPacketRx.GetWordLH(3);
  time_to = FPacketRx.GetWordLH(5);
}

void TCommandZUV6x0WxD::F3_80_14_getWLANTime2(std::uint16_t& time_from, std::uint16_t& time_to) {
  query(3, 80, 14);
  time_from = FPacketRx.GetWordLH(3);
  time_to = FPacketRx.GetWordLH(5);
}

// ---- group 4 ---------------------------------------------------------------------------------

void TCommandZUV6x0WxD::F4_1_0_setCfgTimeLocal(TDateTime cfg_time) {
  begin(1);
  FPacketTx.SetByte(2, 0);
  txSeconds(cfg_time);
  exchange(4);
}

// The three values go to bytes 2 to 4, leaving no place for a selector. The caller has to look at
// res to learn how the logger answered.
void TCommandZUV6x0WxD::F4_2_setRecordControl(std::uint8_t startmode, std::uint8_t stopmode, std::uint8_t options,
                                              std::uint8_t& res) {
  begin(2);
  FPacketTx.SetByte(2, startmode);
  FPacketTx.SetByte(3, stopmode);
  FPacketTx.SetByte(4, options);
  exchange(4);
  res = FPacketRx.GetByte(1);
}

void TCommandZUV6x0WxD::F4_16_setRtcTime(TDateTime rtc_time) {
  begin(16);
  txPackedDate(rtc_time, false);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_16_setRtcTimeLocal(TDateTime rtc_time) {
  begin(16);
  FPacketTx.SetByte(2, 0);
  txSeconds(rtc_time);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_16_1_setRtcUTC(int utc_offset, std::uint8_t rule, bool bSyncLocalTime) {
  begin(16);
  FPacketTx.SetByte(2, 1);
  // Clamped before doubling so that the result, at most 48 either way, fits the signed byte: -5 is
  // sent as -10 (0xF6), 30 as 48. The getter halves it again.
  const int o = std::clamp(utc_offset, -24, 24) * 2;
  FPacketTx.SetByte(3, static_cast<std::uint8_t>(static_cast<std::int8_t>(o)));
  // The rule is cut to four bits so that it can't spill into the flag in bit 7; 17 would be sent
  // as 1.
  FPacketTx.SetByte(4, static_cast<std::uint8_t>((rule & 15) | (bSyncLocalTime ? 0x80 : 0)));
  exchange(4);
}

// The packed form uses byte 2 for data, while the Local form puts 0 there and the seconds in bytes
// 3 to 6. The same holds for the stop time and the clock.
void TCommandZUV6x0WxD::F4_17_setRtcStartTime(TDateTime rtc_time) {
  begin(17);
  txPackedDate(rtc_time, true);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_18_setRtcStopTime(TDateTime rtc_time) {
  begin(18);
  txPackedDate(rtc_time, true);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_17_setRtcStartTimeLocal(TDateTime rtc_time) {
  begin(17);
  FPacketTx.SetByte(2, 0);
  txSeconds(rtc_time);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_18_setRtcStopTimeLocal(TDateTime rtc_time) {
  begin(18);
  FPacketTx.SetByte(2, 0);
  txSeconds(rtc_time);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_24_setLimitCfg(std::uint16_t cfg0) {
  begin(24);
  FPacketTx.SetWordLH(3, cfg0);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_32_setDisplayInfo(std::uint8_t timeOff, std::uint8_t timeLogo, std::uint16_t cfg) {
  begin(32);
  FPacketTx.SetByte(2, 0);
  FPacketTx.SetByte(3, timeOff);
  FPacketTx.SetByte(4, timeLogo);
  FPacketTx.SetWordLH(5, cfg);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_33_setViewTableChannels(std::uint8_t screen, std::uint8_t idx, std::uint8_t ch0,
                                                   std::uint8_t ch1, std::uint8_t ch2, std::uint8_t ch3) {
  begin(33);
  FPacketTx.SetByte(2, screenByte(screen, idx));
  FPacketTx.SetByte(3, ch0);
  FPacketTx.SetByte(4, ch1);
  FPacketTx.SetByte(5, ch2);
  FPacketTx.SetByte(6, ch3);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_36_setViewGraphicConfig(std::uint8_t screen, std::uint8_t idx, std::uint8_t yfmt,
                                                   std::uint8_t penwidth) {
  begin(36);
  FPacketTx.SetByte(2, screenByte(screen, idx));
  FPacketTx.SetByte(3, yfmt);
  FPacketTx.SetByte(4, penwidth);
  exchange(4);
}

// The float counterpart of the byte overload: the argument type alone decides how bytes 3 to 6 are
// filled, so a literal passed here must be a float.
void TCommandZUV6x0WxD::F4_36_setViewGraphicConfig(std::uint8_t screen, std::uint8_t idx, float value) {
  begin(36);
  FPacketTx.SetByte(2, screenByte(screen, idx));
  txFloat(value);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_37_setViewGraphicChannels(std::uint8_t screen, std::uint8_t idx, std::uint8_t ch0,
                                                     std::uint8_t color0, std::uint8_t ch1, std::uint8_t color1) {
  begin(37);
  FPacketTx.SetByte(2, screenByte(screen, idx));
  FPacketTx.SetByte(3, ch0);
  FPacketTx.SetByte(4, color0);
  FPacketTx.SetByte(5, ch1);
  FPacketTx.SetByte(6, color1);
  exchange(4);
}

namespace {
// Common layout of the setters that send two words: selector in byte 2, words at bytes 3 and 5.
// The getters of order 80 read their settings from the same places, so the two sides must change
// together. The password is a single double word and is packed by its own setter.
void words80(TPacket& p, std::uint8_t sel, std::uint16_t a, std::uint16_t b) {
  p.SetByte(2, sel);
  p.SetWordLH(3, a);
  p.SetWordLH(5, b);
}
}  // namespace

void TCommandZUV6x0WxD::F4_80_1_setBLECfg(std::uint16_t cfg, std::uint16_t weekdays) {
  begin(80);
  words80(FPacketTx, 1, cfg, weekdays);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_80_2_setBLETime(std::uint16_t time_from, std::uint16_t time_to) {
  begin(80);
  words80(FPacketTx, 2, time_from, time_to);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_80_3_setBLEPassword(std::uint32_t pwd) {
  begin(80);
  FPacketTx.SetByte(2, 3);
  FPacketTx.SetDWordLH(3, pwd);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_80_12_setWLANCfg(std::uint16_t cfg, std::uint16_t weekdays) {
  begin(80);
  words80(FPacketTx, 12, cfg, weekdays);
  exchange(4);
}

void TCommandZUV6x0WxD::F4_80_13_setWLANTime(std::uint16_t time_from, std::uint16_t time_to) {
  begin(80);
  words80(FPacketTx, 13, time_from, time_to);
  exchange(4);
}

// Differs from setWLANTime in the selector alone; mixing up 13 and 14 would overwrite the other
// window.
void TCommandZUV6x0WxD::F4_80_14_setWLANTime2(std::uint16_t time_from, std::uint16_t time_to) {
  begin(80);
  words80(FPacketTx, 14, time_from, time_to);
  exchange(4);
}

// ---- groups 5 and 6 ------------------------------------------------------------------------------

void TCommandZUV6x0WxD::F5_0_GetTasks(std::uint8_t& tasks) {
  query(5, 0);
  tasks = FPacketRx.GetByte(1);
}

// The first argument of taskDWord and taskText is the order within group 5, the second the task.
// The five methods here differ in nothing else.
void TCommandZUV6x0WxD::F5_3_GetTaskMeasRateMin(std::uint8_t task, std::uint32_t& rate) { rate = taskDWord(3, task); }

void TCommandZUV6x0WxD::F5_4_GetTaskPreTime(std::uint8_t task, std::uint32_t& pretime) { pretime = taskDWord(4, task); }

void TCommandZUV6x0WxD::F5_5_getTaskOptions(std::uint8_t task, std::uint32_t& options) { options = taskDWord(5, task); }

void TCommandZUV6x0WxD::F5_16_GetTaskName1(std::uint8_t task, std::string& name) { name = taskText(16, task); }

void TCommandZUV6x0WxD::F5_17_GetTaskName2(std::uint8_t task, std::string& name) { name = taskText(17, task); }

// ---- group 7 ----------------------------------------------------------------------------------------

void TCommandZUV6x0WxD::F7_0_GetChannels(std::uint8_t& channels) {
  query(7, 0);
  channels = FPacketRx.GetByte(1);
}

// sub is the order itself, so one method serves several channel texts of six characters. Unlike
// F3_13, the result is trimmed, after the conversion to UTF-8.
void TCommandZUV6x0WxD::F7_GetChannelText(std::uint8_t sub, std::uint8_t ch, std::string& name) {
  query(7, sub, ch);
  // Erased memory (0xFF) stays recognisable for isEmptyString.
  std::string s;
  for (int i = 1; i <= 6; ++i) {
    const char c = FPacketRx.GetChar(static_cast<std::size_t>(i));
    s += static_cast<unsigned char>(c) == 0xFF ? c : PrintableChar(c);
  }
  name = TrimBlanks(Latin1ToUtf8(s));
}

void TCommandZUV6x0WxD::F7_4_GetChannelCtrlGain(std::uint8_t ch, std::uint16_t& ID, bool& Enabled, bool& Math,
                                                std::uint8_t& VamoChannel, float& gain) {
  query(7, 4, ch);
  // One word carries the flags in bits 12 to 15 and the ID in the low twelve bits. 0xA005 reads as
  // enabled, not Math, VamoChannel 1 and ID 5.
  const std::uint16_t w = FPacketRx.GetWordLH(1);
  Enabled = (w & 0x8000) != 0;
  Math = (w & 0x4000) != 0;
  // Bit 13 is tested first and wins if bit 12 is set too. DisplayChannels lists only channels with
  // type 0, neither bit set.
  VamoChannel = (w & 0x2000) ? 1 : (w & 0x1000) ? 2 : 0;
  ID = w & 0x0FFF;
  gain = rxFloatChecked();
}

void TCommandZUV6x0WxD::F7_5_GetChannelOfs(std::uint8_t ch, std::uint8_t& format, std::uint8_t& cfg, float& ofs) {
  channelBytes12(5, ch, format, cfg);
  ofs = rxFloat();
}

// The whole word is the ID here; no flag bits are split off as in F7_4.
void TCommandZUV6x0WxD::F7_GetQuantityGain(std::uint8_t sub, std::uint8_t ch, std::uint16_t& ID, float& gain) {
  query(7, sub, ch);
  ID = FPacketRx.GetWordLH(1);
  gain = rxFloat();
}

void TCommandZUV6x0WxD::F7_9_GetChannelDeviceOfs(std::uint8_t ch, std::uint8_t& format, std::uint8_t& cfg,
                                                 float& ofs) {
  query(7, 9, ch);
  // Only the low three bits are the format; the higher ones are dropped without being reported.
  format = FPacketRx.GetByte(1) & 7;
  cfg = FPacketRx.GetByte(2);
  ofs = rxFloat();
}

void TCommandZUV6x0WxD::F7_GetQuantityOfs(std::uint8_t sub, std::uint8_t ch, bool& enabled, std::uint8_t& format,
                                          std::uint8_t& cfg, float& ofs) {
  query(7, sub, ch);
  const std::uint8_t b = FPacketRx.GetByte(1);
  format = b & 0x7F;
  // Bit 7 has inverse sense: set means disabled. 0x82 gives format 2, disabled; 0x02 the same
  // format, enabled.
  enabled = (b & 0x80) == 0;
  cfg = FPacketRx.GetByte(2);
  ofs = rxFloat();
}

// The control bytes and the first limit share one reply, so a single exchange fetches both; the
// second limit needs order 22.
void TCommandZUV6x0WxD::F7_21_getLimitSettingsAndL1(std::uint8_t ch, std::uint8_t& ctrl, std::uint8_t& ctrl2,
                                                    float& value) {
  channelBytes12(21, ch, ctrl, ctrl2);
  value = rxFloatChecked();
}

void TCommandZUV6x0WxD::F7_22_getLimitL2(std::uint8_t ch, float& value) {
  query(7, 22, ch);
  value = rxFloatChecked();
}

void TCommandZUV6x0WxD::F7_32_GetChannelCalP1S(std::uint8_t ch, bool& enabled, float& value) {
  query(7, 32, ch);
  const std::uint8_t b = FPacketRx.GetByte(1);
  // 0 and everything from 128 up count as not enabled, which includes erased memory (0xFF). value
  // is filled in either case, so enabled has to be checked first.
  enabled = b >= 1 && b <= 127;
  value = rxFloatChecked();
}

void TCommandZUV6x0WxD::F7_33_GetChannelCalP1I(std::uint8_t ch, float& value) {
  query(7, 33, ch);
  value = rxFloat();
}

void TCommandZUV6x0WxD::F7_34_GetChannelCalP2S(std::uint8_t ch, float& value) {
  query(7, 34, ch);
  value = rxFloatChecked();
}

void TCommandZUV6x0WxD::F7_35_GetChannelCalP2I(std::uint8_t ch, float& value) {
  query(7, 35, ch);
  value = rxFloatChecked();
}

void TCommandZUV6x0WxD::F7_50_getVamoChannelSN(std::uint8_t ch, std::uint32_t& SN) {
  query(7, 50, ch);
  // The number starts at byte 1, not at byte 3 where the floats of this group are.
  SN = FPacketRx.GetDWordLH(1);
}

// Channel and section take two bytes, so query with its single selector doesn't suffice. Only the
// result byte comes back, not the contents of the section.
void TCommandZUV6x0WxD::F7_90_ReadVamoEE(std::uint8_t ch, std::uint8_t section, std::uint8_t& res) {
  begin(90);
  FPacketTx.SetByte(2, ch);
  FPacketTx.SetByte(3, section);
  exchange(7);
  res = FPacketRx.GetByte(1);
}

}  // namespace zuv
