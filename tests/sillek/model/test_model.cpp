/*
 * Checks the common base of the card models: its neutral answers, the two-point calibration, the
 * sign of 14-bit samples, the choice of class and factory, the model list, the page numbers of the
 * ring memory and the byte container. The container tests write first, reset the position and then
 * read, or pass the content on in pieces. The factory table is shared by the whole program, so a
 * test that changes it has to put the old entry back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sillek/model/uZUV.h"

using namespace sillek;

namespace {

TEST(CardModel, BaseAnswersNeutrally) {
  TZUV z;
  // Starts away from zero, so that the check below proves the failed call has reset it.
  float v = 5;
  std::string t;
  EXPECT_EQ(z.getChID(3), 0x3FFF);
  EXPECT_EQ(z.GetChName(99), "?");
  EXPECT_EQ(z.GetChUnit(0), "?");
  EXPECT_FALSE(z.GetChValue(0, v, t));
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(t, "?");
  EXPECT_EQ(z.CalcChValue(0, std::int16_t{-123}), -123.0f);
  EXPECT_FALSE(z.IsValidValue(0, 1.0f));
  EXPECT_FALSE(z.IsKnownVersion(1, 2));
  EXPECT_FALSE(z.hasUTC());
  EXPECT_EQ(z.getChGain(0), 1.0f);
  EXPECT_EQ(z.getChOffset(0), 0.0f);
  EXPECT_EQ(z.GetName(), "?");
}

TEST(CardModel, TwoPointCalibration) {
  EXPECT_EQ(TZUV::getGain(0, 0, 0, 0), 1.0f);
  EXPECT_EQ(TZUV::getOfs(0, 0, 0, 0), 0.0f);
  // Arguments are actual low, set low, actual high, set high: (92 - 12) / (90 - 10) = 1, and the
  // offset is 12 - 10 * 1 = 2. Four zeros mean no calibration, so gain 1 and offset 0.
  EXPECT_FLOAT_EQ(TZUV::getGain(10, 12, 90, 92), 1.0f);
  EXPECT_FLOAT_EQ(TZUV::getOfs(10, 12, 90, 92), 2.0f);
  EXPECT_FLOAT_EQ(TZUV::CalcY(50.0, 10, 12, 90, 92), 52.0f);
  EXPECT_EQ(TZUV::CalcY(7.25, 0, 0, 0, 0), 7.25f);
  EXPECT_EQ(TZUV::CalcX(7.25, 0, 0, 0, 0), 7.25f);
  // The inverse of the line: 62 - 2 = 60.
  EXPECT_FLOAT_EQ(TZUV::CalcX(62.0, 10, 12, 90, 92), 60.0f);
  EXPECT_FLOAT_EQ(TZUV::CalcY(std::int16_t{-4}, 1.0, 0.5), -1.0f);
  EXPECT_FLOAT_EQ(TZUV::CalcY(3.0f, 1.0, 2.0), 7.0f);
  // A zero span is passed on as the division gives it.
  EXPECT_TRUE(std::isinf(TZUV::getGain(5, 1, 5, 2)));
  EXPECT_TRUE(std::isnan(TZUV::getGain(5, 1, 5, 1)));
}

TEST(CardModel, Adxl14Bit) {
  std::int16_t r = 0;
  // Only the low 14 bits count, with bit 13 as the sign: 0x2000 is -8192, and 0xC001 loses its two
  // top bits and is 1.
  struct Case { std::uint16_t in; std::int16_t out; } cases[] = {
      {0x2000, -8192}, {0x1FFF, 8191}, {0xC001, 1}, {0x3FFF, -1}, {0x0000, 0}};
  for (auto c : cases) {
    EXPECT_TRUE(TZUV::ConvertADXL(r, c.in));
    EXPECT_EQ(r, c.out) << std::hex << c.in;
  }
}

TEST(CardModel, ClassFromIdAndFactory) {
  // The class changes with the major version: 512 is 2.0, 768 is 3.0 and 1536 is 6.0, each tested
  // with the number just below it.
  struct Case { std::uint16_t cls, pc; TZuvClass want; } cases[] = {
      {0x661D, 511, TZuvClass::ZUV64},      {0x661D, 512, TZuvClass::ZUV64B},  {0x661D, 767, TZuvClass::ZUV64B},
      {0x661D, 768, TZuvClass::ZUV64C},     {0x6601, 1535, TZuvClass::ZUV610}, {0x6601, 1536, TZuvClass::ZUV610C},
      {0x6606, 0, TZuvClass::ZUV710},       {0x6607, 999, TZuvClass::ZUV710},  {0x6621, 511, TZuvClass::ZUV630WD},
      {0x6621, 512, TZuvClass::ZUV630WxD},  {0x6628, 0, TZuvClass::ZUV72},     {0x6626, 0, TZuvClass::ZUV71},
      {0x1234, 0, TZuvClass::Base}};
  for (auto c : cases) EXPECT_EQ(DeviceClassFromId(c.cls, c.pc), c.want) << std::hex << c.cls << " " << c.pc;

  // A family without a registered model gives the base.
  auto z = CreateZUV(TZuvClass::ZUV71, 0);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->GetName(), "?");
  struct Named : TZUV {
    std::string GetName() override { return "named"; }
  };
  // Registering returns the factory that was there before, which is kept for the restore at the
  // end.
  const TZuvFactory before = RegisterZuvClass(TZuvClass::ZUV58, [](std::uint16_t pc) -> std::unique_ptr<TZUV> {
    if (pc > 5) return nullptr;  // the family refuses this version
    return std::make_unique<Named>();
  });
  EXPECT_EQ(CreateZUV(TZuvClass::ZUV58, 1)->GetName(), "named");
  // The factory's null does not reach the caller; the base takes its place.
  EXPECT_EQ(CreateZUV(TZuvClass::ZUV58, 6)->GetName(), "?");
  RegisterZuvClass(TZuvClass::ZUV58, before);  // later tests see the real family again
}

TEST(CardModel, ListActiveIsTheLast) {
  TZUVList l;
  EXPECT_EQ(l.Active(), nullptr);
  EXPECT_EQ(l.ActiveNo(), -1);
  // The list owns the models. a and b are only for comparing and are dead after Clear.
  TZUV* a = l.Add(std::make_unique<TZUV>());
  TZUV* b = l.Add(std::make_unique<TZUV>());
  EXPECT_EQ(l.Active(), b);
  EXPECT_EQ(l.ActiveNo(), 1);
  EXPECT_EQ(l.GetItem(0), a);
  EXPECT_EQ(l.GetItem(2), nullptr);
  l.Clear();
  EXPECT_EQ(l.Active(), nullptr);
}

TEST(CardModel, RingMemoryNumbering) {
  struct M : TMemory {
    M() : TMemory(99) {}
    std::uint16_t GetPageSize() override { return 1056; }
    std::uint16_t GetTxPageNo(std::uint16_t p) override { return p; }
  } m;
  // The real page is (virtual + 41) modulo 100: 58 gives 99, 59 wraps to 0, and 99 ends at the
  // newest page, 40.
  m.LastPageNo = 40;  // the oldest page is 41
  EXPECT_EQ(m.GetRealPageNo(0), 41);
  EXPECT_EQ(m.GetRealPageNo(58), 99);
  EXPECT_EQ(m.GetRealPageNo(59), 0);
  EXPECT_EQ(m.GetRealPageNo(99), 40);
  for (std::uint16_t v = 0; v <= 99; ++v) EXPECT_EQ(m.GetVirtualPageNo(m.GetRealPageNo(v)), v);
  EXPECT_TRUE(m.IsValidPageNo(99));
  EXPECT_FALSE(m.IsValidPageNo(100));
}

TEST(CardModel, ContainerStaysBelowItsBound) {
  TZuvContainer c;
  c.Init(0);
  EXPECT_EQ(c.FMax, 500u);
  int n = 0;
  while (c.addByte(static_cast<std::uint8_t>(n))) ++n;
  // One byte below the bound of 500, the default that Init(0) selects.
  EXPECT_EQ(n, 499);
  EXPECT_FALSE(c.addSingle(1.0f));

  TZuvContainer s;
  s.Init(64);
  ASSERT_TRUE(s.addString("Kanal 1 \t "));
  ASSERT_TRUE(s.addSingle(2.5f));
  // The length is stored in one byte, so 256 characters cannot be described. The 60 in the next
  // line fail for space: 8 bytes of text and 4 of float are used, and 61 more exceed 64.
  EXPECT_FALSE(s.addString(std::string(256, 'a')));
  EXPECT_FALSE(s.addString(std::string(60, 'a')));
  // Reading starts at the current position, which the writing has moved on. The blanks and the tab
  // at the end of the text are not kept.
  s.resetPosition();
  std::string t;
  float f = 0;
  ASSERT_TRUE(s.getString(t));
  EXPECT_EQ(t, "Kanal 1");
  ASSERT_TRUE(s.getSingle(f));
  EXPECT_EQ(f, 2.5f);
  EXPECT_FALSE(s.getSingle(f));
  EXPECT_EQ(f, 0.0f);
  EXPECT_FALSE(s.getString(t));

  // A length byte that promises more than is there.
  TZuvContainer bad;
  bad.Init(10);
  bad.addByte(9);
  bad.addByte('x');
  bad.resetPosition();
  EXPECT_FALSE(bad.getString(t));
  EXPECT_EQ(t, "");
}

TEST(CardModel, ContainerPiecesRoundTrip) {
  TZuvContainer src;
  src.Init(100);
  for (int i = 0; i < 9; ++i) src.addByte(static_cast<std::uint8_t>(i + 1));
  TZuvContainer dst;
  dst.Init(100);
  std::uint8_t b[4];
  ASSERT_TRUE(src.ToZUV(0, b[0], b[1], b[2], b[3]));
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1] | (b[2] << 8), 9);
  // The first piece carries the size and two data bytes, the next four each.
  std::vector<std::uint8_t> bytes;
  // Nine bytes do not fill whole pieces of four, so the last piece is padded with 0xFF.
  for (int i = 1; src.ToZUV(i, b[0], b[1], b[2], b[3]); ++i) bytes.insert(bytes.end(), b, b + 4);
  EXPECT_EQ(bytes.back(), 0xFF);  // past the end
  bool more = dst.FromZUV(0, 1, 9, 0, 0, bytes[0], bytes[1]);
  // Two bytes came with the first piece, then 2 + 4 + 4 = 10 covers the nine. FromZUV returns
  // false once nothing more is expected, and the padding does not count in the size.
  for (std::size_t i = 2; more && i + 4 <= bytes.size(); i += 4)
    more = dst.FromZUV(1, bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3], 0xEE, 0xEE);
  EXPECT_FALSE(more);
  ASSERT_EQ(dst.Size(), 9u);
  EXPECT_FALSE(dst.FromZUV(0, 2, 9, 0, 0, 0, 0));  // a first piece must start with 1
  EXPECT_FALSE(dst.FromZUV(0, 1, 0xFF, 0xFF, 0, 7, 7));  // more than the bound: nothing expected
  EXPECT_EQ(dst.Size(), 0u);
}

}  // namespace
