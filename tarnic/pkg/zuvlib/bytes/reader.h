// Little-endian reads over an in-memory byte string for the flash page
// parser. A field cut off by the end of the data is not an error: the
// missing bytes count as zero. Only a read with nothing left fails ("EOF").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tarnic/pkg/ctxmutex/error.h"

namespace tarnic::zuvlib {

class Reader {
 public:
  Reader() = default;
  explicit Reader(std::vector<std::uint8_t> data) : d_(std::move(data)) {}
  Reader(const std::uint8_t* data, std::size_t len) : d_(data, data + len) {}

  // The plain byte-reader operations.
  std::size_t Len() const { return d_.size() - pos_; }
  std::size_t Size() const { return d_.size(); }
  std::size_t Pos() const { return pos_; }
  std::size_t Read(std::uint8_t* buf, std::size_t len, Error& err);
  std::size_t ReadAt(std::uint8_t* buf, std::size_t len, std::size_t off, Error& err) const;
  Error ReadByte(std::uint8_t& b);
  Error UnreadByte();
  // whence: 0 start, 1 current, 2 end. Negative results fail.
  Error Seek(std::int64_t off, int whence, std::int64_t* newPos = nullptr);
  void Reset(std::vector<std::uint8_t> data) {
    d_ = std::move(data);
    pos_ = 0;
  }

  // Typed reads (all little-endian).
  Result<std::uint8_t> ReadUint8();
  Result<std::int8_t> ReadInt8();
  Result<std::uint16_t> ReadUint16();
  Result<std::int16_t> ReadInt16();
  Result<std::uint32_t> ReadUint32();
  Result<std::int32_t> ReadInt32();
  Result<std::uint64_t> ReadUint64();
  Result<std::int64_t> ReadInt64();
  Result<float> ReadFloat32();
  // Three bytes placed as bits 8..31 of a single-precision float.
  Result<float> ReadFloat24AsFloat32();
  // n bytes (at most 4 are taken); n = 0 reads nothing and gives 0.
  Result<std::uint32_t> ReadXUint32(unsigned n);
  // As ReadXUint32, sign-extended from bit 8*n-1.
  Result<std::int32_t> ReadXInt32(unsigned n);
  Result<std::vector<std::uint8_t>> ReadNBytes(std::size_t n);
  // One length byte L, then a text of exactly L bytes.
  Result<std::string> ReadPString();

 private:
  // The rule of every typed read: nothing left is EOF; otherwise up to
  // `want` bytes are taken into out (zero-filled to want).
  Error take(std::uint8_t* out, std::size_t want);
  std::uint64_t takeLe(std::size_t n, Error& err);

  std::vector<std::uint8_t> d_;
  std::size_t pos_ = 0;
  bool lastWasByte_ = false;
};

}  // namespace tarnic::zuvlib
