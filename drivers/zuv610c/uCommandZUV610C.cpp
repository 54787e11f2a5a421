/*
 * Turns typed calls into request packets and answer packets into typed values. A plain read passes
 * group, sub-code and an optional index to query; other requests are built by hand in a fixed
 * order: begin with the sub-code, set the parameter bytes, exchange with the group. The packets
 * are members shared by the methods, so an answer must be decoded before the next request goes
 * out. Times travel as UTC, and the Local variants convert around the UTC ones.
 */
#include "drivers/zuv610c/uCommandZUV610C.h"

#include <bit>

namespace zuv {

// All bits set would otherwise be a NaN and spread through later calculations. Other patterns pass
// unchanged: 0x3F800000 gives 1.0.
float DecodeFloat610(std::uint32_t bits) { return bits == 0xFFFFFFFFu ? 0.0f : std::bit_cast<float>(bits); }

// ---- packet helpers --------------------------------------------------------

float TCommandZUV610c::rxFloat() const { return DecodeFloat610(FPacketRx.GetDWordLH(3)); }

// Fills bytes 3 to 6, which leaves byte 2 for a parameter of the caller. It must follow begin,
// which clears the request.
void TCommandZUV610c::txTime(TDateTime utc) { FPacketTx.SetDWordLH(3, DateTimeToSeconds2000(utc)); }

// The result is true for every answer, so a getter that returns true does not say that a time was
// set. An answer of 0 gives the start of 2000.
bool TCommandZUV610c::rxTime(TDateTime& utc) const {
  utc = Seconds2000ToDateTime(FPacketRx.GetDWordLH(3));
  return true;
}

// ---- group 1 --------------------------------------------------------------------

std::uint8_t TCommandZUV610c::F1_2_GetMaxBaudrate() {
  query(1, 2);
  return FPacketRx.GetByte(3);
}

// The three words take up bytes 1 to 6, so this answer has no room for an echoed sub-code.
void TCommandZUV610c::F1_4_0_getCfg(std::uint16_t& Cfg0, std::uint16_t& Cfg1, std::uint16_t& Cfg2) {
  query(1, 4);
  Cfg0 = FPacketRx.GetWordLH(1);
  Cfg1 = FPacketRx.GetWordLH(3);
  Cfg2 = FPacketRx.GetWordLH(5);
}

// Uses the same group and sub-code as F1_4_0_getCfg; the third argument, 2, selects this answer
// instead.
std::uint16_t TCommandZUV610c::F1_4_2_getAccuInfo() {
  query(1, 4, 2);
  return FPacketRx.GetWordLH(1);
}

void TCommandZUV610c::F1_20_GetSDInfo(std::uint8_t& Card, std::uint8_t& Ctrl, std::uint16_t& Class,
                                      std::uint16_t& Version) {
  query(1, 20);
  Card = FPacketRx.GetByte(1);
  Ctrl = FPacketRx.GetByte(2);
  Class = FPacketRx.GetWordLH(3);
  Version = FPacketRx.GetWordLH(5);
}

// Built by hand because it sends two parameters, a 0 in byte 2 and the channel in byte 3. The
// group is given last, to exchange.
void TCommandZUV610c::F1_48_GetMeasurement(std::uint8_t channel, std::uint8_t& Status, float& Value) {
  begin(48);
  FPacketTx.SetByte(2, 0);
  FPacketTx.SetByte(3, channel);
  exchange(1);
  Status = FPacketRx.GetByte(1);
  Value = rxFloat();
}

// ---- group 2 ----------------------------------------------------------------------

std::uint8_t TCommandZUV610c::F2_8_1_startRecord(TDateTime localStart) {
  begin(8);
  FPacketTx.SetByte(2, 1);
  // The caller passes local time, so it is converted here before it goes into the packet.
  txTime(LocalDateTimeToUTC(localStart));
  exchange(2);
  return FPacketRx.GetByte(2);
}

// ---- groups 3 and 4 -------------------------------------------------------------------

bool TCommandZUV610c::F3_1_getCfgTimeUTC(TDateTime& t) {
  query(3, 1);
  return rxTime(t);
}

bool TCommandZUV610c::F3_1_getCfgTimeLocal(TDateTime& t) {
  TDateTime u = 0;
  const bool ok = F3_1_getCfgTimeUTC(u);
  t = UTCToLocalDateTime(u);
  return ok;
}

void TCommandZUV610c::F3_2_GetRecordMode(std::uint8_t& StartMode, std::uint8_t& StopMode, std::uint16_t& Options) {
  query(3, 2);
  StartMode = FPacketRx.GetByte(2);
  StopMode = FPacketRx.GetByte(3);
  // Byte 4 is skipped here, and F4_2_SetRecordMode leaves it out in the same way.
  Options = FPacketRx.GetWordLH(5);
}

// Returns one piece of the name, from bytes 1 to 6. It is not trimmed as channel names are, since
// a blank at the end of a piece can stand inside the whole name.
std::string TCommandZUV610c::F3_13_GetZuvName(std::uint8_t offset) {
  query(3, 13, offset);
  return rxText(1, 6);
}

// Defines a pair of getters for one time: F3_16_GetRtcTime with 16 becomes F3_16_GetRtcTimeUTC and
// F3_16_GetRtcTimeLocal. The Local one calls the UTC one and converts its result.
#define ZUV610_TIME_GET(NAME, SUB)            \
  bool TCommandZUV610c::NAME##UTC(TDateTime& t) { \
    begin(SUB);                               \
    exchange(3);                              \
    return rxTime(t);                         \
  }                                           \
  bool TCommandZUV610c::NAME##Local(TDateTime& t) { \
    TDateTime u = 0;                          \
    const bool ok = NAME##UTC(u);             \
    t = UTCToLocalDateTime(u);                \
    return ok;                                \
  }
