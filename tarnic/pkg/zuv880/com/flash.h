// The records of the commands that work on the recording flash and the
// recordings: flash read (30), sector read (31) with its 0x4014 packets,
// sector erase (32), rescan (33), record info (40), record control (41) and
// format (42) with its 0x400A progress packets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tarnic/pkg/zuv880/com/com.h"

namespace tarnic::zuv880::com {

// --- flash (30-33) -----------------------------------------------------------

struct ReadFlashReq : serialcom::Request {
  std::uint32_t Address = 0;
  std::uint32_t Length = 0;  // 0: the logger chooses; then only the address is sent
  std::uint16_t Cmd() const override { return kCmdReadFlash; }
  std::size_t Size() const override { return Length == 0 ? 4 : 8; }
  Error Pack(ByteWriter& w) const override;
  Json ToJson() const { return Json{{"address", Address}, {"length", Length}}; }
};

// Up to 4096 bytes of the payload.
struct ReadFlashRsp : serialcom::Response {
  std::vector<std::uint8_t> Data;
  Error Unpack(PayloadReader& r) override;
};

struct ReadFlashSectorsReq : serialcom::Request {
  std::uint32_t StartAddress = 0, EndAddress = 0;
  std::uint16_t Cmd() const override { return kCmdReadFlashSectors; }
  std::size_t Size() const override { return 8; }
  Error Pack(ByteWriter& w) const override;
  Json ToJson() const { return Json{{"start_address", StartAddress}, {"end_address", EndAddress}}; }
};

// One flash sector from a 0x4014 packet.
struct FlashSectorDataEvt {
  std::vector<std::uint8_t> Data;
  Error Unpack(PayloadReader& r);
};

struct EraseFlashSectorReq : serialcom::Request {
  std::uint32_t Address = 0;
  std::uint16_t Cmd() const override { return kCmdEraseFlashSector; }
  std::size_t Size() const override { return 4; }
  Error Pack(ByteWriter& w) const override;
};

class RescanFlashReq : public serialcom::EmptyReq {
 public:
  RescanFlashReq() : EmptyReq(kCmdRescanFlash) {}
};

// --- recordings (40-42) --------------------------------------------------------

struct RecordInfoReq : serialcom::Request {
  std::uint32_t Address = 0;
  std::uint16_t Cmd() const override { return kCmdRecordInfo; }
  std::size_t Size() const override { return 4; }
  Error Pack(ByteWriter& w) const override;
};

struct RecordInfoRsp : serialcom::Response {
  std::uint8_t OvCnt = 0;
  Trigger trigger;
  std::uint64_t ts = 0;  // raw start time stamp
  Time StartTime;
  std::uint32_t StartAddr = 0, EndAddr = 0, NextAddr = 0, OrigStartAddr = 0;
  Error Unpack(PayloadReader& r) override;
  std::string Id() const { return RecordId(ts, OrigStartAddr); }
  Json ToJson() const;
};

struct RecordControlCommand {
  std::uint8_t v = 0;
  std::string String() const;
  Json ToJson() const { return String(); }
  static Result<RecordControlCommand> FromJson(const Json& j);
};
constexpr std::uint8_t kRecordStatus = 0, kRecordStart = 1, kRecordStop = 2;

struct RecordControlReq : serialcom::Request {
  RecordControlCommand Command;
  Time time;  // sent with start when set
  std::uint16_t Cmd() const override { return kCmdRecordControl; }
  std::size_t Size() const override;
  Error Pack(ByteWriter& w) const override;
  Json ToJson() const { return Json{{"command", Command.ToJson()}, {"time", Rfc3339(time)}}; }
};

struct RecordControlRsp : serialcom::Response {
  bool Active = false;
  std::uint8_t OvCnt = 0;
  Trigger trigger;
  std::uint64_t startTs = 0, endTs = 0;
  Time StartTime, EndTime;
  std::uint32_t StartAddr = 0, EndAddr = 0;
  Error Unpack(PayloadReader& r) override;
  std::string Id() const { return RecordId(startTs, StartAddr); }
  Json ToJson() const;
};

struct RecordFormatReq : serialcom::Request {
  bool Fast = false;
  std::uint16_t Cmd() const override { return kCmdRecordFormat; }
  std::size_t Size() const override { return 1; }
  Error Pack(ByteWriter& w) const override;
};

struct RecordFormatEvt {
  std::uint32_t Current = 0, Total = 0;
  std::int32_t ErrorCode = 0;  // below 0 a device error, 0 done, above 0 running
  Error Unpack(PayloadReader& r);
  std::string String() const;
};

}  // namespace tarnic::zuv880::com
