// The firmware-transfer records: firmware control (90) with its init, done
// and mark-ready steps, firmware data (91), and the two routines that carry
// one image into the logger.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "tarnic/pkg/zuv880/com/com.h"

namespace tarnic::zuv880::com {

// Image numbers of the firmware records.
constexpr std::int16_t kImageApplication = 0, kImageNetwork = 1;
// Bytes of image per data frame.
constexpr std::size_t kFwupdChunk = 1024;

struct FwupdCtrlInitReq : FixedReq<kCmdFwupdCtrl> {
  std::int16_t ImageNumber = 0;
  std::uint32_t FileSize = 0;
  std::vector<std::uint8_t> payload() const override;
};
struct FwupdCtrlInitRsp : serialcom::Response {
  std::uint32_t Offset = 0;
  Error Unpack(PayloadReader& r) override;
};

struct FwupdCtrlDoneReq : FixedReq<kCmdFwupdCtrl> {
  std::int16_t ImageNumber = 0;
  bool Success = false;
  std::uint32_t FileSize = 0;
  std::uint32_t Crc32 = 0;
  std::vector<std::uint8_t> payload() const override;
};

struct FwupdCtrlMarkReadyReq : FixedReq<kCmdFwupdCtrl> {
  std::int16_t ImageNumber = 0;
  std::vector<std::uint8_t> payload() const override;
};

// The chunk's bytes as they stand. Holds a view: the image outlives the
// exchange.
struct FwupdDataReq : serialcom::Request {
  const std::uint8_t* Data = nullptr;
  std::size_t Len = 0;
  std::uint16_t Cmd() const override { return kCmdFwupdData; }
  std::size_t Size() const override { return Len; }
  Error Pack(ByteWriter& w) const override { return w.Write(Data, Len); }
};

using FwupdProgress = std::function<void(std::size_t sent, std::size_t total)>;

// Init, the image in chunks of 1,024 bytes, done with the image's CRC-32.
Error FwupdWriteFile(const Context& ctx, serialcom::SerialPort& link, std::int16_t image,
                     const std::vector<std::uint8_t>& bytes, const FwupdProgress& progress = nullptr);
Error FwupdMarkReady(const Context& ctx, serialcom::SerialPort& link, std::int16_t image);

}  // namespace tarnic::zuv880::com
