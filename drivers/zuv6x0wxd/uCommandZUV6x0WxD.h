// The ZUV6x0WxD's device commands. Each clears the 8-byte request, fills it,
// exchanges it through the command layer and decodes the 8-byte answer:
// byte 0 group (0x80 set in the request), 1 sub-code or first answer byte,
// 2..6 parameters or data, 7 CRC-8. LH: little-endian, HL: big-endian.
// Floats are IEEE singles in bytes 3..6; "checked" reads take four 0xFF
// bytes (erased memory) as 0.0. Times are seconds since 2000-01-01 UTC.
// Texts are one byte per character on the wire and UTF-8 here.
#pragma once
#include <cstdint>
#include <string>

#include "core/ubCommand.h"
#include "core/ubConvert.h"
#include "drivers/serial/uSerialCommand.h"

namespace zuv {

// The numbers in a method's name give its group and sub-code: F7_2_GetChannelName asks group 7 for
// sub 2. A group 3 read and the group 4 write with the same numbers carry the same setting, so a
// change to one layout has to be made in both. Results come back through reference parameters, and
// a few thin methods just forward to a command with a slightly different name.
class TCommandZUV6x0WxD : public TSerialCommand {
 public:

  // Group 1: information and state.
  void F1_2_getMaxBaudrateIndex(std::uint8_t& idxBaudRate);
  void F1_3_getSN(std::uint32_t& SN, std::uint16_t& APP_ID) { F1_3_GetSN(SN, APP_ID); }
  void F1_4_getCfg(std::uint16_t& modul_cfg, std::uint16_t& accu_capacity);
  void F1_16_getState(std::uint8_t& rec_error, std::uint8_t& ta_error, std::uint16_t& state);
  void F1_32_getRecordState(std::uint8_t& ctrl, std::uint16_t& page, std::uint16_t& pos) {
    F1_32_GetRecordState(ctrl, page, pos);
  }
  void F1_48_getMeasurement(std::uint8_t ch, float& value);

  // Group 2: control.
  void F2_6_startTasks(std::uint16_t tasks) { F2_6_StartTasks(tasks); }
  void F2_8_startRecord(std::uint8_t& res);
  void F2_8_1_startRecord(TDateTime rtc_time, std::uint8_t& res);
  void F2_8_1_startRecordLocal(TDateTime rtc_time, std::uint8_t& res);
  void F2_40_controlWLAN(std::uint8_t cmd, std::uint16_t& state, std::uint8_t& module_state,
                         std::uint8_t& modul_error_code, std::int16_t& rssi, std::uint8_t& error_code);
  // The 16-bit word comes last here but first in F2_40_controlWLAN. state and state2 have the same
  // type, so swapping them compiles without complaint.
  void F2_40_controlBLE(std::uint8_t cmd, std::uint8_t& state, std::uint8_t& state2, std::uint16_t& module_state);
  void F2_48_selectTransparentMode(std::uint8_t mode);
  void F2_128_reset() { F2_128_Reset(); }

