/*
 * Builds 8-byte requests, sends them to a command group and unpacks the answers into the callers'
 * variables. A command starts with begin(), fills its parameter bytes and then goes either through
 * exchange(), which waits for an answer, or through TxCommand, which does not. Requests and
 * answers live in the shared members FPacketTx and FPacketRx, so an answer has to be read before
 * the next exchange replaces it, and commands on one object must not overlap. Memory pages are the
 * exception: they arrive in FPacketPage.
 */
#include "drivers/serial/uSerialCommand.h"

#include <bit>

#include "core/ubConvert.h"
#include "core/ubExceptions.h"
#include "platform/LoggerText.h"

namespace zuv {

// Strips only the space character, not tabs or line ends. A text of spaces alone returns early,
// because there is no first character to count from. For "  AB " the first hit is 2 and the last
// 3, so two characters are kept.
std::string TrimBlanks(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// ---- packet helpers ------------------------------------------------------------

void TSerialCommand::begin(std::uint8_t sub) {
  FPacketTx.setSize(8);
  // Clearing matters because the packet is reused: bytes a command does not set go out as zero
  // rather than as leftovers of the previous request. It also means begin() must come before any
  // other field is written.
  FPacketTx.Clear();
  FPacketTx.SetByte(1, sub);
}

void TSerialCommand::exchange(std::uint8_t group, int statusBytes) {
  FPacketRx.setSize(8);
  TransferCommand(group, FPacketTx, FPacketRx, statusBytes);
}

void TSerialCommand::query(std::uint8_t group, std::uint8_t sub) {
  begin(sub);
  exchange(group);
}

void TSerialCommand::query(std::uint8_t group, std::uint8_t sub, std::uint8_t param) {
  begin(sub);
  FPacketTx.SetByte(2, param);
  exchange(group);
}

// Nothing is received here, so FPacketRx holds no answer to this request afterwards.
void TSerialCommand::post(std::uint8_t group, std::uint8_t sub, std::uint8_t param) {
  begin(sub);
  FPacketTx.SetByte(2, param);
  TxCommand(group, FPacketTx);
}

// The float's bit pattern is sent unchanged, not a converted number: 1.0f goes out as 0x3F800000.
void TSerialCommand::txFloat(float v) { FPacketTx.SetDWordLH(3, std::bit_cast<std::uint32_t>(v)); }

// Answer bytes are Latin-1: each is one character, decoded to UTF-8 here.
std::string TSerialCommand::rxText(int first, int count) const {
  std::string s;
  // Control bytes are blanked while each character is still one byte; the UTF-8 decoding follows
  // once for the whole text.
  for (int i = 0; i < count; ++i) s += PrintableChar(FPacketRx.GetChar(static_cast<std::size_t>(first + i)));
  return Latin1ToUtf8(s);
}

// Positions count characters, not UTF-8 bytes; a character the logger
// cannot hold raises before the request is sent.
void TSerialCommand::txText(int at, const std::string& text, std::size_t from, int count) {
  std::string t;
  try {
    // After this conversion one byte is one character, so `from` and `count` can index `t`
    // directly. The error is passed on as EZuv, the type callers of this class are promised.
    t = Utf8ToLatin1(text);
  } catch (const ELoggerText& e) {
    throw EZuv(e.what());
  }
  for (int i = 0; i < count; ++i) {
    const std::size_t k = from + static_cast<std::size_t>(i);
    // Every position is written, with blanks past the end of the text. "Lab12" with from 4 and
    // count 4 gives '2' and three blanks; an index beyond the text gives blanks only.
    FPacketTx.SetByte(static_cast<std::size_t>(at + i), k < t.size() ? static_cast<std::uint8_t>(t[k]) : ' ');
  }
}

// ---- transport hooks -------------------------------------------------------------

bool TSerialCommand::sendBaudrate(std::uint8_t idxBaudrate) {
  // Called in the middle of another exchange: its own packet.
  TxBaudrateRequest(idxBaudrate);
  // True means only that the request was sent; no answer is checked here.
  return true;
}

// The request has a 16-bit page field, so `pageNo` must not exceed 65535. The data ends up in
// FPacketPage.
void TSerialCommand::readMemoryPage(std::uint32_t pageNo) { F11_0_ReadPage(static_cast<std::uint16_t>(pageNo)); }

// ---- group 1 -------------------------------------------------------------------

void TSerialCommand::F1_3_GetSN(std::uint32_t& SN, std::uint16_t& AppID) {
  query(1, 3);
  SN = FPacketRx.GetDWordLH(1);
  AppID = FPacketRx.GetWordLH(5);
}

void TSerialCommand::F1_32_GetRecordState(std::uint8_t& Ctrl, std::uint16_t& Page, std::uint16_t& Pos) {
  // The capability byte is read along with the rest and dropped.
  std::uint8_t cap = 0;
  F1_32_GetRecordStateCap(Ctrl, cap, Page, Pos);
}

void TSerialCommand::F1_32_GetRecordStateCap(std::uint8_t& Ctrl, std::uint8_t& Cap, std::uint16_t& Page,
                                             std::uint16_t& Pos) {
  // query() cannot be used here, since it leaves statusBytes at 0 and this command passes 2.
  begin(32);
  exchange(1, 2);
  Ctrl = FPacketRx.GetByte(1);
  Cap = FPacketRx.GetByte(2);
  Page = FPacketRx.GetWordLH(3);
  Pos = FPacketRx.GetWordLH(5);
}

// ---- group 2 -------------------------------------------------------------------

void TSerialCommand::F2_6_StartTasks(std::uint16_t mask) {
  begin(6);
  FPacketTx.SetWordLH(3, mask);
  exchange(2);
}

void TSerialCommand::F2_128_Reset() {
  begin(128);
  // The guard word needs bytes 3-4, which post() has no parameter for, so the request is assembled
  // by hand.
  FPacketTx.SetWordLH(3, kResetGuard);
  TxCommand(2, FPacketTx);
}

void TSerialCommand::F2_9_StopRecord() {
  query(2, 9);
}

void TSerialCommand::F2_16_ActivateSection(std::uint8_t section) {
  query(2, 16, section);
}

void TSerialCommand::F2_17_ClearSection(std::uint8_t section) {
  query(2, 17, section);
}

void TSerialCommand::F2_20_refreshLimits() {
  query(2, 20, 1);
}

// Uses the shared request packet, unlike sendBaudrate(), so it must not be called while another
// exchange is under way.
void TSerialCommand::F2_32_SetBaudrate(std::uint8_t idx) {
  post(2, 32, idx);
}

// ---- group 4 -------------------------------------------------------------------

void TSerialCommand::F4_13_SetZuvName(std::uint8_t offset, const std::string& name) {
  begin(13);
  FPacketTx.SetByte(2, offset);
  // `offset` serves twice: it tells the logger where the piece belongs and picks the same
  // characters from `name`. Offset 4 sends characters 4-7 in bytes 3-6, so a longer name takes one
  // call for each four characters.
  txText(3, name, offset, 4);
  exchange(4);
}

// ---- groups 5 and 6 -------------------------------------------------------------

std::uint32_t TSerialCommand::taskDWord(std::uint8_t sub, std::uint8_t task) {
  query(5, sub, task);
  return FPacketRx.GetDWordLH(3);
}

std::string TSerialCommand::taskText(std::uint8_t sub, std::uint8_t task) {
  query(5, sub, task);
  // The padding is kept; a caller that wants the bare name can use TrimBlanks().
  return rxText(3, 4);
}

void TSerialCommand::F5_1_GetTaskInfo(std::uint8_t task, std::uint16_t& ID, std::uint16_t& Config,
                                      std::uint8_t& FirstChannel, std::uint8_t& Channels) {
  query(5, 1, task);
  ID = FPacketRx.GetWordLH(1);
  Config = FPacketRx.GetWordLH(3);
  FirstChannel = FPacketRx.GetByte(5);
  Channels = FPacketRx.GetByte(6);
}

void TSerialCommand::F5_2_GetTaskConfigMeasRate(std::uint8_t task, std::uint16_t& RegConfig,
                                                std::uint32_t& MeasRate) {
  query(5, 2, task);
  RegConfig = FPacketRx.GetWordLH(1);
  MeasRate = FPacketRx.GetDWordLH(3);
}

// Writes the full 32 bits in the same byte positions that taskDWord() reads from an answer.
void TSerialCommand::taskWrite(std::uint8_t sub, std::uint8_t task, std::uint32_t value) {
  begin(sub);
  FPacketTx.SetByte(2, task);
  FPacketTx.SetDWordLH(3, value);
  exchange(6);
}

void TSerialCommand::F6_2_SetTaskMeasRate(std::uint8_t task, std::uint32_t rate) { taskWrite(2, task, rate); }

void TSerialCommand::F6_5_setTaskOptions(std::uint8_t task, std::uint32_t options) { taskWrite(5, task, options); }

// ---- groups 7 and 8 --------------------------------------------------------------

void TSerialCommand::channelBytes12(std::uint8_t sub, std::uint8_t ch, std::uint8_t& b1, std::uint8_t& b2) {
  // The rest of the answer stays in FPacketRx, so a caller can still read the bytes from 3 on
  // before the next exchange.
  query(7, sub, ch);
  b1 = FPacketRx.GetByte(1);
  b2 = FPacketRx.GetByte(2);
}

// One read returns what takes two writes to set: F8_48_SetRecordCfg() for the configuration and
// mask, F8_49_SetRecordRate() for the two rate words.
void TSerialCommand::F7_48_GetRecordCfgRate(std::uint8_t ch, std::uint8_t& Cfg, std::uint8_t& Mask,
                                            std::uint16_t& RateL, std::uint16_t& RateH) {
  query(7, 48, ch);
  Cfg = FPacketRx.GetByte(1);
  Mask = FPacketRx.GetByte(2);
  RateL = FPacketRx.GetWordLH(3);
  RateH = FPacketRx.GetWordLH(5);
}

void TSerialCommand::F8_QuantityFloat(std::uint8_t sub, std::uint8_t ch, float value) {
  begin(sub);
  FPacketTx.SetByte(2, ch);
  txFloat(value);
  exchange(8);
}

// Byte 3 the format or configuration byte (0 with a unit), three
// characters of the text from `from` in bytes 4-6.
void TSerialCommand::quantityText(std::uint8_t sub, std::uint8_t ch, std::uint8_t byte3, const std::string& text,
                                  std::size_t from) {
  begin(sub);
  FPacketTx.SetByte(2, ch);
  FPacketTx.SetByte(3, byte3);
  txText(4, text, from, 3);
  exchange(8);
}

void TSerialCommand::F8_QuantityFormatName(std::uint8_t sub, std::uint8_t ch, bool enabled, std::uint8_t format,
                                           const std::string& name) {
  // Bit 7 is inverted: set means disabled. Format 5 is sent as 0x05 when enabled and 0x85 when
  // disabled; the mask keeps a format above 127 from altering that flag.
  quantityText(sub, ch, static_cast<std::uint8_t>((format & 0x7F) | (enabled ? 0 : 0x80)), name, 0);
}

void TSerialCommand::F8_QuantityCfgName(std::uint8_t sub, std::uint8_t ch, std::uint8_t cfg, const std::string& name) {
  // Sends characters 3-5, the half that F8_QuantityFormatName() leaves out: "Temp01" is split into
  // "Tem" and "p01". Both calls are needed to replace a name fully.
  quantityText(sub, ch, cfg, name, 3);
}

void TSerialCommand::F8_QuantityUnit1(std::uint8_t sub, std::uint8_t ch, const std::string& unit) {
  quantityText(sub, ch, 0, unit, 0);
}

void TSerialCommand::F8_QuantityUnit2(std::uint8_t sub, std::uint8_t ch, const std::string& unit) {
  quantityText(sub, ch, 0, unit, 3);
}

void TSerialCommand::channelWrite(std::uint8_t sub, std::uint8_t ch, std::uint8_t b3, std::uint8_t b4) {
  begin(sub);
  FPacketTx.SetByte(2, ch);
  FPacketTx.SetByte(3, b3);
  FPacketTx.SetByte(4, b4);
  exchange(8);
}

void TSerialCommand::F8_20_setLimitSettings(std::uint8_t ch, std::uint8_t control, std::uint8_t control2) {
  channelWrite(20, ch, control, control2);
}

void TSerialCommand::F8_48_SetRecordCfg(std::uint8_t ch, std::uint8_t cfg, std::uint8_t mask) {
  channelWrite(48, ch, cfg, mask);
}

void TSerialCommand::F8_49_SetRecordRate(std::uint8_t ch, std::uint16_t rateL, std::uint16_t rateH) {
  begin(49);
  FPacketTx.SetByte(2, ch);
  FPacketTx.SetWordLH(3, rateL);
  FPacketTx.SetWordLH(5, rateH);
  exchange(8);
}

// ---- group 10 ------------------------------------------------------------------

void TSerialCommand::F10_1_WakeUp() {
  query(10, 1);
}

void TSerialCommand::F10_2_Sleep() {
  query(10, 2);
}

bool TSerialCommand::F10_3_IsBusy() {
  query(10, 3);
  // The logger reports ready with bit 7 set, so 0x80 gives false and 0x00 gives true.
  return (FPacketRx.GetByte(1) & 0x80) == 0;
}

std::uint8_t TSerialCommand::F10_5_GetFormatType() {
  query(10, 5);
  return FPacketRx.GetByte(1);
}

void TSerialCommand::F10_6_EraseBlock(std::uint16_t block) {
  begin(6);
  // Byte 2 selects the extent of the erase: 0 a block, 1 a sector, 2 the whole chip. The erase
  // methods return once the command is answered and do not poll F10_3_IsBusy() themselves.
  FPacketTx.SetByte(2, 0);
  FPacketTx.SetWordLH(3, block);
  FPacketTx.SetWordLH(5, kEraseGuard);
  exchange(10);
}

void TSerialCommand::F10_6_EraseSector(std::uint16_t sector) {
  begin(6);
  FPacketTx.SetByte(2, 1);
  FPacketTx.SetWordLH(3, sector);
  FPacketTx.SetWordLH(5, kEraseGuard);
  exchange(10);
}

void TSerialCommand::F10_6_EraseChip() {
  begin(6);
  // There is no address to give, so bytes 3-4 keep the zeros from begin().
  FPacketTx.SetByte(2, 2);
  FPacketTx.SetWordLH(5, kEraseGuard);
  exchange(10);
}

// ---- group 11 ------------------------------------------------------------------

void TSerialCommand::F11_0_ReadPage(std::uint16_t page) {
  begin(0);
  FPacketTx.SetWordLH(3, page);
  // The length asked for follows from the size of FPacketPage, which must therefore be set before
  // the call. Two bytes of the packet are not page data: a size of 258 requests 256. The size
  // check keeps the unsigned subtraction from wrapping for a packet shorter than two bytes.
  const std::size_t len = FPacketPage.size() >= 2 ? FPacketPage.size() - 2 : 0;
  FPacketTx.SetWordLH(5, static_cast<std::uint16_t>(len));
  TransferCommand(11, FPacketTx, FPacketPage, 0);
}

}  // namespace zuv
