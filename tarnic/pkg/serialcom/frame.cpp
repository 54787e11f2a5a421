/*
 * Converts between frames on a byte stream and the PkgHeader, payload and record types. On the way
 * out, WritePkg sends the header and the packed request through a hashing writer and then appends
 * the checksum. On the way in, ReadPkg passes header, payload and checksum through a hashing
 * reader and returns the frame only if the check succeeds. Payload fields are then decoded by
 * PayloadReader, which keeps a position that its reads advance, so fields must be read in wire
 * order.
 */
#include "tarnic/pkg/serialcom/frame.h"

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "tarnic/pkg/hashproxy/hashproxy.h"

namespace tarnic::serialcom {

namespace {

// Texts of the logger's error numbers 1 to 148; empty entries have none.
constexpr std::array<const char*, 149> kErrnoText = {
    "",
    "Unnamed error", "No such file or directory", "No such process", "Interrupted system call", "I/O error",
    "No such device or address", "Arg list too long", "Exec format error", "Bad file number", "No children",
    "No more processes", "Not enough space", "Permission denied", "Bad address", "Block device required",
    "Device or resource busy", "File exists", "Cross-device link", "No such device", "Not a directory",
    "Is a directory", "Invalid argument", "Too many open files in system", "File descriptor value too large",
    "Not a character device", "Text file busy", "File too large", "No space left on device", "Illegal seek",
    "Read-only file system", "Too many links", "Broken pipe", "Mathematics argument out of domain of function",
    "Result too large", "No message of desired type", "Identifier removed", "Channel number out of range",
    "Level 2 not synchronized", "Level 3 halted", "Level 3 reset", "Link number out of range",
    "Protocol driver not attached", "No CSI structure available", "Level 2 halted", "Deadlock", "No lock",
    "", "", "",  // 47 48 49
    "Invalid exchange", "Invalid request descriptor", "Exchange full", "No anode", "Invalid request code",
    "Invalid slot", "File locking deadlock error", "Bad font file fmt",
    "", "",  // 58 59
    "Not a stream", "No data (for no delay io)", "Stream ioctl timeout", "No stream resources",
    "Machine is not on the network", "Package not installed", "The object is remote", "Virtual circuit is gone",
    "Advertise error", "Srmount error", "Communication error on send", "Protocol error",
    "", "",  // 72 73
    "Multihop attempted", "Inode is remote (not really error)", "Cross mount point (not really error)",
    "Bad message",
    "",  // 78
    "Inappropriate file type or format", "Given log. name not unique", "File descriptor in bad state",
    "Remote address changed", "Can't access a needed shared lib", "Accessing a corrupted shared lib",
    ".lib section in a.out corrupted", "Attempting to link in too many libs",
    "Attempting to exec a shared library", "Function not implemented",
    "",  // 89
    "Directory not empty", "File or path name too long", "Too many symbolic links",
    "", "",  // 93 94
    "Operation not supported on socket", "Protocol family not supported",
    "", "", "", "", "", "", "",  // 97 - 103
    "Connection reset by peer", "No buffer space available", "Address family not supported by protocol family",
    "Protocol wrong type for socket", "Socket operation on non-socket", "Protocol not available",
    "Can't send after socket shutdown", "Connection refused", "Address already in use",
    "Software caused connection abort", "Network is unreachable", "Network interface is not configured",
    "Connection timed out", "Host is down", "Host is unreachable", "Connection already in progress",
    "Socket already connected", "Destination address required", "Message too long", "Unknown protocol",
    "Socket type not supported", "Address not available", "Connection aborted by network",
    "Socket is already connected", "Socket is not connected", "Too many references: cannot splice",
    "Too many processes", "Too many users", "Reserved", "Reserved", "Not supported", "No medium found",
    "", "",  // 136 137
    "Illegal byte sequence", "Value too large for defined data type", "Operation canceled",
    "State not recoverable", "Previous owner died", "Streams pipe error", "Memory page has hardware error",
    "Is a named type file", "Key has expired", "Key was rejected by service", "Key has been revoked",
};

// Tells a clean end, where no byte of the field was there, from a field that was cut off part-way.
Error Short(std::size_t got) { return got == 0 ? Error::Eof() : Error::New("unexpected EOF"); }

}  // namespace

// Numbers outside the table and gaps in it fall back to the number: 5 gives "I/O error", 47 gives
// "errno 47". The lower bound also keeps negative values from being used as an index.
std::string Errno::String() const {
  if (value >= 1 && value < static_cast<int>(kErrnoText.size()) && kErrnoText[value][0] != '\0') {
    return kErrnoText[value];
  }
  return fmt::format("errno {}", value);
}

// Doubled braces print as single ones. Numbers are in hex except the status, which stays decimal
// so that its sign shows; a payload of bytes 1 and 255 prints as 0x1, 0xff.
std::string RxPkg::Describe() const {
  std::string p;
  for (std::size_t i = 0; i < Payload.size(); ++i) p += fmt::format("{}0x{:x}", i ? ", " : "", Payload[i]);
  return fmt::format("RxPkg{{Hdr:PkgHeader{{SeqNumber:0x{:x}, Length:0x{:x}, Cmd:0x{:x}, Status:{}}}, Payload:[]byte{{{}}}}}",
                     Hdr.SeqNumber, Hdr.Length, Hdr.Cmd, Hdr.Stat.value, p);
}

// Asking for 0 bytes succeeds even at the end. err is written only at the end of the data, so the
// caller must pass in one that is clear.
std::size_t PayloadReader::Read(std::uint8_t* buf, std::size_t len, Error& err) {
  if (len == 0) return 0;
  if (Len() == 0) {
    err = Error::Eof();
    return 0;
  }
  std::size_t n = std::min(len, Len());
  std::memcpy(buf, d_ + pos_, n);
  pos_ += n;
  return n;
}

Error PayloadReader::ReadFull(std::uint8_t* buf, std::size_t len) {
  if (len == 0) return {};
  // A short read still uses up what is left. With 3 bytes left and 4 wanted, 3 are copied, the
  // position moves to the end and the result is "unexpected EOF"; the next typed read then gives
  // "EOF".
  if (Len() < len) {
    std::size_t got = Len();
    if (got) std::memcpy(buf, d_ + pos_, got);
    pos_ = n_;
    return Short(got);
  }
  std::memcpy(buf, d_ + pos_, len);
  pos_ += len;
  return {};
}

namespace {
// Assembles the value by shifts, lowest byte first, so the result doesn't depend on the host's
// byte order. Bytes FE FF read as int16 give 0xFFFE, which is -2. On error v keeps its old value.
template <class T>
Error ReadLe(PayloadReader& r, T& v) {
  std::uint8_t b[sizeof(T)];
  if (Error e = r.ReadFull(b, sizeof(T))) return e;
  std::uint64_t x = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) x |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  v = static_cast<T>(x);
  return {};
}
}  // namespace

