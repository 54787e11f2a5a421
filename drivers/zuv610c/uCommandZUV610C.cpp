#include "drivers/zuv610c/uCommandZUV610C.h"

#include <bit>

#include "core/ubExceptions.h"
#include "platform/LoggerText.h"

namespace zuv {

float DecodeFloat610(std::uint32_t bits) { return bits == 0xFFFFFFFFu ? 0.0f : std::bit_cast<float>(bits); }

// ---- packet helpers --------------------------------------------------------

float TCommandZUV610c::rxFloat() const { return DecodeFloat610(FPacketRx.GetDWordLH(3)); }

// Answer bytes are Latin-1: each is one character, decoded to UTF-8 here.
std::string TCommandZUV610c::rxText(int first, int count) const {
  std::string s;
  for (int i = 0; i < count; ++i) s += PrintableChar(FPacketRx.GetChar(static_cast<std::size_t>(first + i)));
  return Latin1ToUtf8(s);
}

void TCommandZUV610c::txTime(TDateTime utc) { FPacketTx.SetDWordLH(3, DateTimeToSeconds2000(utc)); }

bool TCommandZUV610c::rxTime(TDateTime& utc) const {
  utc = Seconds2000ToDateTime(FPacketRx.GetDWordLH(3));
  return true;
}

// Positions count characters, not UTF-8 bytes; a character the logger
// cannot hold raises before the request is sent.
void TCommandZUV610c::txText(int at, const std::string& text, std::size_t from, int count) {
  std::string t;
  try {
    t = Utf8ToLatin1(text);
  } catch (const ELoggerText& e) {
    throw EZuv(e.what());
  }
  for (int i = 0; i < count; ++i) {
    const std::size_t k = from + static_cast<std::size_t>(i);
    FPacketTx.SetByte(static_cast<std::size_t>(at + i), k < t.size() ? static_cast<std::uint8_t>(t[k]) : ' ');
  }
}

// ---- transport hooks -----------------------------------------------------------

bool TCommandZUV610c::sendBaudrate(std::uint8_t idxBaudrate) {
  // Called in the middle of another exchange: its own packet.
  TxBaudrateRequest(idxBaudrate);
  return true;
}

void TCommandZUV610c::readMemoryPage(std::uint32_t pageNo) { F11_0_ReadPage(static_cast<std::uint16_t>(pageNo)); }

// ---- group 1 --------------------------------------------------------------------

std::uint8_t TCommandZUV610c::F1_2_GetMaxBaudrate() {
  begin(2);
  exchange(1);
  return FPacketRx.GetByte(3);
}

void TCommandZUV610c::F1_3_GetSN(std::uint32_t& SN, std::uint16_t& AppID) {
  begin(3);
  exchange(1);
  SN = FPacketRx.GetDWordLH(1);
  AppID = FPacketRx.GetWordLH(5);
}

void TCommandZUV610c::F1_4_0_getCfg(std::uint16_t& Cfg0, std::uint16_t& Cfg1, std::uint16_t& Cfg2) {
  begin(4);
  exchange(1);
  Cfg0 = FPacketRx.GetWordLH(1);
  Cfg1 = FPacketRx.GetWordLH(3);
  Cfg2 = FPacketRx.GetWordLH(5);
}

std::uint16_t TCommandZUV610c::F1_4_2_getAccuInfo() {
  begin(4);
  FPacketTx.SetByte(2, 2);
  exchange(1);
  return FPacketRx.GetWordLH(1);
}

void TCommandZUV610c::F1_20_GetSDInfo(std::uint8_t& Card, std::uint8_t& Ctrl, std::uint16_t& Class,
                                      std::uint16_t& Version) {
  begin(20);
  exchange(1);
  Card = FPacketRx.GetByte(1);
  Ctrl = FPacketRx.GetByte(2);
  Class = FPacketRx.GetWordLH(3);
  Version = FPacketRx.GetWordLH(5);
}

void TCommandZUV610c::F1_32_GetRecordState(std::uint8_t& Ctrl, std::uint16_t& Page, std::uint16_t& Pos) {
  begin(32);
  exchange(1, 2);
  Ctrl = FPacketRx.GetByte(1);
  Page = FPacketRx.GetWordLH(3);
  Pos = FPacketRx.GetWordLH(5);
}

void TCommandZUV610c::F1_32_GetRecordStateCap(std::uint8_t& Ctrl, std::uint8_t& Cap, std::uint16_t& Page,
                                              std::uint16_t& Pos) {
  begin(32);
  exchange(1, 2);
  Ctrl = FPacketRx.GetByte(1);
  Cap = FPacketRx.GetByte(2);
  Page = FPacketRx.GetWordLH(3);
  Pos = FPacketRx.GetWordLH(5);
}

void TCommandZUV610c::F1_48_GetMeasurement(std::uint8_t channel, std::uint8_t& Status, float& Value) {
  begin(48);
  FPacketTx.SetByte(2, 0);
  FPacketTx.SetByte(3, channel);
  exchange(1);
  Status = FPacketRx.GetByte(1);
  Value = rxFloat();
}

// ---- group 2 ----------------------------------------------------------------------

void TCommandZUV610c::F2_6_StartTasks(std::uint16_t mask) {
  begin(6);
  FPacketTx.SetWordLH(3, mask);
  exchange(2);
}

std::uint8_t TCommandZUV610c::F2_8_1_startRecord(TDateTime localStart) {
  begin(8);
  FPacketTx.SetByte(2, 1);
  txTime(LocalDateTimeToUTC(localStart));
  exchange(2);
  return FPacketRx.GetByte(2);
}

void TCommandZUV610c::F2_128_Reset() {
  begin(128);
  FPacketTx.SetWordLH(3, kResetGuard);
  TxCommand(2, FPacketTx);
}

// ---- groups 3 and 4 -------------------------------------------------------------------

bool TCommandZUV610c::F3_1_getCfgTimeUTC(TDateTime& t) {
  begin(1);
  exchange(3);
  return rxTime(t);
}

bool TCommandZUV610c::F3_1_getCfgTimeLocal(TDateTime& t) {
  TDateTime u = 0;
  const bool ok = F3_1_getCfgTimeUTC(u);
  t = UTCToLocalDateTime(u);
  return ok;
}

void TCommandZUV610c::F3_2_GetRecordMode(std::uint8_t& StartMode, std::uint8_t& StopMode, std::uint16_t& Options) {
  begin(2);
  exchange(3);
  StartMode = FPacketRx.GetByte(2);
  StopMode = FPacketRx.GetByte(3);
  Options = FPacketRx.GetWordLH(5);
}

std::string TCommandZUV610c::F3_13_GetZuvName(std::uint8_t offset) {
  begin(13);
  FPacketTx.SetByte(2, offset);
  exchange(3);
  return rxText(1, 6);
}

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

void TCommandZUV610c::F4_13_SetZuvName(std::uint8_t offset, const std::string& name) {
  begin(13);
  FPacketTx.SetByte(2, offset);
  txText(3, name, offset, 4);
  exchange(4);
}

// ---- groups 5 and 6 ---------------------------------------------------------------------

std::uint8_t TCommandZUV610c::F5_0_GetTasks() {
  begin(0);
  exchange(5);
  return FPacketRx.GetByte(1);
}

void TCommandZUV610c::F5_1_GetTaskInfo(std::uint8_t task, std::uint16_t& ID, std::uint16_t& Config,
                                       std::uint8_t& FirstChannel, std::uint8_t& Channels) {
  begin(1);
  FPacketTx.SetByte(2, task);
  exchange(5);
  ID = FPacketRx.GetWordLH(1);
  Config = FPacketRx.GetWordLH(3);
  FirstChannel = FPacketRx.GetByte(5);
  Channels = FPacketRx.GetByte(6);
}

void TCommandZUV610c::F5_2_GetTaskConfigMeasRate(std::uint8_t task, std::uint16_t& RegConfig,
                                                 std::uint32_t& MeasRate) {
  begin(2);
  FPacketTx.SetByte(2, task);
  exchange(5);
  RegConfig = FPacketRx.GetWordLH(1);
  MeasRate = FPacketRx.GetDWordLH(3);
}

std::uint32_t TCommandZUV610c::F5_3_GetTaskMeasRateMin(std::uint8_t task) {
  begin(3);
  FPacketTx.SetByte(2, task);
  exchange(5);
  return FPacketRx.GetDWordLH(3);
}

std::uint32_t TCommandZUV610c::F5_4_GetTaskPreTime(std::uint8_t task) {
  begin(4);
  FPacketTx.SetByte(2, task);
  exchange(5);
  return FPacketRx.GetDWordLH(3);
}

std::uint32_t TCommandZUV610c::F5_5_getTaskOptions(std::uint8_t task) {
  begin(5);
  FPacketTx.SetByte(2, task);
  exchange(5);
  return FPacketRx.GetDWordLH(3);
}

std::string TCommandZUV610c::F5_16_GetTaskName1(std::uint8_t task) {
  begin(16);
  FPacketTx.SetByte(2, task);
  exchange(5);
  return rxText(3, 4);
}

std::string TCommandZUV610c::F5_17_GetTaskName2(std::uint8_t task) {
  begin(17);
  FPacketTx.SetByte(2, task);
  exchange(5);
  return rxText(3, 4);
}

void TCommandZUV610c::F6_2_SetTaskMeasRate(std::uint8_t task, std::uint32_t rate) {
  begin(2);
  FPacketTx.SetByte(2, task);
  FPacketTx.SetDWordLH(3, rate);
  exchange(6);
}

void TCommandZUV610c::F6_5_setTaskOptions(std::uint8_t task, std::uint32_t options) {
  begin(5);
  FPacketTx.SetByte(2, task);
  FPacketTx.SetDWordLH(3, options);
  exchange(6);
}

void TCommandZUV610c::F6_16_SetTaskName1(std::uint8_t task, const std::string& name) {
  begin(16);
  FPacketTx.SetByte(2, task);
  txText(3, name, 0, 4);
  exchange(6);
}

void TCommandZUV610c::F6_17_SetTaskName2(std::uint8_t task, const std::string& name) {
  begin(17);
  FPacketTx.SetByte(2, task);
  txText(3, name, 4, 4);
  exchange(6);
}

// ---- groups 7 and 8 ---------------------------------------------------------------------

std::uint8_t TCommandZUV610c::F7_0_GetChannels() {
  begin(0);
  exchange(7);
  return FPacketRx.GetByte(1);
}

std::string TCommandZUV610c::F7_2_GetChannelName(std::uint8_t ch) {
  begin(2);
  FPacketTx.SetByte(2, ch);
  exchange(7);
  return TrimBlanks(rxText(1, 6));
}

std::string TCommandZUV610c::F7_3_GetChannelUnit(std::uint8_t ch) {
  begin(3);
  FPacketTx.SetByte(2, ch);
  exchange(7);
  return TrimBlanks(rxText(1, 6));
}

void TCommandZUV610c::F7_4_GetChannelCtrlGain(std::uint8_t ch, std::uint16_t& ID, bool& Enabled, bool& Math,
                                              float& Gain) {
  begin(4);
  FPacketTx.SetByte(2, ch);
  exchange(7);
  const std::uint16_t w = FPacketRx.GetWordLH(1);
  Enabled = (w & 0x8000) != 0;
  Math = (w & 0x4000) != 0;
  ID = w & 0x0FFF;
  Gain = rxFloat();
}

void TCommandZUV610c::F7_5_GetChannelOfs(std::uint8_t ch, std::uint8_t& Fmt, std::uint8_t& Cfg, float& Ofs) {
  begin(5);
  FPacketTx.SetByte(2, ch);
  exchange(7);
  Fmt = FPacketRx.GetByte(1);
  Cfg = FPacketRx.GetByte(2);
  Ofs = rxFloat();
}

void TCommandZUV610c::F7_21_getLimitSettingsAndL1(std::uint8_t ch, std::uint8_t& Control, std::uint8_t& Control2,
                                                  float& L1) {
  begin(21);
  FPacketTx.SetByte(2, ch);
  exchange(7);
  Control = FPacketRx.GetByte(1);
  Control2 = FPacketRx.GetByte(2);
  L1 = rxFloat();
}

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
  begin(32);
  FPacketTx.SetByte(2, ch);
  exchange(7);
  const std::uint8_t a1 = FPacketRx.GetByte(1);
  Enabled = a1 >= 1 && a1 <= 127;
  P1S = rxFloat();
}

