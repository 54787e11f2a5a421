// The page decoder on hand-made pages: record kinds, time steps, the end
// code, the extended header and its bounds.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "drivers/serial/uSerialPage.h"
#include "drivers/zuv6x0wxd/uPageZUV6x0WxD.h"
#include "tests/sim/SimZUV6x0WxD.h"

namespace zuv::test {
namespace {

// Checks the page decoder against pages built byte by byte and against the simulator's encoder.
// The helpers build on each other: entry makes a sensor entry, block wraps entries, extPage puts
// blocks into an extended header with a value record behind it, and page adds the 8-byte page
// header and the erased tail. decode runs a fresh decoder over the bytes with a Collect as both
// writer and name sink, and the tests compare what it gathered.
struct Value {
  int channel;
  std::int64_t time;
  float value;
  bool operator==(const Value&) const = default;
};

class Collect : public TBaseFileWriter, public IVamoNameSink {
 public:
  Collect() : TBaseFileWriter(nullptr) {}
  void SaveValue(int ID, std::int64_t time, float value) override { values.push_back({ID, time, value}); }
  void VamoChannelFound(const TVamoChannelName& e) override { names.push_back(e); }
  std::vector<Value> values;
  std::vector<TVamoChannelName> names;
};

// Header with page time `t` (1/1024 s), then `body`, then erased bytes up
// to `size`.
std::vector<std::uint8_t> page(std::uint64_t t, std::vector<std::uint8_t> body, bool ext = false, std::size_t size = 64) {
  // The time has 40 bits: the top byte comes first, then the lower four with the low byte leading.
  // For t = 1000 the five bytes are 00 E8 03 00 00; higher bits are dropped.
  std::vector<std::uint8_t> p = {static_cast<std::uint8_t>(0x20 | (ext ? 0x10 : 0)),
                                 static_cast<std::uint8_t>(t >> 32),
                                 static_cast<std::uint8_t>(t),
                                 static_cast<std::uint8_t>(t >> 8),
                                 static_cast<std::uint8_t>(t >> 16),
                                 static_cast<std::uint8_t>(t >> 24),
                                 0,
                                 0};
  p.insert(p.end(), body.begin(), body.end());
  if (p.size() < size) p.resize(size, 0xFF);
  return p;
}

Collect decode(const std::vector<std::uint8_t>& p, int channels = 12) {
  Collect c;
  TPageZUV6x0WxD d(nullptr);
  d.Writer = &c;
  d.NameSink = &c;
  d.ChannelCount = channels;
  d.setLink(0, p.data(), static_cast<int>(p.size()));
  d.readData(0);
  return c;
}

// Expected times go through the decoder's own conversion, so the record tests say nothing about
// its rounding; the two conversion tests below cover that.
std::int64_t ns(std::int64_t units) { return TPageZUV6x0WxD::ConvertUnitsToNS(units); }

// A value record is the channel byte and the upper three bytes of the float, low byte first: 00 80
// 3F stands for 0x3F800000, which is 1.0. The lowest byte is not stored.
TEST(Page6x0, RecordKindsAndTimeSteps) {
  // Steps are signed and move the time of the records after them. 9F FF has all 13 bits set and
  // means -1. In A0 01 02 03 the first two bytes give the high part 0x0001 and the last two, low
  // byte first, 0x0302, together 0x10302 or 66306. The value behind the end code C5 00 must not
  // appear.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> body;
    std::vector<Value> want;
  } cases[] = {
      {"value record", {0x05, 0x00, 0x80, 0x3F}, {{5, ns(1000), 1.0f}}},
      {"13-bit step -1", {0x9F, 0xFF, 0x01, 0x00, 0x80, 0x3F}, {{1, ns(999), 1.0f}}},
      {"13-bit step +5", {0x80, 0x05, 0x01, 0x00, 0x80, 0x3F}, {{1, ns(1005), 1.0f}}},
      {"29-bit step", {0xA0, 0x01, 0x02, 0x03, 0x02, 0x00, 0x00, 0x40}, {{2, ns(1000 + 66306), 2.0f}}},
      {"negative 29-bit step", {0xBF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x40}, {{2, ns(999), 2.0f}}},
      {"end code", {0x01, 0x00, 0x80, 0x3F, 0xC5, 0x00, 0x01, 0x00, 0x80, 0x3F}, {{1, ns(1000), 1.0f}}},
  };
  for (const Case& k : cases) EXPECT_EQ(decode(page(1000, k.body)).values, k.want) << k.what;
}

TEST(Page6x0, AStepInTheLastThreeBytesIsNotApplied) {
  // 8 header bytes + 4 value + 1 more value ... the page is cut so that
  // only 3 bytes remain at the step.
  auto p = page(10, {0x01, 0x00, 0x80, 0x3F, 0x80, 0x05, 0x00}, false, 15);
  // The value before the cut is still delivered, and the three bytes left over yield no record.
  EXPECT_EQ(decode(p).values, (std::vector<Value>{{1, ns(10), 1.0f}}));
}

// One unit is 976.5625 microseconds, cut to 976 before the change to nanoseconds. The cut goes
// toward zero, so -1 gives -976000 and not -977000.
TEST(Page6x0, TimesConvertWithTruncationToMicroseconds) {
  EXPECT_EQ(TPageZUV6x0WxD::ConvertUnitsToNS(-1), -976000);
  EXPECT_EQ(TPageZUV6x0WxD::ConvertUnitsToNS(1), 976000);
  EXPECT_EQ(TPageZUV6x0WxD::ConvertUnitsToNS(1024), 1000000000);
  EXPECT_EQ(sim::SimZUV6x0WxD::UnitsToNs(3), TPageZUV6x0WxD::ConvertUnitsToNS(3));
}

TEST(Page6x0, TimeConversionMatchesTheWideFormOnBothSidesOfItsShortcut) {
  auto wide = [](std::int64_t t, int perSecond) {
    const __int128 ns = static_cast<__int128>(t) * 1000000 / perSecond * 1000;
    // Beyond the 64-bit range the result is held at the last whole microsecond,
    // 9223372036854775000 at the upper end.
    if (ns > INT64_MAX) return INT64_MAX / 1000 * 1000;
    if (ns < INT64_MIN) return INT64_MIN / 1000 * 1000;
    return static_cast<std::int64_t>(ns);
  };
  // The 64-bit path ends at 9e12 units or 9e15 microseconds, whichever
  // comes first; 512 and 1024 units a second put the two edges apart.
  const std::int64_t units = 9'000'000'000'000, micro512 = 4'608'000'000'000;
  // At 512 units a second, 4.608e12 units are exactly 9e15 microseconds, so that edge comes first.
  // At 1024, 9e12 units are only about 8.8e15 microseconds, so the unit edge does.
  for (int perSecond : {512, 1024})
    for (std::int64_t t : {units - 1, units, units + 1, micro512 - 1, micro512, micro512 + 1, std::int64_t{1} << 40,
                           std::int64_t{-7}, std::int64_t{1023}, INT64_MAX / 976, INT64_MAX}) {
      EXPECT_EQ(SerialUnitsToNs(t, perSecond), wide(t, perSecond)) << t << " / " << perSecond;
      EXPECT_EQ(SerialUnitsToNs(-t, perSecond), wide(-t, perSecond)) << -t << " / " << perSecond;
    }
  // Tested apart from the loop, because INT64_MIN has no positive counterpart that could be
  // negated.
  EXPECT_EQ(SerialUnitsToNs(INT64_MIN, 1024), wide(INT64_MIN, 1024));
  EXPECT_EQ(SerialUnitsToNs(1, 1024), 976000);
}

// An entry is 18 bytes, or 9 words, with the serial number low byte first. name and unit must each
// supply six bytes.
std::vector<std::uint8_t> entry(int ch, std::uint32_t sn, const char* name, const char* unit) {
  std::vector<std::uint8_t> e = {static_cast<std::uint8_t>(ch), 0, static_cast<std::uint8_t>(sn),
                                 static_cast<std::uint8_t>(sn >> 8), static_cast<std::uint8_t>(sn >> 16),
                                 static_cast<std::uint8_t>(sn >> 24)};
  for (int i = 0; i < 6; ++i) e.push_back(static_cast<std::uint8_t>(name[i]));
  for (int i = 0; i < 6; ++i) e.push_back(static_cast<std::uint8_t>(unit[i]));
  return e;
}

// Extended header of blocks, then one value record of channel 7.
std::vector<std::uint8_t> extPage(const std::vector<std::vector<std::uint8_t>>& blocks, int words = -1) {
  std::vector<std::uint8_t> body;
  for (const auto& b : blocks) body.insert(body.end(), b.begin(), b.end());
  // Lengths count 16-bit words. A caller that passes words declares a size that need not match the
  // bytes.
  const int n = words >= 0 ? words : static_cast<int>(body.size() / 2);
  std::vector<std::uint8_t> h = {0xE0, 0x00, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
  h.insert(h.end(), body.begin(), body.end());
  h.insert(h.end(), {0x07, 0x00, 0x80, 0x3F});
  return page(0, h, true, 128);
}

std::vector<std::uint8_t> block(int type, const std::vector<std::vector<std::uint8_t>>& entries, int words = -1) {
  std::vector<std::uint8_t> b;
  for (const auto& e : entries) b.insert(b.end(), e.begin(), e.end());
  const int m = words >= 0 ? words : static_cast<int>(b.size() / 2);
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(type), 0, static_cast<std::uint8_t>(m), 0};
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(Page6x0, ExtendedHeaderNamesSensorChannels) {
  const auto ten = std::vector<std::uint8_t>(10, 0x11);
  const auto p = extPage({block(1, {ten}),
                          block(3, {entry(200, 1, "XXXXXX", "YYYYYY"), entry(3, 12345, "T12345", "\xB0" "C    ")}),
                          block(4, {entry(4, 7, "\x01" "ab\xC4  ", " \x7F%   ")})});
  const Collect c = decode(p);
  ASSERT_EQ(c.names.size(), 2u) << "the entry for channel 200 is skipped, the next still read";
  EXPECT_EQ(c.names[0].channel, 3);
  EXPECT_EQ(c.names[0].serial, 12345u);
  EXPECT_EQ(c.names[0].name, "T12345");
  // The byte 0xB0 comes out as the UTF-8 degree sign. In the second entry 0x01, 0xC4 and the outer
  // blanks are dropped, while 0x7F stays.
  EXPECT_EQ(c.names[0].unit, "\u00B0C");
  EXPECT_EQ(c.names[1].name, "ab");
  EXPECT_EQ(c.names[1].unit, "\x7F%");
  EXPECT_EQ(c.values, (std::vector<Value>{{7, 0, 1.0f}}));
}

TEST(Page6x0, DamagedExtendedHeadersDeliverNothingAndReadNothingBeyond) {
  const auto good = block(3, {entry(3, 1, "abcdef", "ghijkl")});
  // One full block is 4 + 18 = 22 bytes, or 11 words. 200 words are 400 bytes in a 128-byte page;
  // a block of 10 words needs 24 bytes in a body of 22; and a body of 12 words ends after half a
  // block header.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> p;
  } cases[] = {
      {"wrong tag", [&] {
         auto p = extPage({good});
         p[8] = 0xE1;
         return p;
       }()},
      {"body beyond the page", extPage({good}, 200)},
      {"block beyond the body", extPage({block(3, {entry(3, 1, "abcdef", "ghijkl")}, 10)}, 11)},
      {"block header cut by the body end", extPage({good, {0x03, 0x00}}, 12)},
      {"unknown block type", extPage({block(5, {entry(3, 1, "abcdef", "ghijkl")})})},
  };
  for (const Case& k : cases) {
    const Collect c = decode(k.p);
    // The record of channel 7 behind the header would show up here if the decoder went on past a
    // damaged one.
    EXPECT_TRUE(c.values.empty()) << k.what;
  }
  // A header that ends exactly at the page's end: its size fits, nothing
  // past it is read.
  std::vector<std::uint8_t> tight = page(0, {0xE0, 0x00, 0x02, 0x00, 0x03, 0x00, 0x09, 0x00}, true, 16);
  // The body of 2 words holds just a block header, and the 9 words it announces would lie past the
  // 16 bytes of the page.
  EXPECT_TRUE(decode(tight).values.empty());
}

TEST(Page6x0, TheSimulatorsEncoderRoundTrips) {
  sim::Sim6Recording r{5000, {}, {{3, 99, "T99", "\xB0" "C"}}};
  std::int64_t t = 5000;
  for (int i = 0; i < 600; ++i) {
    // Steps of 70000 units do not fit 13 signed bits, which end at 4095, so long steps mix with
    // short ones of -1, 0 and 1.
    t += (i % 5 == 0) ? 70000 : (i % 3) - 1;
    r.samples.push_back({i % 12, t, static_cast<float>(i) * 1.5f});
  }
  const auto pages = sim::SimZUV6x0WxD::EncodeRecording(r, 0);
  ASSERT_GT(pages.size(), 2u);
  std::vector<Value> got;
  std::vector<TVamoChannelName> names;
  for (const auto& p : pages) {
    Collect c = decode(std::vector<std::uint8_t>(p.begin(), p.end()));
    got.insert(got.end(), c.values.begin(), c.values.end());
    names.insert(names.end(), c.names.begin(), c.names.end());
  }
  std::vector<Value> want;
  // Pages keep three bytes of each float, so the samples pass through Recorded before the exact
  // comparison.
  for (const auto& s : r.samples) want.push_back({s.channel, ns(s.time), sim::SimZUV6x0WxD::Recorded(s.value)});
  EXPECT_EQ(got, want);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].unit, "\u00B0C");
}

}  // namespace
}  // namespace zuv::test
