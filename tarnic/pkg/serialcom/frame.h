// Frames of the ZUV880 serial protocol: a packed 7-byte little-endian
// header (sequence, length, command, status), the payload and a
// CRC-16/CCITT-FALSE over both, sent high byte first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tarnic/pkg/chanreader/chanreader.h"

namespace tarnic::serialcom {

constexpr std::size_t kHeaderSize = 7;
constexpr std::uint16_t kResponseBit = 0x8000;

// A device error number; its text comes from the logger's errno table.
struct Errno {
  std::int16_t value = 0;
  std::string String() const;
  Error AsError() const { return Error::New(String()); }
};

// The status of a response: 0 or positive is success, negative an Errno.
struct Status {
  std::int16_t value = 0;
  bool IsError() const { return value < 0; }
  Errno ToErrno() const { return Errno{static_cast<std::int16_t>(-value)}; }
  Error AsError() const { return ToErrno().AsError(); }
};

struct PkgHeader {
  std::uint8_t SeqNumber = 0;
  std::uint16_t Length = 0;
  std::uint16_t Cmd = 0;
  Status Stat;
};

struct RxPkg {
  PkgHeader Hdr;
  std::vector<std::uint8_t> Payload;
  // Field-by-field text of the frame, for the link's debug log.
  std::string Describe() const;
};

// Reads a payload front to back. Typed reads fail with "EOF" when nothing is
// left and "unexpected EOF" when the field is cut off.
class PayloadReader {
 public:
  PayloadReader(const std::uint8_t* data, std::size_t len) : d_(data), n_(len) {}
  explicit PayloadReader(const std::vector<std::uint8_t>& v) : PayloadReader(v.data(), v.size()) {}
  std::size_t Len() const { return n_ - pos_; }
  std::size_t Pos() const { return pos_; }
  // Stream-style read: up to len bytes; 0 bytes left gives Eof.
  std::size_t Read(std::uint8_t* buf, std::size_t len, Error& err);
  // Exactly len bytes or an error.
  Error ReadFull(std::uint8_t* buf, std::size_t len);

  Error U8(std::uint8_t& v);
  Error I8(std::int8_t& v);
  Error U16(std::uint16_t& v);
  Error I16(std::int16_t& v);
  Error U32(std::uint32_t& v);
  Error I32(std::int32_t& v);
  Error U64(std::uint64_t& v);
  Error I64(std::int64_t& v);
  Error F32(float& v);
  Error Bool(bool& v);
  Error Bytes(std::vector<std::uint8_t>& v, std::size_t n);

 private:
  const std::uint8_t* d_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

// Collects a payload (or a whole frame) in memory.
class BufWriter : public ByteWriter {
 public:
  Error Write(const std::uint8_t* buf, std::size_t len) override {
    b.insert(b.end(), buf, buf + len);
    return {};
  }
  void U8(std::uint8_t v) { b.push_back(v); }
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  void U64(std::uint64_t v);
  void F32(float v);
  std::vector<std::uint8_t> b;
};

// The contract of every command record.
class Request {
 public:
  virtual ~Request() = default;
  virtual std::uint16_t Cmd() const = 0;
  virtual std::size_t Size() const = 0;
  virtual Error Pack(ByteWriter& w) const = 0;
};

class Response {
 public:
  virtual ~Response() = default;
  virtual Error Unpack(PayloadReader& r) = 0;
};

class EmptyReq : public Request {
 public:
  explicit EmptyReq(std::uint16_t cmd) : cmd_(cmd) {}
  std::uint16_t Cmd() const override { return cmd_; }
  std::size_t Size() const override { return 0; }
  Error Pack(ByteWriter&) const override { return {}; }

 private:
  std::uint16_t cmd_;
};

class EmptyRsp : public Response {
 public:
  Error Unpack(PayloadReader&) override { return {}; }
};

// Writes header, payload and checksum. The header's Length must equal
// req.Size().
Error WritePkg(ByteWriter& w, const PkgHeader& hdr, const Request& req);
// Reads one frame from a source that blocks until bytes arrive.
Result<RxPkg> ReadPkg(ByteSource& r);
// One length byte, then that many bytes with NULs removed at both ends.
Error ReadPString(PayloadReader& r, std::string& out);
// The text of a fixed NUL-padded field.
std::string TrimNul(const std::uint8_t* data, std::size_t len);

}  // namespace tarnic::serialcom