void TCommandZUV610c::F7_48_GetRecordCfgRate(std::uint8_t ch, std::uint8_t& Cfg, std::uint8_t& Mask,
                                             std::uint16_t& RateL, std::uint16_t& RateH) {
  begin(48);
  FPacketTx.SetByte(2, ch);
  exchange(7);
  Cfg = FPacketRx.GetByte(1);
  Mask = FPacketRx.GetByte(2);
  RateL = FPacketRx.GetWordLH(3);
  RateH = FPacketRx.GetWordLH(5);
}

void TCommandZUV610c::F8_20_setLimitSettings(std::uint8_t ch, std::uint8_t control, std::uint8_t control2) {
  begin(20);
  FPacketTx.SetByte(2, ch);
  FPacketTx.SetByte(3, control);
  FPacketTx.SetByte(4, control2);
  exchange(8);
}

#define ZUV610_CH_FLOAT_SET(NAME, SUB)                  \
  void TCommandZUV610c::NAME(std::uint8_t ch, float v) { \
    begin(SUB);                                          \
    FPacketTx.SetByte(2, ch);                            \
    txFloat(v);                                          \
    exchange(8);                                         \
  }
ZUV610_CH_FLOAT_SET(F8_21_setLimitL1, 21)
ZUV610_CH_FLOAT_SET(F8_22_setLimitL2, 22)
ZUV610_CH_FLOAT_SET(F8_32_SetChannelCalP1S, 32)
ZUV610_CH_FLOAT_SET(F8_33_SetChannelCalP1I, 33)
ZUV610_CH_FLOAT_SET(F8_34_SetChannelCalP2S, 34)
#undef ZUV610_CH_FLOAT_SET

