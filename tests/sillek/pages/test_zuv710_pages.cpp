// ZUV710 pages from bytes to timed raw values, the mission record and the
// burst assembler's numeric rules.
#include <gtest/gtest.h>

#include <map>

#include "core/ubConvert.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/common/uTicks.h"
#include "sillek/model/uZUV710.h"
#include "sillek/pages/uFastData.h"
#include "sillek/pages/uPageZUV710.h"
#include "tests/sillek/card/CardFixture.h"
#include "tests/sillek/pages/PageSamples.h"

using namespace sillek;
using namespace cardfixture;

namespace {

constexpr std::int64_t kT = 1'000'000'000;  // page time, a whole number of 1/1024 s

using pagesamples::Collect;
using pagesamples::Samples;

class Zuv710Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    ZUVList().Clear();
    auto z = std::make_unique<TZUV710>();
    z->ID_CLASS = 0x6606;
    z->ID_VER = 0x0205;
    z->SN = 200013;
    zuv = static_cast<TZUV710*>(ZUVList().Add(std::move(z)));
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
  // Decodes pages of one recording (each payload from byte 8, page times
  // kT, kT + 1 s, ...) and returns what reached the read list.
  Samples Decode(bool v2, const std::vector<Bytes>& payloads) {
    std::unique_ptr<TPage> d = CreatePage(PageClassFromId(0x6606, v2 ? 0x0200 : 0x0110));
    d->BeginRead();
    std::vector<Bytes> pages;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
      Bytes p(kPageSize, 0xFF);
      const auto units = static_cast<std::uint64_t>((kT + static_cast<std::int64_t>(i) * kTicksPerSecond) / 1000);
      p[0] = 0;
      p[1] = static_cast<std::uint8_t>(units >> 32);
      for (int k = 0; k < 4; ++k) p[2 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(units >> (8 * k));
      p[6] = p[7] = 0;
      std::copy(payloads[i].begin(), payloads[i].begin() + std::min<std::size_t>(payloads[i].size(), kPageSize - 8),
                p.begin() + 8);
      pages.push_back(p);
    }
    for (auto& p : pages) {
      d->New(0, p.data(), kPageSize);
      d->ReadData();
    }
    d->FinishRead();
    lastPending = v2 ? 0 : static_cast<TPageZUV710_V1*>(d.get())->PendingLines();
    return Collect(ReadBufferList());
  }
  TZUV710* zuv = nullptr;
  std::size_t lastPending = 0;
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const auto& p : parts) Cat(b, p);
  return b;
}