ZUV610_TIME_GET(F3_16_GetRtcTime, 16)
ZUV610_TIME_GET(F3_17_GetRtcStartTime, 17)
ZUV610_TIME_GET(F3_18_GetRtcStopTime, 18)
#undef ZUV610_TIME_GET

#define ZUV610_TIME_SET(NAME, SUB)                \
  void TCommandZUV610c::NAME##UTC(TDateTime t) {  \
    begin(SUB);                                   \
    FPacketTx.SetByte(2, 0);                      \
    txTime(t);                                    \
    exchange(4);                                  \
  }                                               \
  void TCommandZUV610c::NAME##Local(TDateTime t) { NAME##UTC(LocalDateTimeToUTC(t)); }
ZUV610_TIME_SET(F4_1_setCfgTime, 1)
ZUV610_TIME_SET(F4_16_SetRtcTime, 16)
ZUV610_TIME_SET(F4_17_SetRtcStartTime, 17)
ZUV610_TIME_SET(F4_18_SetRtcStopTime, 18)
#undef ZUV610_TIME_SET

std::uint8_t TCommandZUV610c::F4_2_SetRecordMode(std::uint8_t StartMode, std::uint8_t StopMode,
                                                 std::uint16_t Options) {
  begin(2);
  FPacketTx.SetByte(2, StartMode);
  FPacketTx.SetByte(3, StopMode);
  FPacketTx.SetWordLH(5, Options);
  exchange(4);
  return FPacketRx.GetByte(1);
}

// ---- groups 5 and 6 ---------------------------------------------------------------------

std::uint8_t TCommandZUV610c::F5_0_GetTasks() {
  query(5, 0);
  return FPacketRx.GetByte(1);
}

// The sub-code comes first and the task second in these helpers. Swapped arguments would still
// compile and ask for something else.
std::uint32_t TCommandZUV610c::F5_3_GetTaskMeasRateMin(std::uint8_t task) { return taskDWord(3, task); }

std::uint32_t TCommandZUV610c::F5_4_GetTaskPreTime(std::uint8_t task) { return taskDWord(4, task); }

std::uint32_t TCommandZUV610c::F5_5_getTaskOptions(std::uint8_t task) { return taskDWord(5, task); }

std::string TCommandZUV610c::F5_16_GetTaskName1(std::uint8_t task) { return taskText(16, task); }

std::string TCommandZUV610c::F5_17_GetTaskName2(std::uint8_t task) { return taskText(17, task); }

