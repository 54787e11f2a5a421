#include "drivers/serial/uSerialCommand.h"

#include <bit>

namespace zuv {

std::string TrimBlanks(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// ---- packet helpers ------------------------------------------------------------

void TSerialCommand::begin(std::uint8_t sub) {
  FPacketTx.setSize(8);
  FPacketTx.Clear();
  FPacketTx.SetByte(1, sub);
}

void TSerialCommand::exchange(std::uint8_t group, int statusBytes) {
  FPacketRx.setSize(8);
  TransferCommand(group, FPacketTx, FPacketRx, statusBytes);
}

void TSerialCommand::txFloat(float v) { FPacketTx.SetDWordLH(3, std::bit_cast<std::uint32_t>(v)); }

// ---- group 2 -------------------------------------------------------------------

void TSerialCommand::F2_9_StopRecord() {
  begin(9);
  exchange(2);
}

void TSerialCommand::F2_16_ActivateSection(std::uint8_t section) {
  begin(16);
  FPacketTx.SetByte(2, section);
  exchange(2);
}

void TSerialCommand::F2_17_ClearSection(std::uint8_t section) {
  begin(17);
  FPacketTx.SetByte(2, section);
  exchange(2);
}

void TSerialCommand::F2_20_refreshLimits() {
  begin(20);
  FPacketTx.SetByte(2, 1);
  exchange(2);
}

void TSerialCommand::F2_32_SetBaudrate(std::uint8_t idx) {
  begin(32);
  FPacketTx.SetByte(2, idx);
  TxCommand(2, FPacketTx);
}

// ---- group 10 ------------------------------------------------------------------

void TSerialCommand::F10_1_WakeUp() {
  begin(1);
  exchange(10);
}

void TSerialCommand::F10_2_Sleep() {
  begin(2);
  exchange(10);
}

bool TSerialCommand::F10_3_IsBusy() {
  begin(3);
  exchange(10);
  return (FPacketRx.GetByte(1) & 0x80) == 0;
}

void TSerialCommand::F10_6_EraseBlock(std::uint16_t block) {
  begin(6);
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
  FPacketTx.SetByte(2, 2);
  FPacketTx.SetWordLH(5, kEraseGuard);
  exchange(10);
}

}  // namespace zuv
