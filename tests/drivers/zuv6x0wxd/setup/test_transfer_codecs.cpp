/*
 * Checks the conversion and lookup helpers of the setup transfer with fixed inputs: packed time
 * words, weekday masks, the test for a second time window, the rate table and the channels offered
 * for display. The helpers are called directly, without a port or a controller. Just the display
 * channel test needs a model, and it builds its own, so the tests depend neither on each other nor
 * on their order.
 */
#include <gtest/gtest.h>

#include "drivers/zuv6x0wxd/setup/uTransferCodecsZUV6x0WxD.h"

namespace zuv {
namespace {

TEST(TimeWordZUV6x0WxD, DecodesClampedAndEncodesClamped) {
  struct Case {
    std::uint16_t word;
    TTimeOfDay time;
    const char* text;
  } cases[] = {
      {0x0000, {0, 0}, "0:00"},   {0x0705, {7, 5}, "7:05"},    {0x173B, {23, 59}, "23:59"},
      {0x1A3C, {23, 59}, "23:59"}, {0x0C3C, {12, 59}, "12:59"}, {0x1800, {23, 0}, "23:00"},
  };
  // The high byte is the hour and the low byte the minute, and each is clamped by itself: 0x1A3C
  // holds 26 and 60 and reads as 23:59, while 0x0C3C keeps hour 12 and its minute drops from 60 to
  // 59.
  for (const Case& c : cases) {
    EXPECT_EQ(WordToTime(c.word), c.time) << c.word;
    EXPECT_EQ(TimeWordText(c.word), c.text) << c.word;
  }
  EXPECT_EQ(TimeToWord({23, 59}), 0x173B);
  EXPECT_EQ(TimeToWord({8, 0}), 0x0800);
  EXPECT_EQ(TimeToWord({30, 75}), 0x173B);
  EXPECT_EQ(TimeToWord({-1, -5}), 0x0000);
}

TEST(WeekdaySetZUV6x0WxD, NamesTheSetDaysFromSunday) {
  EXPECT_EQ(WeekdaySetText(0), "---");
  EXPECT_EQ(WeekdaySetText(0x80), "---");  // bit 7 is no day
  // Bit 0 is Sunday, so 0x3E sets bits 1 to 5 and 0x41 sets bits 0 and 6.
  EXPECT_EQ(WeekdaySetText(0x3E), "Monday, Tuesday, Wednesday, Thursday, Friday");
  EXPECT_EQ(WeekdaySetText(0x41), "Sunday, Saturday");
}

TEST(SecondWindowZUV6x0WxD, InUseOnlyWhenItFollowsTheFirst) {
  // The arguments are the end of window 1, then the start and the end of window 2.
  EXPECT_TRUE(SecondWindowInUse(0x0C00, 0x0D00, 0x1100));
  EXPECT_FALSE(SecondWindowInUse(0x0C00, 0x0C00, 0x1100));  // starts where 1 ends
  EXPECT_FALSE(SecondWindowInUse(0x1100, 0x0800, 0x1100));  // a copy of window 1
  EXPECT_FALSE(SecondWindowInUse(0x0C00, 0x0D00, 0x0D00));  // empty
}

TEST(RateTableZUV6x0WxD, NamesEveryFastRateByWhatItIs) {
  const TRateTable& t = RateTableZUV6x0WxD();
  EXPECT_EQ(t.UnitsPerSecond(), 1024u);
  // 1024 units per second divided by a period of 26 units gives 39.4, shown rounded with a tilde.
  EXPECT_EQ(t.Text(26), "~39Hz");
  for (std::uint32_t code : {26u, 32u, 51u, 64u, 102u, 205u, 614400u}) EXPECT_TRUE(t.Contains(code)) << code;
  EXPECT_EQ(t.Text(0), "Off");
  EXPECT_EQ(t.Seconds(600), 614400u);
}

TEST(DisplayChannelsZUV6x0WxD, CountOnlyEnabledChannelsOfTheLoggerItself) {
  auto m = CreateObject<TZUV6x0WxD>();
  const struct {
    bool enabled;
    std::uint8_t vamo;
  } channels[] = {{true, 0}, {false, 0}, {true, 2}, {true, 0}};
  for (const auto& c : channels) {
    auto ch = CreateObject<TChannelZUV6x0WxD>();
    ch->Enabled = c.enabled;
    ch->VamoChannelType = c.vamo;
    m->Channels().Add(std::move(ch));
  }
  EXPECT_EQ(DisplayChannels(*m), (std::vector<int>{0, 3}));
  // A position counts the usable channels, while the result is the index in the model's channel
  // list.
  EXPECT_EQ(DisplayChannelPosition(*m, 0), 0);
  EXPECT_EQ(DisplayChannelPosition(*m, 1), 3);  // not the disabled channel at 1
  EXPECT_EQ(DisplayChannelPosition(*m, 2), -1);
  EXPECT_EQ(DisplayChannelPosition(*m, kNoDisplayChannel), -1);
}

}  // namespace
}  // namespace zuv