// A name of eight characters takes two commands: this one sends characters 0 to 3 and
// F6_17_SetTaskName2 sends 4 to 7. "Temp_Out" goes out as "Temp" and "_Out".
void TCommandZUV610c::F6_16_SetTaskName1(std::uint8_t task, const std::string& name) {
  begin(16);
  FPacketTx.SetByte(2, task);
  txText(3, name, 0, 4);
  exchange(6);
}

// Takes the whole name, not its second half, because the offset of 4 is applied here.
void TCommandZUV610c::F6_17_SetTaskName2(std::uint8_t task, const std::string& name) {
  begin(17);
  FPacketTx.SetByte(2, task);
  txText(3, name, 4, 4);
  exchange(6);
}

// ---- groups 7 and 8 ---------------------------------------------------------------------

std::uint8_t TCommandZUV610c::F7_0_GetChannels() {
  query(7, 0);
  return FPacketRx.GetByte(1);
}

std::string TCommandZUV610c::F7_2_GetChannelName(std::uint8_t ch) {
  query(7, 2, ch);
  return TrimBlanks(rxText(1, 6));
}

std::string TCommandZUV610c::F7_3_GetChannelUnit(std::uint8_t ch) {
  query(7, 3, ch);
  return TrimBlanks(rxText(1, 6));
}

void TCommandZUV610c::F7_4_GetChannelCtrlGain(std::uint8_t ch, std::uint16_t& ID, bool& Enabled, bool& Math,
                                              float& Gain) {
  query(7, 4, ch);
  const std::uint16_t w = FPacketRx.GetWordLH(1);
  // The word packs two flags above the ID: 0x8123 gives Enabled true, Math false and ID 0x123.
  // Bits 12 and 13 are dropped.
  Enabled = (w & 0x8000) != 0;
  Math = (w & 0x4000) != 0;
  ID = w & 0x0FFF;
  Gain = rxFloat();
}

void TCommandZUV610c::F7_5_GetChannelOfs(std::uint8_t ch, std::uint8_t& Fmt, std::uint8_t& Cfg, float& Ofs) {
  // This call does the exchange as well as decoding bytes 1 and 2, so rxFloat has to come after it
  // to read the same answer.
  channelBytes12(5, ch, Fmt, Cfg);
  Ofs = rxFloat();
}

void TCommandZUV610c::F7_21_getLimitSettingsAndL1(std::uint8_t ch, std::uint8_t& Control, std::uint8_t& Control2,
                                                  float& L1) {
  channelBytes12(21, ch, Control, Control2);
  L1 = rxFloat();
}

// Fits only group 7 reads that take a channel and answer with a float in bytes 3 to 6.
// F7_32_GetChannelCalP1S stays outside because its answer also carries the enabled state.
#define ZUV610_CH_FLOAT_GET(NAME, SUB)               \
  float TCommandZUV610c::NAME(std::uint8_t ch) {     \
    begin(SUB);                                      \
    FPacketTx.SetByte(2, ch);                        \
    exchange(7);                                     \
    return rxFloat();                                \
  }
ZUV610_CH_FLOAT_GET(F7_22_getLimitL2, 22)
ZUV610_CH_FLOAT_GET(F7_33_GetChannelCalP1I, 33)
ZUV610_CH_FLOAT_GET(F7_34_GetChannelCalP2S, 34)
ZUV610_CH_FLOAT_GET(F7_35_GetChannelCalP2I, 35)
#undef ZUV610_CH_FLOAT_GET

void TCommandZUV610c::F7_32_GetChannelCalP1S(std::uint8_t ch, bool& Enabled, float& P1S) {
  query(7, 32, ch);
  // Only 1 to 127 count as enabled, so both 0 and the 0xFF of erased memory read as disabled. P1S
  // is decoded in either case.
  const std::uint8_t a1 = FPacketRx.GetByte(1);
  Enabled = a1 >= 1 && a1 <= 127;
  P1S = rxFloat();
}

// ---- channel quantities -------------------------------------------------------------------

