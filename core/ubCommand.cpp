/*
 * Builds command packets, passes them to the transport and, where an answer is due, checks its
 * group. Echo and GetClass fill the shared FPacketTx from byte 1 on, and TransferCommand adds byte
 * 0. Both leave their answer in FPacketRx, so it must be read before the next exchange.
 */
#include "core/ubCommand.h"

#include <exception>
#include <typeinfo>

#include "core/ubExceptions.h"

namespace zuv {

TComCommand::TComCommand() = default;
TComCommand::~TComCommand() = default;

TComTransfer& TComCommand::comTransfer() const {
  auto* t = dynamic_cast<TComTransfer*>(FTransfer);
  // The cast also yields null when no transfer was set, so that case raises too.
  if (t == nullptr) throw std::bad_cast();
  return *t;
}

void TComCommand::TransferCommand(std::uint8_t Command, TPacket& PacketTx, TPacket& PacketRx, int StatusBytes) {
  TComTransfer& t = comTransfer();
  PacketTx.SetByte(0, static_cast<std::uint8_t>(Command | 0x80));
  t.txRxPacket(PacketTx, PacketRx, StatusBytes);
  // Group 1 goes out as 0x81 and must come back as 0x01.
  if (PacketRx.GetByte(0) != Command) throw EZuv(tecCOMMAND_ANSWER);
}

void TComCommand::TxCommand(std::uint8_t Command, TPacket& PacketTx) {
  TComTransfer& t = comTransfer();
  PacketTx.SetByte(0, static_cast<std::uint8_t>(Command | 0x80));
  t.txPacket(PacketTx);
}

void TComCommand::Reset() { comTransfer().wakeUp(); }

bool TComCommand::Echo() {
  try {
    FPacketTx.Clear();
    for (std::uint8_t i = 1; i <= 6; ++i) FPacketTx.SetByte(i, i);
    TransferCommand(0, FPacketTx, FPacketRx, 0);
    for (std::uint8_t i = 1; i <= 6; ++i) {
      if (FPacketRx.GetByte(i) != i + 1) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TComCommand::GetClass(std::uint16_t& ClassID, std::uint16_t& Version, std::uint16_t& VersionPC) {
  FPacketTx.Clear();
  FPacketTx.SetByte(1, 0);
  TransferCommand(1, FPacketTx, FPacketRx, 0);
  ClassID = FPacketRx.GetWordHL(2);
  Version = FPacketRx.GetWordHL(4);
  // Byte 1 is the high half: 0x02 there and 0x15 in byte 6 give 0x0215.
  VersionPC = static_cast<std::uint16_t>((FPacketRx.GetByte(1) << 8) | FPacketRx.GetByte(6));
}

bool TComCommand::DetectZUV(std::uint16_t& ClassID, std::uint16_t& Version, std::uint16_t& VersionPC) {
  try {
    Reset();
    Reset();
    bool echoed = false;
    // Echo turns exceptions into false, so a failed exchange costs one try instead of ending the
    // detection.
    for (int i = 0; i < 5 && !echoed; ++i) echoed = Echo();
    if (!echoed) return false;
    // Locals keep the caller's words unchanged if GetClass raises.
    std::uint16_t c = 0, v = 0, p = 0;
    GetClass(c, v, p);
    ClassID = c;
    Version = v;
    VersionPC = p;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TComCommand::sendBaudrate(std::uint8_t) { return false; }

void TComCommand::TxBaudrateRequest(std::uint8_t idxBaudrate) {
  FPacketBaud.setSize(8);
  FPacketBaud.Clear();
  FPacketBaud.SetByte(1, 32);
  FPacketBaud.SetByte(2, idxBaudrate);
  TxCommand(2, FPacketBaud);
}

void TComCommand::readMemoryPage(std::uint32_t) {}

}  // namespace zuv