Error PayloadReader::U8(std::uint8_t& v) { return ReadLe(*this, v); }
Error PayloadReader::I8(std::int8_t& v) { return ReadLe(*this, v); }
Error PayloadReader::U16(std::uint16_t& v) { return ReadLe(*this, v); }
Error PayloadReader::I16(std::int16_t& v) { return ReadLe(*this, v); }
Error PayloadReader::U32(std::uint32_t& v) { return ReadLe(*this, v); }
Error PayloadReader::I32(std::int32_t& v) { return ReadLe(*this, v); }
Error PayloadReader::U64(std::uint64_t& v) { return ReadLe(*this, v); }
Error PayloadReader::I64(std::int64_t& v) { return ReadLe(*this, v); }
Error PayloadReader::F32(float& v) {
  std::uint32_t bits = 0;
  if (Error e = U32(bits)) return e;
  // Copies the bit pattern instead of converting the number: 00 00 80 3F becomes 0x3F800000, which
  // is 1.0.
  std::memcpy(&v, &bits, 4);
  return {};
}
Error PayloadReader::Bool(bool& v) {
  std::uint8_t b = 0;
  if (Error e = U8(b)) return e;
  v = b != 0;
  return {};
}
// v has n elements even after a failure, with zeros for what was missing. The memory is allocated
// before the length is checked against the payload, so n should come from a bounded source.
Error PayloadReader::Bytes(std::vector<std::uint8_t>& v, std::size_t n) {
  v.assign(n, 0);
  return ReadFull(v.data(), n);
}

