// ZUV72 pages from bytes to timed raw values: eight-slot bursts, the
// ZUV72's channel numbers and its interval table.
#include <gtest/gtest.h>

#include <map>

#include "sillek/buffers/uBuffers.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uZUV72.h"
#include "sillek/pages/uPageZUV710.h"
#include "sillek/pages/uPageZUV72.h"
#include "tests/sillek/card/CardFixture.h"
#include "tests/sillek/pages/PageSamples.h"

using namespace sillek;
using namespace cardfixture;

namespace {

constexpr std::int64_t kT = 1'000'000'000;  // page time, a whole number of 1/1024 s

using V = pagesamples::Series;
using pagesamples::Collect;
using pagesamples::Samples;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const auto& p : parts) Cat(b, p);
  return b;
}

class Zuv72Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    ZUVList().Clear();
    auto z = std::make_unique<TZUV72>();
    z->ID_CLASS = 0x6628;
    z->ID_VER = 0x0205;
    z->ID_VER_PC = 0x0200;
    z->SN = 72001;
    zuv = static_cast<TZUV72*>(ZUVList().Add(std::move(z)));
    auto& l = ReadBufferList();
    l.ClearAll();
    l.SetUseFileStream(false);
    l.SetActiveZUV(zuv);
    l.startRead();
  }
  void TearDown() override {
    ReadBufferList().ClearAll();
    ZUVList().Clear();
  }
  Samples Decode(const std::vector<Bytes>& payloads) {
    std::unique_ptr<TPage> d = CreatePage(PageClassFromId(0x6628, 0x0200));
    EXPECT_NE(dynamic_cast<TPageZUV72_V1*>(d.get()), nullptr);
    d->BeginRead();
    for (std::size_t i = 0; i < payloads.size(); ++i) {
      Bytes p(kPageSize, 0xFF);
      const auto units = static_cast<std::uint64_t>((kT + static_cast<std::int64_t>(i) * kTicksPerSecond) / 1000);
      p[0] = 0;
      p[1] = static_cast<std::uint8_t>(units >> 32);
      for (int k = 0; k < 4; ++k) p[2 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(units >> (8 * k));
      p[6] = p[7] = 0;
      std::copy(payloads[i].begin(), payloads[i].begin() + std::min<std::size_t>(payloads[i].size(), kPageSize - 8),
                p.begin() + 8);
      d->New(0, p.data(), kPageSize);
      d->ReadData();
    }
    d->FinishRead();
    return Collect(ReadBufferList());
  }
  TZUV72* zuv = nullptr;
};

TEST_F(Zuv72Pages, AnalogBurstsOnTheEightInputs) {
  // Mask 0x81: two words per line, inputs 0 and 7; rate code 9 keeps the
  // base interval of 500 ticks.
  auto s = Decode({Z7BurstV2(2, 0, 9, 0x81, 0, 0, 10, 3, {1, 71, 2, 72, 3, 73})});
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0], (V{{kT, 1}, {kT + 500, 2}, {kT + 1000, 3}}));
  EXPECT_EQ(s[7], (V{{kT, 71}, {kT + 500, 72}, {kT + 1000, 73}}));

  // All eight slots; rate code 2 gives 500 * 4; the words are 15-bit
  // two's complement.
  SetUp();
  s = Decode({Z7BurstV2(2, 0, 2, 0xFF, 0, 0, 10, 2,
                        {0, 1, 2, 3, 4, 5, 6, 0x7FFF, 10, 11, 12, 13, 14, 15, 16, 17})});
  ASSERT_EQ(s.size(), 8u);
  for (std::uint32_t ch = 0; ch < 7; ++ch)
    EXPECT_EQ(s[ch], (V{{kT, static_cast<std::int16_t>(ch)}, {kT + 2000, static_cast<std::int16_t>(10 + ch)}}));
  EXPECT_EQ(s[7], (V{{kT, -1}, {kT + 2000, 17}}));
}

// The analog bursts' words for every slot mask: each present slot's word
// in turn, bit 15 the pretrigger mark, bit 14 the sign of 15 bits; a line
// is pretrigger when any of its words says so. The line's last slots, the
// gaps between them and the words of slots 5 to 8 all reach their inputs.
TEST_F(Zuv72Pages, AnalogBurstWordsOfEveryMask) {
  for (unsigned mask = 1; mask < 256; ++mask) {
    SCOPED_TRACE(mask);
    SetUp();
    const int slots = __builtin_popcount(mask);
    constexpr int kLines = 5;
    std::vector<std::uint16_t> words;
    for (int i = 0; i < kLines * slots; ++i) {
      auto w = static_cast<std::uint16_t>((i * 0x1357 + mask * 0x0F0F) & 0x7FFF);
      if (i == slots - 1) w |= 0x8000;  // line 0: pretrigger by its last word
      if (i == slots + 1 && slots > 1) w |= 0x8000;  // line 1: by its second word
      words.push_back(w);
    }
    const auto s = Decode({Z7BurstV2(2, 0, 0, static_cast<std::uint8_t>(mask), 0, 0, 100, kLines, words)});
    EXPECT_EQ(s.size(), static_cast<std::size_t>(slots));
    const int pre = slots > 1 ? 2 : 1;
    for (std::uint32_t slot = 0, k = 0; slot < 8; ++slot) {
      if (!(mask >> slot & 1)) {
        EXPECT_EQ(s.count(slot), 0u) << slot;
        continue;
      }
      const auto it = s.find(slot);
      ASSERT_NE(it, s.end()) << slot;
      ASSERT_EQ(it->second.size(), static_cast<std::size_t>(kLines));
      for (int line = 0; line < kLines; ++line) {
        std::uint16_t w = words[static_cast<std::size_t>(line * slots) + k] & 0x7FFF;
        if (w & 0x4000) w |= 0x8000;
        // The pretrigger lines go before the header's time, 500 ticks apart.
        EXPECT_EQ(it->second[static_cast<std::size_t>(line)],
                  std::make_pair(kT + (line - pre) * std::int64_t{500}, static_cast<std::int16_t>(w)))
            << slot << " " << line;
      }
      ++k;
    }
  }
}