  // Group 3: read settings.
  bool F3_1_0_getCfgTimeLocal(TDateTime& cfg_time);
  bool F3_1_1_getVarCfgTimeLocal(TDateTime& cfg_time);
  // config can only be read: F4_2_setRecordControl writes the two modes and the options but takes
  // no config.
  void F3_2_GetRecordControl(bool bOnline, std::uint8_t& startmode, std::uint8_t& stopmode, std::uint8_t& options,
                             std::uint8_t& config);
  // One answer has at most six bytes between group and CRC, so a longer name takes several calls
  // with different addr values. The text returned is UTF-8, where a degree sign takes two bytes,
  // so its size() does not count the device's characters.
  std::string F3_13_getZuvName(std::uint8_t addr);
  bool F3_16_getRtcTime(TDateTime& rtc_time);
  bool F3_16_getRtcTimeLocal(TDateTime& rtc_time);
  bool F3_16_1_getRtcUTC(std::int16_t& utc_offset, std::uint8_t& rule, bool& bSyncLocalTime);
  bool F3_17_getRtcStartTime(TDateTime& rtc_time);
  bool F3_18_getRtcStopTime(TDateTime& rtc_time);
  bool F3_17_getRtcStartTimeLocal(TDateTime& rtc_time);
  bool F3_18_getRtcStopTimeLocal(TDateTime& rtc_time);
  void F3_24_getLimitCfg(std::uint16_t& cfg0);
  void F3_32_getDisplayInfo(std::uint8_t& timeOff, std::uint8_t& timeLogo, std::uint16_t& cfg);
  void F3_33_getViewTableChannels(std::uint8_t screen, std::uint8_t idx, std::uint8_t& ch0, std::uint8_t& ch1,
                                  std::uint8_t& ch2, std::uint8_t& ch3);
  void F3_36_getViewGraphicConfig(std::uint8_t screen, std::uint8_t idx, std::uint8_t& yfmt, std::uint8_t& penwidth);
  void F3_36_getViewGraphicConfig(std::uint8_t screen, std::uint8_t idx, float& value);
  void F3_37_getViewGraphicChannels(std::uint8_t screen, std::uint8_t idx, std::uint8_t& ch0, std::uint8_t& color0,
                                    std::uint8_t& ch1, std::uint8_t& color1);
  void F3_79_0_getKeType(std::uint16_t& ke_type);
  void F3_80_0_getBLEVersion(std::uint16_t& ble_zuv, std::uint16_t& ble_module, std::uint16_t& ble_interface);
  void F3_80_1_getBLECfg(std::uint16_t& cfg, std::uint16_t& weekdays);
  void F3_80_2_getBLETime(std::uint16_t& time_from, std::uint16_t& time_to);
  // The PIN travels as a number, which drops leading zeros: 001234 arrives as 1234. The model
  // keeps BLE_PWD as text, so the width has to come from the caller.
  void F3_80_3_getBLEPassword(std::uint32_t& pwd);
  void F3_80_10_getWLANVersion(std::uint16_t& wlan_class, std::uint16_t& wlan_version);
  void F3_80_12_getWLANCfg(std::uint16_t& cfg, std::uint16_t& weekdays);
  void F3_80_13_getWLANTime(std::uint16_t& time_from, std::uint16_t& time_to);
  void F3_80_14_getWLANTime2(std::uint16_t& time_from, std::uint16_t& time_to);

  // Group 4: write settings.
  void F4_1_0_setCfgTimeLocal(TDateTime cfg_time);
  void F4_2_setRecordControl(std::uint8_t startmode, std::uint8_t stopmode, std::uint8_t options, std::uint8_t& res);
  void F4_13_setZuvName(std::uint8_t addr, const std::string& name) { F4_13_SetZuvName(addr, name); }
  void F4_16_setRtcTime(TDateTime rtc_time);
  void F4_16_setRtcTimeLocal(TDateTime rtc_time);
  // utc_offset is an int here, but F3_16_1_getRtcUTC reads it back into an int16_t, so only -32768
  // to 32767 can survive the round trip.
  void F4_16_1_setRtcUTC(int utc_offset, std::uint8_t rule, bool bSyncLocalTime);
  void F4_17_setRtcStartTime(TDateTime rtc_time);
  void F4_18_setRtcStopTime(TDateTime rtc_time);
  void F4_17_setRtcStartTimeLocal(TDateTime rtc_time);
  void F4_18_setRtcStopTimeLocal(TDateTime rtc_time);
  void F4_24_setLimitCfg(std::uint16_t cfg0);
  void F4_32_setDisplayInfo(std::uint8_t timeOff, std::uint8_t timeLogo, std::uint16_t cfg);
  void F4_33_setViewTableChannels(std::uint8_t screen, std::uint8_t idx, std::uint8_t ch0, std::uint8_t ch1,
                                  std::uint8_t ch2, std::uint8_t ch3);
  void F4_36_setViewGraphicConfig(std::uint8_t screen, std::uint8_t idx, std::uint8_t yfmt, std::uint8_t penwidth);
  // Three arguments pick this form, four pick the byte pair. An integer passed as value converts
  // to float silently, while the float& of the read accepts only a float.
  void F4_36_setViewGraphicConfig(std::uint8_t screen, std::uint8_t idx, float value);
  void F4_37_setViewGraphicChannels(std::uint8_t screen, std::uint8_t idx, std::uint8_t ch0, std::uint8_t color0,
                                    std::uint8_t ch1, std::uint8_t color1);
  void F4_80_1_setBLECfg(std::uint16_t cfg, std::uint16_t weekdays);
  void F4_80_2_setBLETime(std::uint16_t time_from, std::uint16_t time_to);
  void F4_80_3_setBLEPassword(std::uint32_t pwd);
  void F4_80_12_setWLANCfg(std::uint16_t cfg, std::uint16_t weekdays);
  void F4_80_13_setWLANTime(std::uint16_t time_from, std::uint16_t time_to);
  void F4_80_14_setWLANTime2(std::uint16_t time_from, std::uint16_t time_to);

