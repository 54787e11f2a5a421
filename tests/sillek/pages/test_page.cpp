/*
 * Checks card pages at the level of single bytes: header fields, bounded reads, the choice of
 * decoder class and the ZUV610 record steps. The header tests bind a small byte array with New and
 * query the page directly. The last test sends whole pages through BeginRead, New with ReadData
 * for each page, and FinishRead, then reads the samples back from the buffer list and compares
 * them with times computed alongside the records. Model list, buffer list and extended-header
 * switch are shared by the whole process, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "sillek/buffers/uBuffers.h"
#include "sillek/model/uZUV610.h"
#include "sillek/pages/uPage.h"

using namespace sillek;

namespace {

TEST(CardPage, HeaderFields) {
  std::array<std::uint8_t, kPageSize> b{};
  // 0xE0 sets the top three bits, and leaves clear the 0x10 bit that the next test reads as the
  // shock flag.
  b[0] = 0xE0;
  b[1] = 0x01;
  b[2] = 0x00;
  b[3] = 0x00;
  b[4] = 0x00;
  b[5] = 0x02;
  b[6] = 0x34;
  b[7] = 0x12;
  TPage p;
  p.New(9, b.data(), kPageSize);
  EXPECT_EQ(p.GetOvfCnt(), 3);
  EXPECT_FALSE(p.IsValid());
  EXPECT_TRUE(p.IsStartPage());
  EXPECT_FALSE(p.IsZuvShockPage());
  EXPECT_EQ(p.GetStartPageNo(), 0x1234);
  EXPECT_EQ(p.Position(), 8);
  // Byte 1 is the time's highest byte and bytes 2 to 5 follow low byte first, so 0x01 gives 2^32
  // and the 0x02 in byte 5 gives 2^25 units, of 1000 ticks each.
  const std::int64_t t = ((std::int64_t{1} << 32) + (std::int64_t{1} << 25)) * 1000;
  EXPECT_EQ(p.GetTime(true), t);
  // GetTime(true) goes to the header time by itself, whatever the position before, and stops
  // behind its five bytes, 1 to 5.
  EXPECT_EQ(p.Position(), 6);
  p.F512SEC = true;
  EXPECT_EQ(p.GetTime(true), 2 * t);
  p.F512SEC = false;
  p.setUtc(true, 5);
  EXPECT_EQ(p.GetTime(true), t + 5);
  p.setUtc(false, 7);
  // An offset given with the flag false is not kept: 7 becomes 0.
  EXPECT_EQ(p.Utc(), (TZuvUtc{false, 0}));
  // Payload times of the same form, read at the current position.
  p.SetPosition(1);
  EXPECT_EQ(p.GetTime(false), t);
  EXPECT_EQ(p.No(), 9);
}

TEST(CardPage, ShockBitAndExtendedHeader) {
  std::array<std::uint8_t, 8> b{0x10};
  TPage p;
  p.New(0, b.data(), 8);
  EXPECT_TRUE(p.IsZuvShockPage());
  SetForceExtZUV(true);
  EXPECT_FALSE(p.IsZuvShockPage());
  EXPECT_TRUE(p.hasExtendedHeader());
  // The switch acts on pages already bound and outlives this test, so it is reset for the tests
  // after it.
  SetForceExtZUV(false);
}

TEST(CardPage, ReadsStopAtTheBoundBytes) {
  std::array<std::uint8_t, 4> b{1, 2, 3, 4};
  TPage p;
  p.New(0, b.data(), 3);  // bound to fewer bytes than the buffer holds
  p.SetPosition(2);
  EXPECT_EQ(p.ReadByte(), 3);
  EXPECT_FALSE(p.Overrun());
  // The fourth byte exists in the array but lies beyond the bound: the read gives 0 instead of 4
  // and the position stays at 3.
  EXPECT_EQ(p.ReadByte(), 0);
  EXPECT_TRUE(p.Overrun());
  EXPECT_EQ(p.Position(), 3);
  // A header read of a page bound to nothing gives zeros, not a crash.
  TPage q;
  q.New(0, nullptr, 8);
  EXPECT_EQ(q.GetTime(true), 0);
  EXPECT_TRUE(q.Overrun());
}

TEST(CardPage, DecoderChoiceAndTimeUnits) {
  // The pairs sit on both sides of the limits in pc, such as 773 and 774 or 511 and 512; an
  // unknown cls falls back to Base.
  struct Case { std::uint16_t cls, pc; TPageClass want; } cases[] = {
      {0x6601, 773, TPageClass::ZUV610_V1}, {0x6601, 774, TPageClass::ZUV610_V3}, {0x6601, 0x600, TPageClass::ZUV610c},
      {0x6606, 286, TPageClass::ZUV710_V1}, {0x6607, 287, TPageClass::ZUV710_V2}, {0x6628, 0, TPageClass::ZUV72_V1},
      {0x661D, 511, TPageClass::ZUV64},     {0x661D, 512, TPageClass::ZUV64B},    {0x661D, 768, TPageClass::ZUV64C},
      {0x6621, 511, TPageClass::ZUV630WD},  {0x6621, 512, TPageClass::ZUV630WxD}, {0x6615, 0, TPageClass::ZUV590c},
      {0x6616, 0, TPageClass::ZUV58},       {0x6617, 0, TPageClass::ZUV6x0W},     {0x6619, 0, TPageClass::ZUV620c},
      {0x6626, 0, TPageClass::ZUV71},       {0x1234, 0, TPageClass::Base}};
  for (auto c : cases) EXPECT_EQ(PageClassFromId(c.cls, c.pc), c.want) << std::hex << c.cls << " " << c.pc;

  // One page time unit is 2000 ticks for the ZUV610, ZUV610C and ZUV64
  // families, 1000 for the others; a UTC correction is added once.
  std::array<std::uint8_t, 8> b{0, 0, 10, 0, 0, 0, 0, 0};
  // Byte 2 is the time's lowest byte, so the page stands at 10 units: 20000 or 10000 ticks.
  struct Unit { TPageClass cls; std::int64_t ticks; } units[] = {
      {TPageClass::ZUV610_V1, 20000}, {TPageClass::ZUV610_V3, 20000}, {TPageClass::ZUV610c, 20000},
      {TPageClass::ZUV64, 20000},     {TPageClass::ZUV64C, 20000},    {TPageClass::ZUV710_V2, 10000},
      {TPageClass::Base, 10000}};
  for (auto u : units) {
    auto p = CreatePage(u.cls);
    p->New(0, b.data(), 8);
    EXPECT_EQ(p->GetTime(true), u.ticks) << static_cast<int>(u.cls);
    p->setUtc(true, 3);
    EXPECT_EQ(p->GetTime(true), u.ticks + 3) << static_cast<int>(u.cls);
  }
  EXPECT_TRUE(CreatePage(TPageClass::ZUV610c)->IsZUV610cPage());
  EXPECT_FALSE(CreatePage(TPageClass::ZUV610_V3)->IsZUV610cPage());
}

// Every step a ZUV610 record can carry (11-bit two's complement, with and
// without the scale bit) moves the time as the record rule says, on every
// channel, over many pages.
TEST(CardPage, Zuv610StepsOfEveryRecord) {
  ZUVList().Clear();
  // The list owns the model; zuv only borrows it, so the list is cleared again only after the
  // buffers are.
  TZUV* zuv = ZUVList().Add(std::make_unique<TZUV610>());
  auto& l = ReadBufferList();
  l.ClearAll();
  l.SetUseFileStream(false);
  l.SetActiveZUV(zuv);
  std::unique_ptr<TPage> d = CreatePage(PageClassFromId(0x6601, 0x0306));
  d->BeginRead();
  // 9000 days at 1,024,000 ticks a second, a whole number of 2000-tick units and large enough to
  // need the fifth time byte.
  const std::int64_t t0 = std::int64_t{86400} * 9000 * 1'024'000;
  std::map<std::uint32_t, std::vector<std::pair<std::int64_t, std::int16_t>>> want;
  constexpr int kPerPage = (kPageSize - 10) / 4;
  int combo = 0;
  // The low 11 bits of combo are the step and the next bit is the scale, so 4096 values cover each
  // pairing once.
  for (int page = 0; combo < 4096; ++page) {
    std::vector<std::uint8_t> b(kPageSize, 0xFF);
    const auto units = static_cast<std::uint64_t>(t0 / 2000 + page * 512);
    b[0] = 0;
    b[1] = static_cast<std::uint8_t>(units >> 32);
    for (int k = 0; k < 4; ++k) b[2 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(units >> (8 * k));
    std::int64_t t = static_cast<std::int64_t>(units) * 2000;
    for (int i = 0; i < kPerPage && combo < 4096; ++i, ++combo) {
      const unsigned step = static_cast<unsigned>(combo) & 0x7FF;
      const bool scaled = combo >= 2048;
      // Channel 15 is left out because records with that nibble are time jumps and end marks, not
      // samples.
      const unsigned ch = static_cast<unsigned>(combo) % 15;
      // Wraps past 32767 from combo 4060 on, yet the 4096 values all differ, so a misplaced sample
      // shows.
      const auto raw = static_cast<std::int16_t>(combo * 13 - 20000);
      std::uint8_t* r = &b[10 + 4 * static_cast<std::size_t>(i)];
      r[0] = static_cast<std::uint8_t>(step);
      r[1] = static_cast<std::uint8_t>((step >> 8) | (scaled ? 8 : 0) | (ch << 4));
      r[2] = static_cast<std::uint8_t>(raw);
      r[3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(raw) >> 8);
      // Step 0x400 becomes -1024, two seconds back unscaled; 0x7FF becomes -1, which scaled by 512
      // is one second back.
      const std::int64_t units11 = step >= 0x400 ? static_cast<std::int64_t>(step) - 0x800 : step;
      t += units11 * (scaled ? 512 : 1) * 2000;
      want[ch].push_back({t, raw});
    }
    d->New(0, b.data(), kPageSize);
    d->ReadData();
  }
  d->FinishRead();
  l.EndRead();
  l.BeginSave();
  std::map<std::uint32_t, std::vector<std::pair<std::int64_t, std::int16_t>>> got;
  for (int i = 0; i < l.Count(); ++i) {
    auto* buf = l.GetItem(i);
    for (std::int16_t v; !buf->SaveComplete();) {
      // The time is fetched before the value, since taking the value moves the buffer on to its
      // next sample.
      const std::int64_t t = buf->GetSaveTime();
      ASSERT_TRUE(buf->GetSaveIntValue(t, v));
      got[buf->Channel()].push_back({t, v});
    }
  }
  l.EndSave();
  EXPECT_EQ(got, want);
  l.ClearAll();
  ZUVList().Clear();
}

}  // namespace