TEST_F(Zuv72Pages, AccelerationBurstsFileTheFourthSlotAsFSCAndDropFiveToEight) {
  // Every mask bit set: eight words per line are read; the axes take slots
  // 1 to 3, FSC slot 4, and slots 5 to 8 reach no channel. The record after
  // the burst is found, so all 16 words were consumed.
  for (unsigned kind : {1u, 8u}) {
    SCOPED_TRACE(kind);
    SetUp();
    auto s = Decode({Join({Z7BurstV2(kind, 0, 0, 0xFF, 0, 0, 100, 2,
                                     {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18}),
                           Z7Battery(0, 99)})});
    EXPECT_EQ(s[8], (V{{kT, 1}, {kT + 320, 11}}));
    EXPECT_EQ(s[9], (V{{kT, 2}, {kT + 320, 12}}));
    EXPECT_EQ(s[10], (V{{kT, 3}, {kT + 320, 13}}));
    EXPECT_EQ(s[17], (V{{kT, 4}, {kT + 320, 14}}));
    EXPECT_EQ(s[16], (V{{kT, 99}}));
    for (std::uint32_t ch : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 11u, 12u, 13u})
      EXPECT_EQ(s.count(ch), 0u) << ch;
  }
  // Acceleration rate codes keep their doubling; 8 and above give the base.
  EXPECT_EQ(BurstInterval(3, false, false), 320 * 8);
  EXPECT_EQ(BurstInterval(9, false, false), 320);
  EXPECT_EQ(BurstInterval(9, true, false), 500);
  EXPECT_EQ(BurstInterval(9, true), 500 << 9);  // the ZUV710's slow analog rate
}

TEST_F(Zuv72Pages, BurstsAcrossPagesAndGaps) {
  // Block 100 continues on page 2. Blocks far on (more than 10 samples
  // later) start a new run; from the second such jump on a gap value goes
  // just before the block, on every filed slot.
  auto s = Decode({Z7BurstV2(1, 0, 0, 0x09, 0, 0, 100, 2, {1, 41, 2, 42}),
                   Join({Z7BurstV2(1, 1, 0, 0x09, 0, 0, 100, 1, {3, 43}),
                         Z7BurstV2(1, 0, 0, 0x09, 0, 0, 200, 1, {4, 44}),
                         Z7BurstV2(1, 0, 0, 0x09, 0, 0, 300, 1, {5, 45})})});
  for (std::uint32_t ch : {8u, 17u}) {
    SCOPED_TRACE(ch);
    ASSERT_EQ(s[ch].size(), 6u);
    EXPECT_EQ(s[ch][0], (std::pair<std::int64_t, std::int16_t>{kT, ch == 8 ? 1 : 41}));
    EXPECT_EQ(s[ch][2], (std::pair<std::int64_t, std::int16_t>{kT + 640, ch == 8 ? 3 : 43}));
    EXPECT_EQ(s[ch][3].second, ch == 8 ? 4 : 44);
    EXPECT_EQ(s[ch][4].second, 0x7FF0);
    EXPECT_TRUE(zuv->IsGAPValue(ch, s[ch][4].second));
    EXPECT_EQ(s[ch][5].second, ch == 8 ? 5 : 45);
  }
}

TEST_F(Zuv72Pages, StandardMarkerBatteryLimitsAndMission) {
  Z7MissionBody m;
  m.title = "Drop test";
  m.levelOn = 10;
  zuv->Set(TZUV72::cINT_200G, true);
  auto s = Decode({Join({Z7Std(1, 1, (1u << 11) | (1u << 12), {0x0190, 10132}), Z7Marker(3), Z7Battery(0, 2730),
                         Z7Limit(12, 2, 5, 9000, 11000), Z7Mission(1, 43, m.Make())})});
  EXPECT_EQ(s[11], (V{{kT + 1000, 0x0190}}));
  EXPECT_EQ(s[12], (V{{kT + 1000, 10132}}));
  EXPECT_EQ(s[15], (V{{kT + 3999, 0}, {kT + 4000, 1}, {kT + 4001, 0}}));
  EXPECT_EQ(s[16], (V{{kT + 4000, 2730}}));
  EXPECT_EQ(s.count(17), 0u);
  EXPECT_EQ(zuv->LIMITS[12].enabled, 1);
  EXPECT_EQ(zuv->LIMITS[12].AL, 2);
  EXPECT_EQ(zuv->LIMITS[12].RL, 5);
  EXPECT_FLOAT_EQ(zuv->LIMITS[12].Limit1, 900.0f);
  EXPECT_FLOAT_EQ(zuv->LIMITS[12].Limit2, 1100.0f);
  const TMissionData& d = ReadBufferList().MissionData;
  ASSERT_TRUE(d.bValid);
  EXPECT_EQ(d.sZuvType, "ZUV72");
  EXPECT_EQ(d.sTitle, "Drop test");
  EXPECT_FLOAT_EQ(d.adxl_level_on, 7.8f);  // the 200 g sensor's scale
}

TEST_F(Zuv72Pages, CutBurstEndsThePage) {
  Bytes b(kPageSize - 8 - 30, 0x40);                                       // empty records
  Cat(b, Z7BurstV2(2, 0, 0, 0xFF, 0, 0, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}));  // needs 32 words' room
  EXPECT_TRUE(Decode({b}).empty());
}

}  // namespace