  // Groups 5 and 6: measuring tasks.
  void F5_0_GetTasks(std::uint8_t& tasks);
  void F5_3_GetTaskMeasRateMin(std::uint8_t task, std::uint32_t& rate);
  void F5_4_GetTaskPreTime(std::uint8_t task, std::uint32_t& pretime);
  void F5_5_getTaskOptions(std::uint8_t task, std::uint32_t& options);
  void F5_16_GetTaskName1(std::uint8_t task, std::string& name);
  void F5_17_GetTaskName2(std::uint8_t task, std::string& name);

  // Group 7: read channels.
  void F7_0_GetChannels(std::uint8_t& channels);
  // Name and unit reads of the channel (sub 2/3) and of its device (6/7),
  // base (10/11) and display (14/15) quantity.
  void F7_GetChannelText(std::uint8_t sub, std::uint8_t ch, std::string& name);
  // The name subs run in steps of four (2, 6, 10, 14) with the unit one higher, so the display
  // unit is 3 + 3 * 4 = 15.
  void F7_2_GetChannelName(std::uint8_t ch, std::string& name) { F7_GetChannelText(2, ch, name); }
  void F7_3_GetChannelUnit(std::uint8_t ch, std::string& name) { F7_GetChannelText(3, ch, name); }
  // The gain fills bytes 3..6, which leaves the 16 bits of bytes 1 and 2 for ID, both flags and
  // VamoChannel together.
  void F7_4_GetChannelCtrlGain(std::uint8_t ch, std::uint16_t& ID, bool& Enabled, bool& Math,
                               std::uint8_t& VamoChannel, float& gain);
  void F7_5_GetChannelOfs(std::uint8_t ch, std::uint8_t& format, std::uint8_t& cfg, float& ofs);
  // Sub 8, 12, 16.
  void F7_GetQuantityGain(std::uint8_t sub, std::uint8_t ch, std::uint16_t& ID, float& gain);
  // Has no enabled output, unlike the base and display offsets, which share F7_GetQuantityOfs.
  void F7_9_GetChannelDeviceOfs(std::uint8_t ch, std::uint8_t& format, std::uint8_t& cfg, float& ofs);
  // Sub 13 (base) and 17 (display).
  void F7_GetQuantityOfs(std::uint8_t sub, std::uint8_t ch, bool& enabled, std::uint8_t& format, std::uint8_t& cfg,
                         float& ofs);
  // Two floats would need all eight bytes, so this answer brings the control bytes with L1, and
  // F7_22_getLimitL2 fetches L2.
  void F7_21_getLimitSettingsAndL1(std::uint8_t ch, std::uint8_t& ctrl, std::uint8_t& ctrl2, float& value);
  void F7_22_getLimitL2(std::uint8_t ch, float& value);
  // An answer has room for one float, so the four calibration values take four exchanges. Only
  // this one reports enabled; the other three return a bare value.
  void F7_32_GetChannelCalP1S(std::uint8_t ch, bool& enabled, float& value);
  void F7_33_GetChannelCalP1I(std::uint8_t ch, float& value);
  void F7_34_GetChannelCalP2S(std::uint8_t ch, float& value);
  void F7_35_GetChannelCalP2I(std::uint8_t ch, float& value);
  void F7_50_getVamoChannelSN(std::uint8_t ch, std::uint32_t& SN);
  void F7_90_ReadVamoEE(std::uint8_t ch, std::uint8_t section, std::uint8_t& res);


 protected:
  // Works on the answer the object already holds, so it must run after the exchange and before the
  // next command replaces that answer.
  float rxFloat() const;         // bytes 3-6 as they are
  // Four 0xFF bytes taken as a single are a NaN, which would spread through later calculations;
  // hence the 0.0.
  float rxFloatChecked() const;  // four 0xFF bytes: 0.0
  // Has to run after the request is cleared, or its bytes would be wiped. 2000-01-02 00:00:00 UTC
  // counts as 86400 seconds.
  void txSeconds(TDateTime local);
  bool rxSeconds(TDateTime& local) const;
  bool rxPlainDate(TDateTime& value) const;
  void txPackedDate(TDateTime value, bool clearSeconds);
};

}  // namespace zuv
