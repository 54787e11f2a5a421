/*
 * Checks how TPageZUV610c turns the raw bytes of one memory page into values with a channel and a
 * time. The tests build a page with makePage or withExtendedHeader, and decode links it to a
 * decoder whose results are read back from the PageController. Times start at the page's header
 * time and move on by the step in each record, in units of 1/512 s. The damaged and cut pages here
 * must yield no values.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include <vector>

#include "drivers/zuv610c/uPageZUV610c.h"
#include "page_support.h"

namespace zuv::test {
namespace {


// A page with header time `time`, no extended header, then `records`, then
// erased bytes up to 1056.
std::vector<std::uint8_t> makePage(std::uint64_t time, const std::vector<std::uint8_t>& records,
                                   std::uint8_t flags = 0x20) {
  // The 0xFF fill looks like erased memory, and an erased record ends the decoding, so the rest of
  // the page adds no values.
  std::vector<std::uint8_t> p(1056, 0xFF);
  p[0] = flags;
  // The top byte of the 40-bit time comes first, then the low 32 bits with the lowest byte first.
  // 1000 is 0x3E8, so p[2] is 0xE8, p[3] is 0x03 and the other time bytes are 0.
  p[1] = static_cast<std::uint8_t>(time >> 32);
  for (int i = 0; i < 4; ++i) p[2 + i] = static_cast<std::uint8_t>(time >> (8 * i));
  p[6] = p[7] = 0;
  // Callers keep the records within 1048 bytes, the room left after the 8-byte header, as the copy
  // does not check it.
  std::copy(records.begin(), records.end(), p.begin() + 8);
  return p;
}

std::vector<Value> decode(PageController& c, const std::vector<std::uint8_t>& page, int size = -1) {
  TPageZUV610c d(&c);
  // A negative size means the whole page. A smaller one shows the decoder a cut page while the
  // buffer itself stays complete.
  d.setLink(0, page.data(), size < 0 ? static_cast<int>(page.size()) : size);
  d.readData(0);
  return c.Values();
}

TEST(PageZUV610c, RecordVectors) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> records;
    std::vector<Value> expect;  // times in units, converted below
  };
  // The first little-endian word of a record has the channel in its top five bits, a seconds flag
  // in bit 10 and a signed step in the low ten; the second word is the raw value. 0x0210 is
  // channel 0 with 528 - 1024 = -496. 0x0C05 is channel 1 with the flag and 5, so 5 * 512 = 2560
  // units.
  const std::vector<Case> cases = {
      {"erased first record", {0xFF, 0xFF, 0xFF, 0xFF}, {}},
      {"negative 10-bit step, raw 0x1234", {0x10, 0x02, 0x34, 0x12}, {{0, 1000 - 496, 0x1234}}},
      {"step in whole seconds", {0x05, 0x0C, 0x00, 0x00}, {{1, 1000 + 2560, 0}}},
      {"time jump forward then value", {0x01, 0xF8, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00},
       {{1, 1000 + (1 << 24), 1}}},
      {"time jump backward then value", {0xFF, 0xF8, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xFF},
       {{2, 1000 - (1 << 24), -1}}},
      {"steps add up, end record stops", {0x02, 0x00, 0x01, 0x00, 0x03, 0xF0, 0x02, 0x00, 0x00, 0xF9, 0, 0, 0x01, 0x00, 0x05, 0},
       {{0, 1002, 1}, {30, 1005, 2}}},
  };
  for (const auto& k : cases) {
    auto pc = CreateObject<PageController>();
    auto& c = *pc;
    // Channels 0 to 30 carry values and number 31 marks control records: 0xF801 jumps 1 << 24
    // units forward, 0xF8FF as far back, and 0xF900 ends the page.
    c.addChannels(31);
    std::vector<Value> expect;
    for (auto v : k.expect) expect.push_back({v.channel, TPageZUV610c::ConvertUnitsToNS(v.time), v.value});
    EXPECT_EQ(decode(c, makePage(1000, k.records)), expect) << k.what;
  }
}

TEST(PageZUV610c, ValuesUseTheChannelConversionIncludingTheLast) {
  auto pc = CreateObject<PageController>();
  auto& c = *pc;
  c.addChannels(3);
  c.Model().Channel(2)->Info.dGain = 0.5f;
  c.Model().Channel(2)->Info.dOfs = 10;
  // 0x1000 is channel 2 with step 0, and raw 4 becomes 4 * 0.5 + 10 = 12.
  const auto v = decode(c, makePage(0, {0x00, 0x10, 0x04, 0x00}));
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].channel, 2);
  EXPECT_FLOAT_EQ(v[0].value, 12.0f);
}

TEST(PageZUV610c, TimeConversion) {
  // A unit is 1953.125 us. The fraction is cut towards zero before the step to nanoseconds, for
  // negative times too.
  EXPECT_EQ(TPageZUV610c::ConvertUnitsToNS(1), 1953 * 1000);
  EXPECT_EQ(TPageZUV610c::ConvertUnitsToNS(-1), -1953 * 1000);
  EXPECT_EQ(TPageZUV610c::ConvertUnitsToNS(512), 1000000000);
  // The 40-bit page time reaches far beyond 2100 without overflow.
  EXPECT_EQ(TPageZUV610c::ConvertUnitsToNS(std::int64_t{1} << 40), (std::int64_t{1} << 40) / 512 * 1000000000);
  // Both sides of the 64-bit shortcut's edge, odd values and the range's
  // ends give the 128-bit result.
  auto wide = [](std::int64_t t) {
    const __int128 ns = static_cast<__int128>(t) * 1000000 / 512 * 1000;
    // Results out of range stop at the last whole microsecond that 64 bits can hold, not at
    // INT64_MAX itself.
    if (ns > INT64_MAX) return INT64_MAX / 1000 * 1000;
    if (ns < INT64_MIN) return INT64_MIN / 1000 * 1000;
    return static_cast<std::int64_t>(ns);
  };
  const std::int64_t edge = std::int64_t{1} << 41;
  for (std::int64_t t : {edge - 1, edge, edge + 1, -edge + 1, -edge, -edge - 1, std::int64_t{7}, std::int64_t{-9},
                         std::int64_t{1234567891011}, std::int64_t{-1234567891011}, std::int64_t{1} << 53,
                         INT64_MAX / 1953, INT64_MAX / 1952, INT64_MAX, INT64_MIN})
    EXPECT_EQ(TPageZUV610c::ConvertUnitsToNS(t), wide(t)) << t;
}

std::vector<std::uint8_t> withExtendedHeader(std::vector<std::uint8_t> header) {
  // Extended header flag, one value record after it.
  auto p = makePage(0, {}, 0x30);
  std::copy(header.begin(), header.end(), p.begin() + 8);
  // The record follows the header bytes directly, so a valid header's own length word must agree
  // with header.size().
  const std::size_t rec = 8 + header.size();
  p[rec] = 0x01;
  p[rec + 1] = 0x00;
  p[rec + 2] = 0x07;
  p[rec + 3] = 0x00;
  return p;
}

TEST(PageZUV610c, ExtendedHeader) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> header;
    std::size_t values;
  };
  // The second word counts the 16-bit words that follow: 7 means 14 bytes, which are four bytes of
  // entry head and five words of content. A refused header also costs the record behind it, hence
  // 0 values.
  const std::vector<Case> cases = {
      {"no entries", {0xE0, 0x00, 0x00, 0x00}, 1},
      {"one type-1 entry of one item",
       {0xE0, 0x00, 0x07, 0x00, 0x01, 0x00, 0x05, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       1},
      {"type 2 and an odd-sized tail",
       {0xE0, 0x00, 0x04, 0x00, 0x02, 0x00, 0x02, 0x00, 1, 2, 3, 4},
       1},
      {"wrong tag", {0xE1, 0x00, 0x00, 0x00}, 0},
      {"entry of type 3", {0xE0, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00}, 0},
  };
  for (const auto& k : cases) {
    auto pc = CreateObject<PageController>();
    auto& c = *pc;
    c.addChannels(1);
    EXPECT_EQ(decode(c, withExtendedHeader(k.header)).size(), k.values) << k.what;
  }
}

TEST(PageZUV610c, BlocksReachingPastThePageYieldNothing) {
  auto pc = CreateObject<PageController>();
  auto& c = *pc;
  c.addChannels(1);
  // Entries area longer than the page.
  auto p = withExtendedHeader({0xE0, 0x00, 0xFF, 0x7F});
  // 0x7FFF words would be 65534 bytes, far more than the 1056 of the page.
  EXPECT_TRUE(decode(c, p).empty());
  // An entry whose content runs past a short page.
  auto q = withExtendedHeader({0xE0, 0x00, 0x04, 0x00, 0x01, 0x00, 0xF0, 0x00});
  // The entry claims 0xF0 words, or 480 bytes, in a page of 24 bytes.
  EXPECT_TRUE(decode(c, q, 24).empty());
  // A page cut inside the header, and one cut inside a record.
  EXPECT_TRUE(decode(c, makePage(0, {0x01, 0x00, 0x01, 0x00}), 6).empty());
  // Eleven bytes leave three after the header, one short of a record.
  EXPECT_TRUE(decode(c, makePage(0, {0x01, 0x00, 0x01, 0x00}), 11).empty());
}

TEST(PageZUV610c, AFullPageHolds262Records) {
  auto pc = CreateObject<PageController>();
  auto& c = *pc;
  c.addChannels(1);
  std::vector<std::uint8_t> recs;
  // 262 records of 4 bytes fill the 1048 bytes after the header exactly, so no erased record is
  // left to stop the decoder. Each moves the time on by one unit.
  for (int i = 0; i < 262; ++i) recs.insert(recs.end(), {0x01, 0x00, static_cast<std::uint8_t>(i), 0x00});
  const auto v = decode(c, makePage(0, recs));
  ASSERT_EQ(v.size(), 262u);
  EXPECT_EQ(v.back().time, TPageZUV610c::ConvertUnitsToNS(262));
  // The raw value is only the low byte of the index, so the last record, 261, holds 5.
  EXPECT_EQ(v.back().value, static_cast<float>(261 & 0xFF));
}

}  // namespace
}  // namespace zuv::test