// Low byte first, matching ReadLe: 0x1234 is stored as 34 12.
void BufWriter::U16(std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void BufWriter::U32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void BufWriter::U64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void BufWriter::F32(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  U32(bits);
}

// Sends the pieces in order and stops at the first error, so bytes already passed to w stay there
// as a partial frame.
Error WritePkg(ByteWriter& w, const PkgHeader& hdr, const Request& req) {
  hashproxy::Writer hw(hashproxy::NewCrc16CcittFalse(), w);
  const std::uint16_t st = static_cast<std::uint16_t>(hdr.Stat.value);
  // Laid out byte by byte to avoid struct padding and host byte order. Sequence 1, length 2,
  // command 0x8003 and status -5 give 01 02 00 03 80 FB FF.
  const std::uint8_t h[kHeaderSize] = {
      hdr.SeqNumber,
      static_cast<std::uint8_t>(hdr.Length), static_cast<std::uint8_t>(hdr.Length >> 8),
      static_cast<std::uint8_t>(hdr.Cmd), static_cast<std::uint8_t>(hdr.Cmd >> 8),
      static_cast<std::uint8_t>(st), static_cast<std::uint8_t>(st >> 8),
  };
  if (Error e = hw.Write(h, kHeaderSize)) return e;
  if (Error e = req.Pack(hw)) return e;
  // WriteSum bypasses the hash and goes straight to the target, so the checksum doesn't cover
  // itself.
  return hw.WriteSum();
}

Result<RxPkg> ReadPkg(ByteSource& src) {
  hashproxy::Reader r(hashproxy::NewCrc16CcittFalse(), src);
  std::uint8_t h[kHeaderSize];
  Error err;
  // The header must arrive in a single read, as must the checksum below; only the payload is
  // gathered over several reads.
  std::size_t n = r.Read(h, kHeaderSize, err);
  if (err) return err;
  if (n < kHeaderSize) return Error::New("hdr: too few bytes read");
  RxPkg p;
  p.Hdr.SeqNumber = h[0];
  p.Hdr.Length = static_cast<std::uint16_t>(h[1] | (h[2] << 8));
  p.Hdr.Cmd = static_cast<std::uint16_t>(h[3] | (h[4] << 8));
  // Going through uint16 and then int16 restores the sign: FB FF becomes 0xFFFB, then -5, which
  // Status treats as an error.
  p.Hdr.Stat.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(h[5] | (h[6] << 8)));
  if (p.Hdr.Length) {
    p.Payload.resize(p.Hdr.Length);
    std::size_t got = 0;
    while (got < p.Payload.size()) {
      std::size_t k = r.Read(p.Payload.data() + got, p.Payload.size() - got, err);
      if (err) return err;
      // Without this exit, a source that returns 0 bytes and no error would keep the loop running
      // forever.
      if (k == 0) return Error::New("unexpected EOF");
      got += k;
    }
  }
  std::uint8_t crc[2];
  n = r.Read(crc, 2, err);
  if (err) return err;
  if (n < 2) return Error::New("unexpected EOF");
  // The received checksum went through the hash too. This CRC has no final inversion, so appending
  // its own value high byte first brings the register to 0; any other result means the frame was
  // damaged.
  auto sum = r.Sum();
  if (sum[0] != 0 || sum[1] != 0) return Error::New("invalid CRC");
  return p;
}

// The bytes 04 41 42 00 00 give "AB". If the payload ends inside the text, the bytes that are left
// are used; if none are left, the result is "EOF".
Error ReadPString(PayloadReader& r, std::string& out) {
  out.clear();
  std::uint8_t n = 0;
  Error err;
  if (r.Read(&n, 1, err) != 1) return err ? err : Error::Eof();
  if (n == 0) return {};
  // One length byte can't exceed 255, so this buffer fits every string.
  std::uint8_t buf[255];
  std::size_t got = r.Read(buf, n, err);
  if (err) return err;
  out = TrimNul(buf, got);
  return {};
}

// Only the ends are trimmed: 00 41 00 42 00 keeps 41 00 42, including the inner NUL. Input that is
// all NULs gives an empty string.
std::string TrimNul(const std::uint8_t* data, std::size_t len) {
  std::size_t b = 0, e = len;
  while (b < e && data[b] == 0) ++b;
  while (e > b && data[e - 1] == 0) --e;
  return std::string(reinterpret_cast<const char*>(data + b), e - b);
}

}  // namespace tarnic::serialcom
