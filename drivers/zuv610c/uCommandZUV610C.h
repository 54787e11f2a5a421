// The ZUV610C's device commands. Each clears the 8-byte request, fills it,
// exchanges it through the command layer and decodes the 8-byte answer:
// byte 0 group (0x80 set in the request), 1 sub-code or first data byte,
// 2..6 parameters or data, 7 CRC-8. Multi-byte fields are least significant
// byte first; floats are IEEE singles in bytes 3..6 (four 0xFF bytes, erased
// memory, read as 0.0); times are seconds since 2000-01-01 00:00 UTC.
#pragma once
#include <cstdint>
#include <string>

#include "core/ubCommand.h"
#include "core/ubConvert.h"
#include "drivers/serial/uSerialCommand.h"

namespace zuv {

// The quantities of a channel that the commands address.
enum class TQuantity610 : std::uint8_t { Device, Base, Display };

class TCommandZUV610c : public TSerialCommand {
 public:
  // Group 1: device information.
  std::uint8_t F1_2_GetMaxBaudrate();
  void F1_4_0_getCfg(std::uint16_t& Cfg0, std::uint16_t& Cfg1, std::uint16_t& Cfg2);
  std::uint16_t F1_4_2_getAccuInfo();
  void F1_20_GetSDInfo(std::uint8_t& Card, std::uint8_t& Ctrl, std::uint16_t& Class, std::uint16_t& Version);
  void F1_48_GetMeasurement(std::uint8_t channel, std::uint8_t& Status, float& Value);

  // Group 2: control.
  std::uint8_t F2_8_1_startRecord(TDateTime localStart);

  // Groups 3 and 4: configuration.
  bool F3_1_getCfgTimeUTC(TDateTime& t);
  bool F3_1_getCfgTimeLocal(TDateTime& t);
  void F3_2_GetRecordMode(std::uint8_t& StartMode, std::uint8_t& StopMode, std::uint16_t& Options);
  std::string F3_13_GetZuvName(std::uint8_t offset);
  bool F3_16_GetRtcTimeUTC(TDateTime& t);
  bool F3_16_GetRtcTimeLocal(TDateTime& t);
  bool F3_17_GetRtcStartTimeUTC(TDateTime& t);
  bool F3_17_GetRtcStartTimeLocal(TDateTime& t);
  bool F3_18_GetRtcStopTimeUTC(TDateTime& t);
  bool F3_18_GetRtcStopTimeLocal(TDateTime& t);
  void F4_1_setCfgTimeUTC(TDateTime t);
  void F4_1_setCfgTimeLocal(TDateTime t);
  std::uint8_t F4_2_SetRecordMode(std::uint8_t StartMode, std::uint8_t StopMode, std::uint16_t Options);
  void F4_16_SetRtcTimeUTC(TDateTime t);
  void F4_16_SetRtcTimeLocal(TDateTime t);
  void F4_17_SetRtcStartTimeUTC(TDateTime t);
  void F4_17_SetRtcStartTimeLocal(TDateTime t);
  void F4_18_SetRtcStopTimeUTC(TDateTime t);
  void F4_18_SetRtcStopTimeLocal(TDateTime t);

  // Groups 5 and 6: measuring tasks.
  std::uint8_t F5_0_GetTasks();
  std::uint32_t F5_3_GetTaskMeasRateMin(std::uint8_t task);
  std::uint32_t F5_4_GetTaskPreTime(std::uint8_t task);
  std::uint32_t F5_5_getTaskOptions(std::uint8_t task);
  std::string F5_16_GetTaskName1(std::uint8_t task);
  std::string F5_17_GetTaskName2(std::uint8_t task);
  void F6_16_SetTaskName1(std::uint8_t task, const std::string& name);
  void F6_17_SetTaskName2(std::uint8_t task, const std::string& name);

  // Groups 7 and 8: channels.
  std::uint8_t F7_0_GetChannels();
  std::string F7_2_GetChannelName(std::uint8_t ch);
  std::string F7_3_GetChannelUnit(std::uint8_t ch);
  void F7_4_GetChannelCtrlGain(std::uint8_t ch, std::uint16_t& ID, bool& Enabled, bool& Math, float& Gain);
  void F7_5_GetChannelOfs(std::uint8_t ch, std::uint8_t& Fmt, std::uint8_t& Cfg, float& Ofs);
  void F7_21_getLimitSettingsAndL1(std::uint8_t ch, std::uint8_t& Control, std::uint8_t& Control2, float& L1);
  float F7_22_getLimitL2(std::uint8_t ch);
  void F7_32_GetChannelCalP1S(std::uint8_t ch, bool& Enabled, float& P1S);
  float F7_33_GetChannelCalP1I(std::uint8_t ch);
  float F7_34_GetChannelCalP2S(std::uint8_t ch);
  float F7_35_GetChannelCalP2I(std::uint8_t ch);

  // The quantity reads (F7_6..F7_17) and writes (F8_2..F8_13).
  std::string GetQuantityName(TQuantity610 q, std::uint8_t ch);
  std::string GetQuantityUnit(TQuantity610 q, std::uint8_t ch);
  void GetQuantityGain(TQuantity610 q, std::uint8_t ch, std::uint16_t& ID, float& Gain);
  // Format is masked per quantity; Enabled is only meaningful for Base and Display.
  void GetQuantityOfs(TQuantity610 q, std::uint8_t ch, std::uint8_t& Fmt, std::uint8_t& Cfg, bool& Enabled, float& Ofs);
  // Base and Display only (the Device quantity is written in the factory).
  void SetQuantityFormatName(TQuantity610 q, std::uint8_t ch, bool enabled, std::uint8_t fmt, const std::string& name);
  void SetQuantityCfgName(TQuantity610 q, std::uint8_t ch, std::uint8_t cfg, const std::string& name);
  void SetQuantityUnit1(TQuantity610 q, std::uint8_t ch, const std::string& unit);
  void SetQuantityUnit2(TQuantity610 q, std::uint8_t ch, const std::string& unit);
  void SetQuantityGain(TQuantity610 q, std::uint8_t ch, float v);
  void SetQuantityOfs(TQuantity610 q, std::uint8_t ch, float v);

 protected:
  float rxFloat() const;
  void txTime(TDateTime utc);
  bool rxTime(TDateTime& utc) const;
  std::uint8_t quantityBase(TQuantity610 q) const;
};

// An answer float: four 0xFF bytes (erased memory) are 0.0.
float DecodeFloat610(std::uint32_t bits);

}  // namespace zuv