void TCommandZUV610c::F8_35_36_SetChannelCalP2I(std::uint8_t ch, bool enabled, float v) {
  begin(enabled ? 36 : 35);
  FPacketTx.SetByte(2, ch);
  txFloat(v);
  exchange(8);
}

void TCommandZUV610c::F8_48_SetRecordCfg(std::uint8_t ch, std::uint8_t cfg, std::uint8_t mask) {
  begin(48);
  FPacketTx.SetByte(2, ch);
  FPacketTx.SetByte(3, cfg);
  FPacketTx.SetByte(4, mask);
  exchange(8);
}

void TCommandZUV610c::F8_49_SetRecordRate(std::uint8_t ch, std::uint16_t rateL, std::uint16_t rateH) {
  begin(49);
  FPacketTx.SetByte(2, ch);
  FPacketTx.SetWordLH(3, rateL);
  FPacketTx.SetWordLH(5, rateH);
  exchange(8);
}

// ---- channel quantities -------------------------------------------------------------------

// Read sub-codes: name, unit, gain, offset from 6 (Device), 10 (Base), 14
// (Display). Write sub-codes: six from 2 (Base) and 8 (Display).
std::uint8_t TCommandZUV610c::quantityBase(TQuantity610 q) const {
  return q == TQuantity610::Device ? 6 : q == TQuantity610::Base ? 10 : 14;
}

