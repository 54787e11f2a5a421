/*
 * Checks the framing of serial packets, the mapping of status codes to texts, length-prefixed
 * strings and the hashing writer, all in memory. Requests are encoded into a buffer and compared
 * byte for byte, then fed back through a fixed byte source to the packet reader. Damaged or
 * shortened input goes the same way, to pin down which error the reader gives for each kind of
 * fault.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tarnic/pkg/hashproxy/hashproxy.h"
#include "tarnic/pkg/serialcom/frame.h"

using namespace tarnic;
using namespace tarnic::serialcom;

namespace {

// A byte source over fixed bytes; an optional short read without an error.
class Bytes : public ByteSource {
 public:
  explicit Bytes(std::vector<std::uint8_t> b, bool shortNoError = false) : b_(std::move(b)), short_(shortNoError) {}
  std::size_t Read(std::uint8_t* buf, std::size_t len, Error& err) override {
    // pos_ never passes the end, so the subtraction can't wrap.
    const std::size_t n = std::min(len, b_.size() - pos_);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (n) std::memcpy(buf, b_.data() + pos_, n);
    pos_ += n;
    // The bytes that were left are still returned along with the end-of-stream error. In the short
    // mode the caller sees only the smaller count and has to notice it alone.
    if (n < len && !short_) err = Error::Eof();
    return n;
  }

 private:
  std::vector<std::uint8_t> b_;
  std::size_t pos_ = 0;
  bool short_;
};

// The caller fills in the header itself. EXPECT is used because ASSERT can't return from a
// function with a result.
std::vector<std::uint8_t> Encode(const PkgHeader& h, const Request& r) {
  BufWriter w;
  EXPECT_TRUE(WritePkg(w, h, r).ok());
  return w.b;
}

TEST(Frame, WorkedExamples) {
  PkgHeader h;
  h.SeqNumber = 1;
  h.Cmd = 1;
  // One byte of sequence number, then length, command and status with two bytes each, then two
  // bytes of CRC. Multi-byte header fields are little-endian, as 0x8001 below shows: 01 80.
  EXPECT_EQ(Encode(h, EmptyReq(1)), (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3F, 0x1B}));
  h.Cmd = 0x8001;
  const auto rsp = Encode(h, EmptyReq(0x8001));
  EXPECT_EQ(rsp, (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x04, 0x41}));
  Bytes src(rsp);
  auto p = ReadPkg(src);
  ASSERT_TRUE(p) << p.err.text();
  EXPECT_EQ(p.value.Hdr.Cmd, 0x8001);
  EXPECT_EQ(p.value.Hdr.SeqNumber, 1);
  EXPECT_TRUE(p.value.Payload.empty());
}

// A request with a payload of at least one byte, since Pack always sends the first byte by itself.
class Payload : public Request {
 public:
  explicit Payload(std::vector<std::uint8_t> p) : p_(std::move(p)) {}
  std::uint16_t Cmd() const override { return 6; }
  std::size_t Size() const override { return p_.size(); }
  Error Pack(ByteWriter& w) const override {
    // Written in two pieces, as records may do.
    if (Error e = w.Write(p_.data(), 1)) return e;
    return w.Write(p_.data() + 1, p_.size() - 1);
  }

 private:
  std::vector<std::uint8_t> p_;
};

TEST(Frame, RoundTripWithStatusAndPayload) {
  PkgHeader h;
  h.SeqNumber = 200;
  h.Cmd = 0x8006;
  h.Length = 3;
  // The status is signed: a negative value is an error, and its magnitude selects the text, here
  // 13.
  h.Stat.value = -13;
  Bytes src(Encode(h, Payload({7, 8, 9})));
  auto p = ReadPkg(src);
  ASSERT_TRUE(p) << p.err.text();
  EXPECT_EQ(p.value.Hdr.Length, 3);
  EXPECT_EQ(p.value.Payload, (std::vector<std::uint8_t>{7, 8, 9}));
  EXPECT_TRUE(p.value.Hdr.Stat.IsError());
  EXPECT_EQ(p.value.Hdr.Stat.AsError().text(), "Permission denied");
}

TEST(Frame, RejectsDamage) {
  auto good = std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3F, 0x1B};
  auto bad = good;
  // Flips one bit in the CRC itself and leaves the header intact.
  bad.back() ^= 1;
  Bytes a(bad);
  EXPECT_EQ(ReadPkg(a).err.text(), "invalid CRC");
  // Three bytes are less than the seven of a header, and the source reports no error, so the
  // reader must check the count.
  Bytes b({1, 2, 3}, true);
  EXPECT_EQ(ReadPkg(b).err.text(), "hdr: too few bytes read");
  // A stream that ends before the first byte is a plain end of stream, so callers can tell it from
  // a broken packet.
  Bytes c({});
  EXPECT_TRUE(ReadPkg(c).err.IsEof());
  // A length that promises more than arrives.
  Bytes d({0x01, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0xAA});
  // The header announces 5 payload bytes, but only 0xAA follows.
  EXPECT_FALSE(ReadPkg(d).err.ok());
}

TEST(Frame, ErrnoTexts) {
  // Numbers without a text of their own, 47, 137, 149 and 200, fall back to the word errno and the
  // number without its sign.
  const struct { std::int16_t status; const char* text; } cases[] = {
      {-13, "Permission denied"}, {-61, "No data (for no delay io)"}, {-47, "errno 47"},
      {-200, "errno 200"}, {-1, "Unnamed error"}, {-148, "Key has been revoked"},
      {-137, "errno 137"}, {-149, "errno 149"}, {-104, "Connection reset by peer"},
  };
  for (const auto& c : cases) EXPECT_EQ(Status{c.status}.AsError().text(), c.text) << c.status;
}

TEST(Frame, ReadPString) {
  {
    // Length 0 takes only the length byte: the old content is cleared and x stays unread.
    std::vector<std::uint8_t> b{0, 'x'};
    PayloadReader r(b);
    std::string s = "junk";
    EXPECT_TRUE(ReadPString(r, s).ok());
    EXPECT_EQ(s, "");
    EXPECT_EQ(r.Pos(), 1u);
  }
  {
    // Zero bytes around the text are dropped, the leading one too, so it doesn't end the string
    // early.
    std::vector<std::uint8_t> b{5, 0, 'a', 'b', 0, 0};
    PayloadReader r(b);
    std::string s;
    EXPECT_TRUE(ReadPString(r, s).ok());
    EXPECT_EQ(s, "ab");
  }
  {
    // The length promises 9 bytes but 3 remain. The reader takes what is there and reports no
    // error.
    std::vector<std::uint8_t> b{9, 'a', 'b', 0};
    PayloadReader r(b);
    std::string s;
    EXPECT_TRUE(ReadPString(r, s).ok());
    EXPECT_EQ(s, "ab");
  }
  {
    // With nothing at all after a non-zero length the result is end of stream.
    std::vector<std::uint8_t> b{3};
    PayloadReader r(b);
    std::string s;
    EXPECT_TRUE(ReadPString(r, s).IsEof());
  }
}

TEST(HashProxy, Crc16CheckValueAndTruncation) {
  BufWriter sink;
  hashproxy::Writer w(hashproxy::NewCrc16CcittFalse(), sink);
  // The explicit length leaves out the terminating zero. The bytes are hashed and also passed on
  // to the sink.
  w.Write(reinterpret_cast<const std::uint8_t*>("123456789"), 9);
  EXPECT_EQ(w.Sum(), (std::vector<std::uint8_t>{0x29, 0xB1}));
  EXPECT_EQ(sink.b.size(), 9u);

  const std::vector<std::uint8_t> key{'k', 'e', 'y'};
  // Only 16 shortens the 32-byte digest. 0 and 32 leave it whole, and 40 exceeds it and has no
  // effect.
  for (std::size_t t : {0u, 16u, 32u, 40u}) {
    BufWriter s;
    hashproxy::Writer h(hashproxy::NewHmacSha256(key), s, hashproxy::WithTruncatedHash(t));
    h.Write(reinterpret_cast<const std::uint8_t*>("abc"), 3);
    EXPECT_EQ(h.Sum().size(), t == 16 ? 16u : 32u) << t;
  }
  // RFC 4231 test case 2 begins 5bdcc146.
  BufWriter s;
  hashproxy::Writer h(hashproxy::NewHmacSha256({'J', 'e', 'f', 'e'}), s);
  const char* msg = "what do ya want for nothing?";
  h.Write(reinterpret_cast<const std::uint8_t*>(msg), std::strlen(msg));
  EXPECT_EQ(h.Sum()[0], 0x5b);
  EXPECT_EQ(h.Sum()[1], 0xdc);
}

}  // namespace
