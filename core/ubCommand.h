// The command layer of the serial logger protocol.
//
// A command packet is 8 bytes both ways: byte 0 is the command group (with
// 0x80 set in a request), bytes 1..6 sub-code and parameters or answer
// data, byte 7 the CRC-8. Longer answers (memory pages) have the same frame.
// TComCommand flags a packet as a request, sends it through the transport
// and checks that the answer belongs to the command's group. It carries the
// commands every serial logger understands alike (wake-up, echo, device
// class), the identification built from them, the baud-rate request hook
// and the buffer memory pages are read into. The families derive their
// command sets from it.
#pragma once
#include <cstdint>

#include "core/ubClasses.h"
#include "core/ubPacket.h"
#include "core/ubTransfer.h"

namespace zuv {

class TCommand : public TBaseCommand {};

class TComCommand : public TCommand {
 public:
  TComCommand();
  ~TComCommand() override;

  // Byte 0 := Command or 0x80, then the exchange; an answer of another
  // group raises EZuv(tecCOMMAND_ANSWER). The transport's failures pass on.
  void TransferCommand(std::uint8_t Command, TPacket& PacketTx, TPacket& PacketRx, int StatusBytes);
  // Byte 0 := Command or 0x80, then sent without awaiting an answer.
  void TxCommand(std::uint8_t Command, TPacket& PacketTx);
  // One wake-up packet.
  void Reset();
  // Bytes 1..6 = 1..6 must come back as 2..7. Never raises.
  bool Echo();
  // Group 1 sub-code 0: ClassID = HL word at 2, Version = HL word at 4,
  // VersionPC = byte 1 shl 8 or byte 6.
  void GetClass(std::uint16_t& ClassID, std::uint16_t& Version, std::uint16_t& VersionPC);
  // Two wake-ups, up to five echoes, then the class. False (out-words
  // untouched) when no echo succeeded or anything failed. Never raises.
  bool DetectZUV(std::uint16_t& ClassID, std::uint16_t& Version, std::uint16_t& VersionPC);
  // The transport's baud-rate callback (TTxBaudrateProc).
  void setBaudrate(std::uint8_t idxBaudrate, bool& result) { result = sendBaudrate(idxBaudrate); }
  // The page packet's length: the page size plus group byte and CRC.
  void setMemoryPageSize(std::size_t pageSize) { FPacketPage.setSize(pageSize); }
  // Byte 1 of the page packet, where the page data begins.
  std::uint8_t* getMemoryPagePointer() { return FPacketPage.GetPointer(); }

  // The families send their baud-rate command here (group 2 sub-code 32,
  // see TxBaudrateRequest). The transport calls it in the middle of an
  // exchange of another packet, so it must not touch FPacketTx or FPacketRx.
  virtual bool sendBaudrate(std::uint8_t idxBaudrate);
  // The families read the page into FPacketPage here.
  virtual void readMemoryPage(std::uint32_t pageNo);

  TPacket& PacketTx() { return FPacketTx; }
  TPacket& PacketRx() { return FPacketRx; }
  TPacket& PacketPage() { return FPacketPage; }

 protected:
  // The transport as the packet transport; std::bad_cast for any other.
  TComTransfer& comTransfer() const;
  // Group 2 sub-code 32 with the index in byte 2, sent without an answer
  // from a packet of its own.
  void TxBaudrateRequest(std::uint8_t idxBaudrate);

  TPacket FPacketTx{8};
  TPacket FPacketRx{8};
  TPacket FPacketPage{8};
  TPacket FPacketBaud{8};
};

}  // namespace zuv