TEST_F(Zuv710Pages, RecordStreamBothGenerations) {
  struct Case {
    const char* what;
    bool v2;
    Bytes page;
    Samples want;
  } cases[] = {
      {"empty records only", true, Join({Z7Tag(4, 0), Z7Tag(4, 0), Z7Tag(4, 0)}), {}},
      {"kind 0xB ends the page", true, Join({Z7Battery(0, 1), Z7Tag(0xB, 0), Z7Battery(1, 2)}), {{17, {{kT, 1}}}}},
      {"mask 0 consumes its 5 bytes", true, Join({Z7Std(3, 0, 0, {}), Z7Battery(1, 2)}), {{17, {{kT + 1000, 2}}}}},
      {"count 0 likewise", true, Join({Z7Std(0, 0, 0x7, {}), Z7Battery(1, 2)}), {{17, {{kT + 1000, 2}}}}},
      {"count 2, three bits: one row of three",
       true,
       Join({Z7Std(2, 1, 0x0182, {11, 22, 33, 0, 0, 0}), Z7Tag(0xB, 0)}),
       {{1, {{kT + 1000, 11}}}, {7, {{kT + 1000, 22}}}, {8, {{kT + 1000, 33}}}}},
      {"a row short of the count ends the page", true, [] {
         Bytes b(kPageSize - 8 - 16, 0x40);  // empty records up to 16 bytes before the end
         Cat(b, Z7Std(2, 0, 0x7, {1, 2, 3, 4, 5}));  // needs 12 bytes, 10 remain
         return b;
       }(), {}},
      {"dt 0x7000 in the newer pages", true, Join({Z7Std(1, 0x7000, 1 << 7, {5})}), {{7, {{kT + 28'672'000, 5}}}}},
      {"dt 0x7000 in the older pages", false, Join({Z7Std(1, 0x7000, 1 << 7, {5})}),
       {{7, {{kT + 1'536'000'000, 5}}}}},
      {"marker", true, Join({Z7Marker(3)}), {{16, {{kT + 2999, 0}, {kT + 3000, 1}, {kT + 3001, 0}}}}},
      {"time mark", true, Join({Z7TimeMark(kT + 5'000'000), Z7Battery(0, 9)}), {{17, {{kT + 5'000'000, 9}}}}},
      {"end time and mission end the older pages", false, Join({Z7Battery(0, 1), Z7EndTime(kT), Z7Battery(0, 2)}),
       {{17, {{kT, 1}}}}},
      {"a record running past the page ends it", true, [] {
         Bytes b(kPageSize - 8 - 4, 0x40);
         Cat(b, Z7Battery(0, 1));  // 6 bytes, 4 remain
         return b;
       }(), {}},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(Decode(c.v2, {c.page}), c.want) << c.what;
  }
}

TEST_F(Zuv710Pages, LimitsGoToTheModelAndAreClearedPerRead) {
  zuv->LIMITS[3].enabled = 1;
  Decode(true, {Join({Z7Limit(7, 2, 5, 400, -80)})});
  EXPECT_EQ(zuv->LIMITS[7].enabled, 1);
  EXPECT_EQ(zuv->LIMITS[7].AL, 2);
  EXPECT_EQ(zuv->LIMITS[7].RL, 5);
  EXPECT_FLOAT_EQ(zuv->LIMITS[7].Limit1, 25.0f);
  EXPECT_FLOAT_EQ(zuv->LIMITS[7].Limit2, -5.0f);
  EXPECT_EQ(zuv->LIMITS[3].enabled, 1);  // the newer decoder keeps the table
  Decode(false, {Join({Z7Limit(1, 1, 1, 10, 20)})});
  EXPECT_EQ(zuv->LIMITS[3].enabled, 0);  // the older one clears it first
  EXPECT_EQ(zuv->LIMITS[1].enabled, 1);
}

TEST_F(Zuv710Pages, BurstWordsOfBothGenerations) {
  // One line of three words on the axes. The newer pages' words are 15-bit
  // two's complement; the older ones' plain 15-bit numbers.
  const Bytes v2 = Z7BurstV2(1, 0, 0, 0x7, 0, 0, 100, 1, {0xC001, 0x4001, 0x0001});
  auto s = Decode(true, {v2});
  // A lone pretrigger line: dated one nominal interval before the header.
  EXPECT_EQ(s[2], (std::vector<std::pair<std::int64_t, std::int16_t>>{{kT - 320, -16383}}));
  EXPECT_EQ(s[3], (std::vector<std::pair<std::int64_t, std::int16_t>>{{kT - 320, -16383}}));
  EXPECT_EQ(s[4], (std::vector<std::pair<std::int64_t, std::int16_t>>{{kT - 320, 1}}));
  SetUp();
  s = Decode(false, {Z7BurstV1(1, 0x1, 2, 0, 0, 2, {0x0005, 0x4001})});
  EXPECT_EQ(s[2], (std::vector<std::pair<std::int64_t, std::int16_t>>{{kT, 5}, {kT + 1280, 0x4001}}));
  SetUp();
  // 0xC001 in the older pages: a pretrigger line of 16385.
  s = Decode(false, {Join({Z7BurstV1(1, 0x1, 1, 0, 0, 0, {0xC001}), Z7BurstV1(1, 0x1, 1, 0, 0xFFF0, 0, {7})})});
  ASSERT_EQ(s[2].size(), 2u);
  EXPECT_EQ(s[2][0].second, 16385);
}

// The newer bursts' words for every slot mask: each present slot's word
// in turn, bit 15 the pretrigger mark, bit 14 the sign of 15 bits; a line
// is pretrigger when any of its words says so.
TEST_F(Zuv710Pages, BurstWordsOfEveryMask) {
  const std::uint32_t channels[4] = {2, 3, 4, 13};
  for (std::uint8_t mask = 1; mask < 16; ++mask) {
    SetUp();
    const int slots = __builtin_popcount(mask);
    constexpr int kLines = 6;
    std::vector<std::uint16_t> words;
    for (int i = 0; i < kLines * slots; ++i) {
      auto w = static_cast<std::uint16_t>((i * 0x1357 + mask * 0x0F0F) & 0x7FFF);
      // Lines 0 and 1 pretrigger, by the last word of one and the first of the other.
      if (i == slots - 1 || i == slots) w |= 0x8000;
      words.push_back(w);
    }
    const auto s = Decode(true, {Z7BurstV2(1, 0, 0, mask, 0, 0, 100, kLines, words)});
    for (int slot = 0, k = 0; slot < 4; ++slot) {
      const auto it = s.find(channels[slot]);
      if (!(mask >> slot & 1)) {
        EXPECT_EQ(it, s.end()) << int{mask} << " " << slot;
        continue;
      }
      ASSERT_NE(it, s.end()) << int{mask} << " " << slot;
      ASSERT_EQ(it->second.size(), static_cast<std::size_t>(kLines)) << int{mask};
      for (int line = 0; line < kLines; ++line) {
        std::uint16_t w = words[static_cast<std::size_t>(line * slots + k)] & 0x7FFF;
        if (w & 0x4000) w |= 0x8000;
        // The pretrigger lines one and two nominal intervals before the header's time.
        EXPECT_EQ(it->second[static_cast<std::size_t>(line)],
                  std::make_pair(kT + (line - 2) * std::int64_t{320}, static_cast<std::int16_t>(w)))
            << int{mask} << " " << slot << " " << line;
      }
      ++k;
    }
  }
}

TEST_F(Zuv710Pages, OlderBurstsCarryTheirStateAcrossPages) {
  using V = std::vector<std::pair<std::int64_t, std::int16_t>>;
  const std::int64_t B = 320;
  // Page 1 ends a block at L = kT + B; page 2 resumes with control word 5:
  // a gap value at L + 5B - 1, the first line at L + 5B.
  auto s = Decode(false, {Z7BurstV1(1, 0x1, 2, 0, 0, 0, {1, 2}), Z7BurstV1(1, 0x1, 1, 0, 5, 0, {3})});
  const std::int64_t L = kT + B;
  EXPECT_EQ(s[2], (V{{kT, 1}, {L, 2}, {L + 5 * B - 1, 0x7FF0}, {L + 5 * B, 3}}));

  // Three pretrigger lines end page 1; page 2 goes on with control word 1:
  // start L - 2B is not later than L + 10, so L moves 10 ticks, a gap value
  // goes before it and all lines follow B apart.
  SetUp();
  s = Decode(false, {Join({Z7BurstV1(1, 0x1, 1, 0, 0, 0, {1}), Z7BurstV1(1, 0x1, 3, 0, 7, 0, {0x8000 | 2, 0x8000 | 3,
                                                                                                    0x8000 | 4})}),
                     Z7BurstV1(1, 0x1, 2, 0, 1, 0, {5, 6})});
  const std::int64_t L2 = kT + 10;
  EXPECT_EQ(s[2], (V{{kT, 1}, {L2 - 1, 0x7FF0}, {L2, 2}, {L2 + B, 3}, {L2 + 2 * B, 4}, {L2 + 3 * B, 5},
                     {L2 + 4 * B, 6}}));

  // Control words 0 and 0xFFF2 on drop the burst; 0xFFF1 continues at
  // L + B without a gap (and without moving T).
  SetUp();
  s = Decode(false, {Join({Z7BurstV1(1, 0x1, 1, 0, 0, 0, {1}), Z7BurstV1(1, 0x1, 2, 0, 0xFFF5, 0, {8, 9}),
                           Z7BurstV1(1, 0x1, 1, 0, 0, 0, {8}), Z7BurstV1(1, 0x1, 1, 100, 0xFFF1, 0, {2})})});
  EXPECT_EQ(s[2], (V{{kT, 1}, {kT + B, 2}}));
}

TEST_F(Zuv710Pages, LongPretriggerRunKeepsTheNewest41Lines) {
  std::vector<std::uint16_t> words;
  for (std::uint16_t i = 1; i <= 50; ++i) words.push_back(static_cast<std::uint16_t>(0x8000 | i));
  auto s = Decode(false, {Join({Z7BurstV1(1, 0x1, 50, 0, 0, 0, words), Z7BurstV1(1, 0x1, 1, 0, 0xFFF0, 0, {99})})});
  EXPECT_EQ(lastPending, 0u);
  ASSERT_EQ(s[2].size(), 42u);  // 41 pretrigger lines and the trigger's line
  EXPECT_EQ(s[2][0].second, 10);
  EXPECT_EQ(s[2][40].second, 50);
  EXPECT_EQ(s[2][41].second, 99);
  EXPECT_EQ(s[2][41].first - s[2][0].first, 41 * 320);
}

TEST_F(Zuv710Pages, NewerBurstsContinueOnTheNextPage) {
  using V = std::vector<std::pair<std::int64_t, std::int16_t>>;
  // Block 100 starts on page 1 and is continued on page 2 (control bit 0,
  // same number); a second continuation and one with another number are
  // dropped.
  auto s = Decode(true, {Z7BurstV2(1, 0, 0, 0x1, 0, 0, 100, 2, {1, 2}),
                         Join({Z7BurstV2(1, 1, 0, 0x1, 0, 0, 100, 1, {3}), Z7BurstV2(1, 1, 0, 0x1, 0, 0, 100, 1, {4}),
                               Z7BurstV2(1, 1, 0, 0x1, 0, 0, 7, 1, {5})})});
  EXPECT_EQ(s[2], (V{{kT, 1}, {kT + 320, 2}, {kT + 640, 3}}));
}

// More lines than the assembler's line ring holds (200000): the bursts
// go on across its end, every line's words in their slots. Later bursts
// without the fourth slot's word give that slot 0 (it was filed by the
// first burst), not what the ring held from the lap before.
TEST_F(Zuv710Pages, BurstLinesPastTheRingEnd) {
  constexpr int kLines = 50, kPages = 2060, kFullPages = 2050;
  const std::uint32_t channels[4] = {2, 3, 4, 13};
  std::vector<Bytes> pages;
  std::map<std::uint32_t, std::vector<std::int16_t>> expected;
  std::uint32_t line = 0;
  for (int p = 0; p < kPages; ++p) {
    const std::uint8_t mask = p < kFullPages ? 0xF : 0x7;
    Bytes page;
    for (int b = 0; b < 2; ++b) {
      std::vector<std::uint16_t> words;
      for (int i = 0; i < kLines; ++i, ++line) {
        for (int s = 0; s < 4; ++s) {
          const auto w = static_cast<std::uint16_t>((line * 5 + static_cast<std::uint32_t>(s) * 3001) & 0x3FFF);
          if (mask >> s & 1) words.push_back(w);
          expected[channels[s]].push_back(mask >> s & 1 ? static_cast<std::int16_t>(w) : std::int16_t{0});
        }
      }
      Cat(page, Z7BurstV2(1, 0, 0, mask, static_cast<std::int16_t>(b * 16), 16, line - kLines, kLines, words));
    }
    pages.push_back(page);
  }
  const auto s = Decode(true, pages);
  for (std::uint32_t ch : channels) {
    const auto it = s.find(ch);
    ASSERT_NE(it, s.end()) << ch;
    std::vector<std::int16_t> values;
    for (const auto& x : it->second) values.push_back(x.second);
    ASSERT_EQ(values.size(), expected[ch].size()) << ch;
    EXPECT_TRUE(values == expected[ch]) << ch;
  }
}

TEST_F(Zuv710Pages, MissionRecordAndTimes) {
  Z7MissionBody m;
  m.title = std::string(36, 'T');  // no end byte: all 36
  m.op = std::string("AB\0CD", 5);
  m.start = 86400;
  m.startMode = 2;
  m.rtcStart = 2 * 86400;
  m.stopMode = 1;
  m.rtcStop = 3 * 86400;
  m.levelOn = 10;
  m.rate = 9;
  m.pre = 5;
  m.stdMask = 0x0081;
  m.measRate = 60;
  zuv->Set(TZUV710::cINT_200G, true);
  const auto first = Decode(true, {Join({Z7Battery(0, 1), Z7Mission(3, 43, m.Make()),
                                         Z7EndTime(kT + 8 * kTicksPerSecond), Z7Battery(0, 2)})});
  const TMissionData& d = ReadBufferList().MissionData;
  ASSERT_TRUE(d.bValid);
  EXPECT_EQ(d.version, 3);
  EXPECT_EQ(d.sTitle, std::string(36, 'T'));
  EXPECT_EQ(d.sOperator, "AB");
  EXPECT_EQ(d.sZuvType, "ZUV710");
  EXPECT_EQ(d.sZuvVersion, "2.05");
  EXPECT_TRUE(d.bValidStartTime);
  EXPECT_DOUBLE_EQ(d.StartTime, zuv::kEpoch2000 + TicksToDays(kT));
  EXPECT_DOUBLE_EQ(d.rec_starttime, zuv::kEpoch2000 + 1);
  EXPECT_DOUBLE_EQ(d.rtc_starttime, zuv::kEpoch2000 + 2);
  EXPECT_EQ(d.rtc_stoptime, 0);  // stop mode 1: not timed
  EXPECT_FLOAT_EQ(d.adxl_level_on, 7.8f);
  EXPECT_EQ(d.rec_fast_rate, 1.0);
  EXPECT_EQ(d.buffer_pre_cnts, 5);
  EXPECT_EQ(d.rec_std_mask, 0x0081);
  EXPECT_EQ(d.tb_meas_rate, 60.0);
  EXPECT_DOUBLE_EQ(d.rec_endtime, zuv::kEpoch2000 + TicksToDays(kT + 8 * kTicksPerSecond));
  EXPECT_EQ(first.at(17).size(), 2u);  // records after the mission are read

  // Length byte 42: 84 bytes skipped whole, the record unchanged.
  SetUp();
  const auto s = Decode(true, {Join({Z7Mission(1, 42, m.Make()), Z7Battery(0, 5)})});
  EXPECT_FALSE(ReadBufferList().MissionData.bValid);
  EXPECT_EQ(s.at(17).size(), 1u);
}

TEST(Zuv710Mission, IdentityTextAndRateCodes) {
  TZUV710 z;
  z.ID_CLASS = 0x6607;
  z.ID_VER = 0x0109;
  z.SN = 200013;
  Bytes page(kPageSize, 0);
  Z7MissionBody m;
  m.rate = 0;
  const Bytes body = m.Make();
  std::copy(body.begin(), body.end(), page.begin() + 100);
  TPage p;
  p.New(0, page.data(), kPageSize);
  p.SetPosition(100);
  TMissionData d;
  ASSERT_TRUE(ReadMissionPage(1, 86, p, z, d));
  EXPECT_EQ(p.Position(), 186);
  EXPECT_EQ(d.sID, "200013");
  EXPECT_EQ(d.sZuvType, "ZUV700");
  EXPECT_EQ(d.sZuvVersion, "1.09");
  EXPECT_EQ(d.rec_fast_rate, static_cast<double>(0.0003125f));
  EXPECT_DOUBLE_EQ(d.rec_endtime, zuv::kEpoch2000);
  d.bValidStartTime = true;
  zuv::TryEncodeDateTime(2008, 4, 30, 14, 13, 32, 0, d.StartTime);
  p.SetPosition(100);
  ASSERT_TRUE(ReadMissionPage(1, 86, p, z, d));
  EXPECT_EQ(d.sID, "200013-20080430141332");
  // Wrong size, or a record running past the page: nothing read.
  TMissionData e;
  p.SetPosition(100);
  EXPECT_FALSE(ReadMissionPage(1, 84, p, z, e));
  p.SetPosition(kPageSize - 85);
  EXPECT_FALSE(ReadMissionPage(1, 86, p, z, e));
  EXPECT_FALSE(e.bValid);
  EXPECT_EQ(p.Position(), kPageSize - 85);
}

TEST(Zuv710Bursts, IntervalTable) {
  struct Case {
    std::uint8_t rate;
    bool analog;
    std::int64_t ticks;
  } cases[] = {{0, false, 320}, {1, false, 640}, {7, false, 40960}, {8, false, 320}, {10, false, 320},
               {11, false, 320}, {0x13, false, 2560}, {0, true, 500}, {8, true, 128000}, {10, true, 512000},
               {15, true, 500}};
  for (const auto& c : cases) EXPECT_EQ(BurstInterval(c.rate, c.analog), c.ticks) << int(c.rate) << c.analog;
}

// ---- the burst assembler on its own

class FastData : public ::testing::Test {
 public:
  void SetUp() override {
    zuv.ID_CLASS = 0x6606;
    out.SetUseFileStream(false);
    out.SetActiveZUV(&zuv);
  }
  void Begin(TFastDataMode mode, std::int64_t nominal = 320) {
    fd.Start(out);
    ASSERT_TRUE(fd.SetMode(mode));
    EXPECT_FALSE(fd.SetMode(TFastDataMode::mdfADC));
    TFastDataLine l;
    l.valid = {true, false, false, false};
    fd.SetChData(l);
    fd.SetInterval(nominal);
    fd.SetChID({2, 3, 4, 13});
  }
  // A block of `lines` lines (the first `pre` of them pretrigger lines),
  // values counting on from `value`.
  void Block(std::uint32_t no, std::int64_t time, int lines, int pre = 0, std::uint8_t ctrl = 0, std::int16_t dt2 = 0,
             std::int16_t value = 1) {
    TFastDataHeader h;
    h.no = no;
    h.time = time;
    h.ctrl = ctrl;
    h.dt2 = dt2;
    fd.NewBlock(h);
    for (int i = 0; i < lines; ++i) {
      TFastDataLine l;
      l.valid = {true, false, false, false};
      l.ch[0] = static_cast<std::int16_t>(value + i);
      l.pretrigger = i < pre;
      fd.AddData(l);
    }
  }
  std::vector<std::pair<std::int64_t, std::int16_t>> Channel2() {
    auto s = Collect(out);
    out.ClearAll();
    out.SetActiveZUV(&zuv);
    return s[2];
  }
  TZUV710 zuv;
  TBufferDataList out{true};
  TFastData fd;
};

TEST_F(FastData, NumericRules) {
  std::int64_t dt = -1;
  EXPECT_FALSE(TFastData::DtBetween(0, 5, 1000, 5, dt));
  EXPECT_TRUE(TFastData::DtBetween(0, 5, 32000, 105, dt));
  EXPECT_EQ(dt, 320);
  EXPECT_TRUE(TFastData::DtBetween(0, 5, 1000, 4, dt));  // the count wraps to 2^32 - 1
  EXPECT_EQ(dt, 0);
  EXPECT_FALSE(TFastData::DtBetween(1000, 5, 0, 6, dt));  // time running back

  const std::int64_t t = 10'000'000;
  struct Case {
    const char* what;
    std::function<void(FastData&)> blocks;
    std::int64_t firstStep;  // between the first two values written
    std::size_t count;
  } cases[] = {
      {"three blocks: 1000 ticks from numbers and times",
       [&](FastData& f) {
         f.Block(1000, t, 100);
         f.Block(1100, t + 100'000, 100);
         f.Block(1200, t + 200'000, 100);
       },
       1000, 300},
      {"two blocks: the first estimate is unusable, the nominal interval holds",
       [&](FastData& f) {
         f.Block(1000, t, 100);
         f.Block(1100, t + 100'000, 100);
       },
       320, 200},
      {"the median of four usable estimates is the one at index 2: 352 stays in its band",
       [&](FastData& f) {
         // Estimates 100, 300, 320 and 352; the newest usable one is the
         // reference of the first block: (7200 - 0) / 30.
         f.Block(0, t, 10);
         f.Block(10, t + 1000, 10);
         f.Block(20, t + 4000, 10);
         f.Block(30, t + 7200, 10);
         f.Block(40, t + 10720, 10);
       },
       240, 50},
      {"a single block: dt2 10, 32 lines", [&](FastData& f) { f.Block(0, t, 32, 0, 0, 10); }, 312, 32},
      {"band edge 352 passes", [&](FastData& f) { f.Block(0, t, 1000, 0, 0, 352); }, 352, 1000},
      {"353 does not", [&](FastData& f) { f.Block(0, t, 1000, 0, 0, 353); }, 320, 1000},
  };
  for (const auto& c : cases) {
    Begin(TFastDataMode::mdfACC);
    c.blocks(*this);
    fd.Finish();
    const auto v = Channel2();
    ASSERT_EQ(v.size(), c.count) << c.what;
    EXPECT_EQ(v[1].first - v[0].first, c.firstStep) << c.what;
    EXPECT_EQ(v[0].first, t) << c.what;
  }
}

TEST_F(FastData, GapsAndMissingSamples) {
  // Nominal 320, times matching the numbers. Block 3 lies 11 after the last
  // sample: the recording's first gap, swallowed. Block 4 lies 21 after:
  // a gap value one tick before its first sample. Block 5 misses three
  // samples: placed four intervals on, no gap value.
  const std::int64_t t = 1'000'000;
  Begin(TFastDataMode::mdfACC);
  Block(0, t, 10);
  Block(10, t + 10 * 320, 10);
  Block(30, t + 30 * 320, 10);
  Block(60, t + 60 * 320, 10);
  Block(73, t + 73 * 320, 1, 0, 0, 0, 500);
  fd.Finish();
  const auto v = Channel2();
  std::vector<std::pair<std::int64_t, std::int16_t>> gaps;
  for (const auto& s : v)
    if (s.second == 0x7FF0) gaps.push_back(s);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].first, t + 60 * 320 - 1);
  EXPECT_EQ(v.back(), (std::pair<std::int64_t, std::int16_t>{t + 73 * 320, 500}));
  EXPECT_EQ(v.size(), 42u);
}

TEST_F(FastData, ShockEventsDoNotOverlap) {
  const std::int64_t t = 1'000'000;
  Begin(TFastDataMode::mdfSHOCK);
  Block(0, t, 10);
  Block(10, t + 10 * 320, 10, 0, 0, 0, 100);
  // A new event whose header time lies in the middle of the last block.
  Block(1000, t + 15 * 320, 4, 0, 2, 0, 200);
  // Before Finish, the first event is written, its lines from the new
  // event's time on dropped.
  auto s = Collect(out);
  ASSERT_EQ(s[2].size(), 15u);
  EXPECT_EQ(s[2].back(), (std::pair<std::int64_t, std::int16_t>{t + 14 * 320, 104}));
  out.ClearAll();
  out.SetActiveZUV(&zuv);
  fd.Finish();
  const auto v = Channel2();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], (std::pair<std::int64_t, std::int16_t>{t + 15 * 320, 200}));
}

TEST_F(FastData, LongShockEventKeepsItsLines) {
  // An event of more than 100 blocks after the first one is written in
  // batches; none of its lines is dropped.
  const std::int64_t t = 1'000'000;
  Begin(TFastDataMode::mdfSHOCK);
  Block(0, t, 5);
  Block(1000, t + 100 * 320, 1, 0, 2);
  for (std::uint32_t k = 1; k <= 150; ++k) Block(1000 + k, t + (100 + k) * 320, 1);
  fd.Finish();
  const auto v = Channel2();
  std::size_t values = 0;
  for (const auto& s : v) values += s.second != 0x7FF0;
  EXPECT_EQ(values, 5u + 151u);
}

TEST_F(FastData, TenMinutesApartAndAnalogBlocks) {
  const std::int64_t t = 1'000'000;
  Begin(TFastDataMode::mdfACC);
  Block(0, t, 3);
  Block(3, t + 700 * kTicksPerSecond, 3);
  EXPECT_EQ(Collect(out)[2].size(), 3u);  // written when the second arrived
  out.ClearAll();
  out.SetActiveZUV(&zuv);
  fd.Finish();
  EXPECT_EQ(Channel2().front().first, t + 700 * kTicksPerSecond);

  // Analog blocks keep the nominal interval from their own header time;
  // pretrigger lines before it.
  Begin(TFastDataMode::mdfADC, 500);
  Block(0, t, 3, 1);
  Block(2, t + 5000, 2);
  fd.Finish();
  const auto v = Channel2();
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0].first, t - 500);
  EXPECT_EQ(v[2].first, t + 500);
  EXPECT_EQ(v[3].first, t + 5000);
  EXPECT_EQ(v[4].first, t + 5500);

  Begin(TFastDataMode::mdfACC);
  fd.Finish();  // no burst: nothing
  EXPECT_TRUE(Channel2().empty());
}

// The decoder's way into the assembler: a burst's lines written into the
// line ring in the pieces it has room for, and each filed slot of a block
// written to its buffer in one run. Each case runs twice: with a channel
// for every filed slot (lines in pieces, slots in runs), and with the last
// filed slot on the first one's channel, lines one at a time, which the
// assembler writes line by line. The other channels must get the same
// samples in the same order; the shared channel the first and last slots'
// samples taking turns; and the list its buffers in slot order.
TEST_F(FastData, SlotRunsGiveEveryBufferTheSamplesOfTheLineByLineWriting) {
  using Series = std::vector<std::pair<std::int64_t, std::int16_t>>;
  struct Blk {
    std::uint32_t no;
    std::int64_t time;
    int lines, pre = 0;
    std::uint8_t ctrl = 0;
  };
  const std::int64_t t = 1'000'000;
  // Regular blocks: n blocks of `lines` lines, numbers and times running on.
  const auto regular = [&](int n, int lines) {
    std::vector<Blk> b;
    for (int k = 0; k < n; ++k) b.push_back({static_cast<std::uint32_t>(k * lines), t + k * lines * 320, lines});
    return b;
  };
  struct Case {
    const char* what;
    TFastDataMode mode;
    std::int64_t nominal;
    std::array<bool, 4> filed;
    std::vector<Blk> blocks;
    std::size_t values, gaps;  // on each filed slot
  } cases[] = {
      // 15400 blocks of 13 lines: the ring of 200000 lines wraps inside one.
      {"the line ring wraps inside a block", TFastDataMode::mdfACC, 320, {true, true, true, true},
       regular(15400, 13), 200200, 0},
      // The first block's pretrigger lines make the recording's first gap,
      // which is swallowed; block 30 and block 60 (pretrigger lines too)
      // lie after gaps; block 73 after missing samples.
      {"pretrigger lines, gap values, missing samples", TFastDataMode::mdfACC, 320, {true, true, true, true},
       {{3, t + 3 * 320, 10, 3}, {10, t + 10 * 320, 10}, {30, t + 30 * 320, 10}, {60, t + 60 * 320, 10, 2},
        {73, t + 73 * 320, 1}},
       41, 2},
      {"a dropped slot", TFastDataMode::mdfACC, 320, {true, false, true, true},
       {{0, t, 10}, {10, t + 10 * 320, 10}, {30, t + 30 * 320, 10}, {60, t + 60 * 320, 10}}, 40, 1},
      // The next event's header time falls on the first event's 15th
      // line: the rest of that block and the whole next one are cut.
      {"a shock event cut inside a block", TFastDataMode::mdfSHOCK, 320, {true, true, false, true},
       {{0, t, 10}, {10, t + 10 * 320, 10}, {20, t + 20 * 320, 10}, {1000, t + 14 * 320, 4, 2, 2},
        {2000, t + 100 * 320, 3, 0, 2}},
       14 + 4 + 3, 1},
      {"analog blocks", TFastDataMode::mdfADC, 500, {true, true, true, true},
       {{1, t, 3, 1}, {3, t + 5000, 2}, {20, t + 20000, 3}, {40, t + 40000, 3}}, 11, 1},
      {"a block longer than it counts", TFastDataMode::mdfACC, 320, {false, true, true, false},
       {{0, t, 70000}}, 65535, 0},
      {"more lines waiting than the ring holds", TFastDataMode::mdfACC, 320, {true, true, true, true},
       {{0, t, 60000}, {60000, t + 60000 * 320, 60000}, {120000, t + 120000 * 320, 60000},
        {180000, t + 180000 * 320, 60000}},
       200000, 0},
  };
  const std::array<std::uint32_t, 4> channels{2, 3, 4, 13};
  const auto value = [](std::uint32_t line, int slot) {
    return static_cast<std::int16_t>(((line * 7 + static_cast<std::uint32_t>(slot) * 4099) & 0x7FFF) - 0x4000);
  };
  // Returns the samples by channel and the list's channels in its order.
  const auto run = [&](const Case& c, const std::array<std::uint32_t, 4>& ids, bool inPieces) {
    fd.Start(out);
    fd.SetMode(c.mode);
    TFastDataLine filed;
    filed.valid = c.filed;
    fd.SetChData(filed);
    fd.SetInterval(c.nominal);
    fd.SetChID(ids);
    std::uint32_t line = 0;
    for (const Blk& b : c.blocks) {
      TFastDataHeader h;
      h.no = b.no;
      h.time = b.time;
      h.ctrl = b.ctrl;
      fd.NewBlock(h);
      const auto lineAt = [&](int i) {
        TFastDataLine l;
        for (int s = 0; s < 4; ++s) l.ch[static_cast<std::size_t>(s)] = value(line + static_cast<std::uint32_t>(i), s);
        l.pretrigger = i < b.pre;
        return l;
      };
      if (inPieces) {
        // As the decoder does: bursts of up to 255 lines, each burst's
        // lines in as many pieces as the ring has room for.
        for (int from = 0; from < b.lines; from += 255) {
          const int end = std::min(b.lines, from + 255);
          for (int i = from; i < end;) {
            std::uint32_t room;
            std::array<std::int16_t, 4>* to = fd.LineRoom(static_cast<std::uint32_t>(end - i), room);
            if (room == 0) break;
            std::uint32_t pre = 0;
            for (std::uint32_t k = 0; k < room; ++k) {
              const TFastDataLine l = lineAt(i + static_cast<int>(k));
              to[k] = l.ch;
              pre += l.pretrigger;
            }
            fd.TakeLines(room, pre);
            i += static_cast<int>(room);
          }
        }
      } else {
        for (int i = 0; i < b.lines; ++i) fd.AddData(lineAt(i));
      }
      line += static_cast<std::uint32_t>(b.lines);
    }
    fd.Finish();
    std::vector<std::uint32_t> order;
    for (int i = 0; i < out.Count(); ++i) order.push_back(out.GetItem(i)->Channel());
    auto samples = Collect(out);
    out.ClearAll();
    out.SetActiveZUV(&zuv);
    return std::make_pair(samples, order);
  };
  for (const auto& c : cases) {
    std::vector<int> slots;
    for (int s = 0; s < 4; ++s)
      if (c.filed[static_cast<std::size_t>(s)]) slots.push_back(s);
    const int first = slots.front(), last = slots.back();
    std::array<std::uint32_t, 4> shared = channels;
    shared[static_cast<std::size_t>(last)] = channels[static_cast<std::size_t>(first)];
    auto [runs, runOrder] = run(c, channels, true);
    auto [lines, lineOrder] = run(c, shared, false);

    std::vector<std::uint32_t> expected;
    for (int s : slots) expected.push_back(channels[static_cast<std::size_t>(s)]);
    EXPECT_EQ(runOrder, expected) << c.what;
    expected.pop_back();
    EXPECT_EQ(lineOrder, expected) << c.what;
    for (int s : slots) {
      const Series& v = runs[channels[static_cast<std::size_t>(s)]];
      std::size_t gaps = 0;
      for (const auto& x : v) gaps += x.second == 0x7FF0;
      EXPECT_EQ(v.size() - gaps, c.values) << c.what << " slot " << s;
      EXPECT_EQ(gaps, c.gaps) << c.what << " slot " << s;
      if (s != first && s != last) {
        EXPECT_TRUE(v == lines[channels[static_cast<std::size_t>(s)]]) << c.what << " slot " << s;
      }
    }
    const Series& a = runs[channels[static_cast<std::size_t>(first)]];
    const Series& b = runs[channels[static_cast<std::size_t>(last)]];
    Series turns;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      turns.push_back(a[i]);
      turns.push_back(b[i]);
    }
    EXPECT_TRUE(a.size() == b.size() && turns == lines[channels[static_cast<std::size_t>(first)]]) << c.what;
  }
}

}  // namespace
