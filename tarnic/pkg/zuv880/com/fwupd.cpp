#include "tarnic/pkg/zuv880/com/fwupd.h"

#include <algorithm>

#include "platform/crc.h"

namespace tarnic::zuv880::com {
namespace {

void Put(std::vector<std::uint8_t>& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A transport error as it is; a negative status as "error on logger: %w".
Error Check(const serialcom::Exchange& x) {
  if (x.err) return x.err;
  if (x.status.IsError()) return LoggerError(x.status);
  return {};
}

}  // namespace

std::vector<std::uint8_t> FwupdCtrlInitReq::payload() const {
  std::vector<std::uint8_t> b{0};
  Put(b, static_cast<std::uint16_t>(ImageNumber), 2);
  Put(b, FileSize, 4);
  return b;
}

Error FwupdCtrlInitRsp::Unpack(PayloadReader& r) {
  return r.U32(Offset);
}

std::vector<std::uint8_t> FwupdCtrlDoneReq::payload() const {
  std::vector<std::uint8_t> b{1};
  Put(b, static_cast<std::uint16_t>(ImageNumber), 2);
  b.push_back(Success ? 1 : 0);
  Put(b, FileSize, 4);
  Put(b, Crc32, 4);
  return b;
}

std::vector<std::uint8_t> FwupdCtrlMarkReadyReq::payload() const {
  std::vector<std::uint8_t> b{2};
  Put(b, static_cast<std::uint16_t>(ImageNumber), 2);
  return b;
}

Error FwupdWriteFile(const Context& ctx, serialcom::SerialPort& link, std::int16_t image,
                     const std::vector<std::uint8_t>& bytes, const FwupdProgress& progress) {
  const std::size_t size = bytes.size();
  if (size > UINT32_MAX) return Error::New("firmware image too large");
  FwupdCtrlInitReq init;
  init.ImageNumber = image;
  init.FileSize = static_cast<std::uint32_t>(size);
  FwupdCtrlInitRsp initRsp;
  // The offset of the answer is not used: a transfer always starts at 0.
  if (Error e = Check(link.SendRecv(ctx, init, &initRsp))) return e;
  std::size_t sent = 0;
  while (sent < size) {
    FwupdDataReq d;
    d.Data = bytes.data() + sent;
    d.Len = std::min(size - sent, kFwupdChunk);
    serialcom::EmptyRsp rsp;
    if (Error e = Check(link.SendRecv(ctx, d, &rsp))) return e;
    sent += d.Len;
    if (progress) progress(sent, size);
  }
  FwupdCtrlDoneReq done;
  done.ImageNumber = image;
  done.Success = true;
  done.FileSize = static_cast<std::uint32_t>(size);
  done.Crc32 = zuv::Crc32Ieee(bytes.data(), size);
  serialcom::EmptyRsp doneRsp;
  return Check(link.SendRecv(ctx, done, &doneRsp));
}

Error FwupdMarkReady(const Context& ctx, serialcom::SerialPort& link, std::int16_t image) {
  FwupdCtrlMarkReadyReq req;
  req.ImageNumber = image;
  serialcom::EmptyRsp rsp;
  return Check(link.SendRecv(ctx, req, &rsp));
}

}  // namespace tarnic::zuv880::com