std::string TCommandZUV610c::GetQuantityName(TQuantity610 q, std::uint8_t ch) {
  begin(quantityBase(q));
  FPacketTx.SetByte(2, ch);
  exchange(7);
  return TrimBlanks(rxText(1, 6));
}

std::string TCommandZUV610c::GetQuantityUnit(TQuantity610 q, std::uint8_t ch) {
  begin(static_cast<std::uint8_t>(quantityBase(q) + 1));
  FPacketTx.SetByte(2, ch);
  exchange(7);
  return TrimBlanks(rxText(1, 6));
}

void TCommandZUV610c::GetQuantityGain(TQuantity610 q, std::uint8_t ch, std::uint16_t& ID, float& Gain) {
  begin(static_cast<std::uint8_t>(quantityBase(q) + 2));
  FPacketTx.SetByte(2, ch);
  exchange(7);
  ID = FPacketRx.GetWordLH(1);
  Gain = rxFloat();
}

void TCommandZUV610c::GetQuantityOfs(TQuantity610 q, std::uint8_t ch, std::uint8_t& Fmt, std::uint8_t& Cfg,
                                     bool& Enabled, float& Ofs) {
  begin(static_cast<std::uint8_t>(quantityBase(q) + 3));
  FPacketTx.SetByte(2, ch);
  exchange(7);
  const std::uint8_t a1 = FPacketRx.GetByte(1);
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
std::uint8_t writeSub(TQuantity610 q, int k) { return static_cast<std::uint8_t>((q == TQuantity610::Display ? 8 : 2) + k); }
}  // namespace