// Read sub-codes: name, unit, gain, offset from 6 (Device), 10 (Base), 14
// (Display). Write sub-codes: six from 2 (Base) and 8 (Display).
std::uint8_t TCommandZUV610c::quantityBase(TQuantity610 q) const {
  // Callers add 0 for the name, 1 for the unit, 2 for the gain and 3 for the offset: the Base gain
  // is 10 + 2 = 12, the Display offset 14 + 3 = 17.
  return q == TQuantity610::Device ? 6 : q == TQuantity610::Base ? 10 : 14;
}

std::string TCommandZUV610c::GetQuantityName(TQuantity610 q, std::uint8_t ch) {
  query(7, quantityBase(q), ch);
  return TrimBlanks(rxText(1, 6));
}

std::string TCommandZUV610c::GetQuantityUnit(TQuantity610 q, std::uint8_t ch) {
  query(7, static_cast<std::uint8_t>(quantityBase(q) + 1), ch);
  return TrimBlanks(rxText(1, 6));
}

void TCommandZUV610c::GetQuantityGain(TQuantity610 q, std::uint8_t ch, std::uint16_t& ID, float& Gain) {
  query(7, static_cast<std::uint8_t>(quantityBase(q) + 2), ch);
  // Here the ID is the whole word; no flag bits are masked off as in F7_4_GetChannelCtrlGain.
  ID = FPacketRx.GetWordLH(1);
  Gain = rxFloat();
}

void TCommandZUV610c::GetQuantityOfs(TQuantity610 q, std::uint8_t ch, std::uint8_t& Fmt, std::uint8_t& Cfg,
                                     bool& Enabled, float& Ofs) {
  query(7, static_cast<std::uint8_t>(quantityBase(q) + 3), ch);
  const std::uint8_t a1 = FPacketRx.GetByte(1);
  // For Base and Display the top bit means disabled: 0x82 gives format 2 with Enabled false, 0x02
  // the same format with Enabled true. The Device quantity has no such flag here, so it is
  // reported as enabled and only its low three bits form the format.
  if (q == TQuantity610::Device) {
    Fmt = a1 & 7;
    Enabled = true;
  } else {
    Fmt = a1 & 0x7F;
    Enabled = (a1 & 0x80) == 0;
  }
  Cfg = FPacketRx.GetByte(2);
  Ofs = rxFloat();
}

namespace {
// k runs from 0 to 5, so the second unit command of Display is 8 + 3 = 11. Device would fall into
// the Base range, which is why callers must pass only Base or Display.
std::uint8_t writeSub(TQuantity610 q, int k) { return static_cast<std::uint8_t>((q == TQuantity610::Display ? 8 : 2) + k); }
}  // namespace

// The enabled flag and the format share a command with the name, as cfg does in
// SetQuantityCfgName, so changing one of them means sending the name again.
void TCommandZUV610c::SetQuantityFormatName(TQuantity610 q, std::uint8_t ch, bool enabled, std::uint8_t fmt,
                                            const std::string& name) {
  F8_QuantityFormatName(writeSub(q, 0), ch, enabled, fmt, name);
}

void TCommandZUV610c::SetQuantityCfgName(TQuantity610 q, std::uint8_t ch, std::uint8_t cfg, const std::string& name) {
  F8_QuantityCfgName(writeSub(q, 1), ch, cfg, name);
}

void TCommandZUV610c::SetQuantityUnit1(TQuantity610 q, std::uint8_t ch, const std::string& unit) {
  F8_QuantityUnit1(writeSub(q, 2), ch, unit);
}

void TCommandZUV610c::SetQuantityUnit2(TQuantity610 q, std::uint8_t ch, const std::string& unit) {
  F8_QuantityUnit2(writeSub(q, 3), ch, unit);
}

// Gain and offset differ only in their sub-code: 6 and 7 for Base, 12 and 13 for Display.
void TCommandZUV610c::SetQuantityGain(TQuantity610 q, std::uint8_t ch, float v) {
  F8_QuantityFloat(writeSub(q, 4), ch, v);
}

void TCommandZUV610c::SetQuantityOfs(TQuantity610 q, std::uint8_t ch, float v) {
  F8_QuantityFloat(writeSub(q, 5), ch, v);
}

}  // namespace zuv
