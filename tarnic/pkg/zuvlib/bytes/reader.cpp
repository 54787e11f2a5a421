/*
 * Reads bytes and little-endian values from an owned buffer through one shared cursor, pos_. The
 * integer and float reads go through takeLe to take, which applies the zero-fill and EOF rule;
 * ReadNBytes calls take directly. The cursor must never pass the end of d_, or the unsigned
 * subtraction in Len would wrap.
 */
#include "tarnic/pkg/zuvlib/bytes/reader.h"

#include <algorithm>
#include <cstring>

namespace tarnic::zuvlib {

// A short read is reported only by the returned count; err is set only when nothing is left and
// len is not zero.
std::size_t Reader::Read(std::uint8_t* buf, std::size_t len, Error& err) {
  lastWasByte_ = false;
  if (Len() == 0) {
    if (len) err = Error::Eof();
    return 0;
  }
  const std::size_t n = std::min(len, Len());
  std::memcpy(buf, d_.data() + pos_, n);
  pos_ += n;
  return n;
}

// Leaves the cursor alone. Unlike Read, a short read here returns its bytes and EOF together.
std::size_t Reader::ReadAt(std::uint8_t* buf, std::size_t len, std::size_t off, Error& err) const {
  if (off >= d_.size()) {
    err = Error::Eof();
    return 0;
  }
  const std::size_t n = std::min(len, d_.size() - off);
  std::memcpy(buf, d_.data() + off, n);
  if (n < len) err = Error::Eof();
  return n;
}

Error Reader::ReadByte(std::uint8_t& b) {
  if (Len() == 0) return Error::Eof();
  b = d_[pos_++];
  lastWasByte_ = true;
  return {};
}

Error Reader::UnreadByte() {
  if (pos_ == 0) return Error::New("bytes.Reader.UnreadByte: at beginning of slice");
  --pos_;
  lastWasByte_ = false;
  return {};
}

Error Reader::Seek(std::int64_t off, int whence, std::int64_t* newPos) {
  std::int64_t base = whence == 0 ? 0 : whence == 1 ? static_cast<std::int64_t>(pos_) : static_cast<std::int64_t>(d_.size());
  if (whence < 0 || whence > 2) return Error::New("bytes.Reader.Seek: invalid whence");
  const std::int64_t p = base + off;
  if (p < 0) return Error::New("bytes.Reader.Seek: negative position");
  // Positions past the end are allowed; reads there see nothing left.
  pos_ = static_cast<std::size_t>(std::min<std::int64_t>(p, static_cast<std::int64_t>(d_.size())));
  if (newPos) *newPos = p;
  lastWasByte_ = false;
  return {};
}

// Clearing out first supplies the missing high bytes: with only 34 12 left, a four-byte read gives
// 0x1234.
Error Reader::take(std::uint8_t* out, std::size_t want) {
  lastWasByte_ = false;
  std::memset(out, 0, want);
  if (Len() == 0) return Error::Eof();
  const std::size_t n = std::min(want, Len());
  std::memcpy(out, d_.data() + pos_, n);
  pos_ += n;
  return {};
}

std::uint64_t Reader::takeLe(std::size_t n, Error& err) {
  // Eight bytes is the limit for n.
  std::uint8_t b[8];
  err = take(b, n);
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  return v;
}

// N must equal the size of T: the cast alone gives signed types their sign, so fewer bytes would
// leave negative values positive.
#define ZUV_TYPED(NAME, T, N)              \
  Result<T> Reader::NAME() {               \
    Error e;                               \
    T v = static_cast<T>(takeLe(N, e));    \
    if (e) {                               \
      Result<T> r(e);                      \
      return r;                            \
    }                                      \
    return v;                              \
  }
ZUV_TYPED(ReadUint8, std::uint8_t, 1)
ZUV_TYPED(ReadInt8, std::int8_t, 1)
ZUV_TYPED(ReadUint16, std::uint16_t, 2)
ZUV_TYPED(ReadInt16, std::int16_t, 2)
ZUV_TYPED(ReadUint32, std::uint32_t, 4)
ZUV_TYPED(ReadInt32, std::int32_t, 4)
ZUV_TYPED(ReadUint64, std::uint64_t, 8)
ZUV_TYPED(ReadInt64, std::int64_t, 8)
#undef ZUV_TYPED

Result<float> Reader::ReadFloat32() {
  Error e;
  const auto bits = static_cast<std::uint32_t>(takeLe(4, e));
  if (e) return e;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The lowest eight mantissa bits become zero: bytes 00 80 3F give 0x3F800000, which is 1.0.
Result<float> Reader::ReadFloat24AsFloat32() {
  Error e;
  const auto bits = static_cast<std::uint32_t>(takeLe(3, e)) << 8;
  if (e) return e;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

Result<std::uint32_t> Reader::ReadXUint32(unsigned n) {
  if (n == 0) return std::uint32_t{0};
  Error e;
  const auto v = static_cast<std::uint32_t>(takeLe(std::min(n, 4u), e));
  if (e) return e;
  return v;
}

Result<std::int32_t> Reader::ReadXInt32(unsigned n) {
  n = std::min(n, 4u);
  auto u = ReadXUint32(n);
  if (!u) return u.err;
  if (n == 0) return std::int32_t{0};
  const unsigned bits = 8 * n;
  std::uint32_t v = u.value;
  // Copies the sign bit upwards: for n = 2, bytes FE FF give 0xFFFE and then -2. Four bytes need
  // no extension, and shifting by 32 would be undefined. A value cut off by the end of the data
  // has a zero top byte, so it stays positive.
  if (bits < 32 && (v & (1u << (bits - 1)))) v |= ~((1u << bits) - 1);
  return static_cast<std::int32_t>(v);
}

// The vector has n bytes even on EOF, with zeros for what was missing. Asking for zero bytes at
// the end still gives EOF, unlike ReadXUint32.
Result<std::vector<std::uint8_t>> Reader::ReadNBytes(std::size_t n) {
  std::vector<std::uint8_t> v(n, 0);
  Error e = n ? take(v.data(), n) : (Len() == 0 ? Error::Eof() : Error{});
  Result<std::vector<std::uint8_t>> r(std::move(v));
  r.err = e;
  return r;
}

// The text keeps the announced length, padded with NUL characters if the data ends early. A length
// byte with nothing after it gives EOF, even when it is 0.
Result<std::string> Reader::ReadPString() {
  auto l = ReadUint8();
  if (!l) {
    Result<std::string> r(std::string{});
    r.err = l.err;
    return r;
  }
  auto b = ReadNBytes(l.value);
  Result<std::string> r(std::string(b.value.begin(), b.value.end()));
  r.err = b.err;
  return r;
}

}  // namespace tarnic::zuvlib