void TCommandZUV610c::SetQuantityFormatName(TQuantity610 q, std::uint8_t ch, bool enabled, std::uint8_t fmt,
                                            const std::string& name) {
  begin(writeSub(q, 0));
  FPacketTx.SetByte(2, ch);
  FPacketTx.SetByte(3, static_cast<std::uint8_t>((fmt & 0x7F) | (enabled ? 0 : 0x80)));
  txText(4, name, 0, 3);
  exchange(8);
}

void TCommandZUV610c::SetQuantityCfgName(TQuantity610 q, std::uint8_t ch, std::uint8_t cfg, const std::string& name) {
  begin(writeSub(q, 1));
  FPacketTx.SetByte(2, ch);
  FPacketTx.SetByte(3, cfg);
  txText(4, name, 3, 3);
  exchange(8);
}

void TCommandZUV610c::SetQuantityUnit1(TQuantity610 q, std::uint8_t ch, const std::string& unit) {
  begin(writeSub(q, 2));
  FPacketTx.SetByte(2, ch);
  txText(4, unit, 0, 3);
  exchange(8);
}

void TCommandZUV610c::SetQuantityUnit2(TQuantity610 q, std::uint8_t ch, const std::string& unit) {
  begin(writeSub(q, 3));
  FPacketTx.SetByte(2, ch);
  txText(4, unit, 3, 3);
  exchange(8);
}

void TCommandZUV610c::SetQuantityGain(TQuantity610 q, std::uint8_t ch, float v) {
  begin(writeSub(q, 4));
  FPacketTx.SetByte(2, ch);
  txFloat(v);
  exchange(8);
}

void TCommandZUV610c::SetQuantityOfs(TQuantity610 q, std::uint8_t ch, float v) {
  begin(writeSub(q, 5));
  FPacketTx.SetByte(2, ch);
  txFloat(v);
  exchange(8);
}

// ---- group 10 -----------------------------------------------------------------------------

std::uint8_t TCommandZUV610c::F10_5_GetFormatType() {
  begin(5);
  exchange(10);
  return FPacketRx.GetByte(1);
}

// ---- group 11 -----------------------------------------------------------------------------

void TCommandZUV610c::F11_0_ReadPage(std::uint16_t page) {
  begin(0);
  FPacketTx.SetByte(2, 0);
  FPacketTx.SetWordLH(3, page);
  const std::size_t len = FPacketPage.size() >= 2 ? FPacketPage.size() - 2 : 0;
  FPacketTx.SetWordLH(5, static_cast<std::uint16_t>(len));
  TransferCommand(11, FPacketTx, FPacketPage, 0);
}

}  // namespace zuv
