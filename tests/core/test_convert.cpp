/*
 * Checks the conversions between the program's dates, numbers and texts and the packed bytes,
 * second counts and nanoseconds that stand for them elsewhere. Many tests compare with fixed
 * values first and then convert back, so that an error made equally in both directions still
 * shows. Two pieces of process-wide state are involved: the TZ variable, which ScopedTz changes
 * for one block, and FormatSettings, which the pattern test saves and restores. The locale test
 * works on a settings object of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "core/ubConvert.h"

namespace zuv {
namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    // The old text is copied before setenv, which may invalidate the pointer from getenv.
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    // The C library takes over a changed TZ for certain only after tzset.
    tzset();
  }
  ~ScopedTz() {
    // A variable that was not set is removed again, because an empty TZ is not the same as none.
    // That is why had_ is kept beside the text.
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(Convert, BytePackingIsMostSignificantFirst) {
  std::uint8_t a, b, c, d;
  WordToBytes(0x1234, a, b);
  EXPECT_EQ(a, 0x12);
  EXPECT_EQ(b, 0x34);
  DWordToBytes(0x12345678, a, b, c, d);
  EXPECT_EQ(BytesToDWord(a, b, c, d), 0x12345678u);
  EXPECT_EQ(a, 0x12);
  EXPECT_EQ(d, 0x78);
  EXPECT_EQ(WordsToDWord(0xABCD, 0x0102), 0xABCD0102u);
  EXPECT_EQ(MakeWord(0xFF, 0x01), 0xFF01);
  EXPECT_FLOAT_EQ(BytesToSingle(0x3F, 0x80, 0x00, 0x00), 1.0f);
  // The three-byte form drops the lowest mantissa byte and reads it as zero: 0x40490F00 is about
  // 3.1415.
  EXPECT_FLOAT_EQ(Bytes3ToSingle(0x40, 0x49, 0x0F), BytesToSingle(0x40, 0x49, 0x0F, 0x00));
  SingleToBytes(-2.5f, a, b, c, d);
  EXPECT_EQ(BytesToSingle(a, b, c, d), -2.5f);
  // -2.5 is -1.25 times 2, stored as 0xC0200000, so the sign and the upper exponent bits land in
  // the first byte.
  EXPECT_EQ(a, 0xC0);
  // All ones is a NaN. The checked variant turns it into 0, the plain one passes it on; isnan is
  // needed because a NaN equals nothing, itself included.
  EXPECT_EQ(BytesToSingleChecked(0xFF, 0xFF, 0xFF, 0xFF), 0.0f);
  EXPECT_TRUE(std::isnan(BytesToSingle(0xFF, 0xFF, 0xFF, 0xFF)));
  EXPECT_EQ(PrintableChar('\x1F'), ' ');
  EXPECT_EQ(PrintableChar('\xFF'), ' ');
  EXPECT_EQ(PrintableChar('A'), 'A');
}

TEST(Convert, DeviceDatesAndPackedTime) {
  const TDateTime t = EncodeDateTime(2019, 3, 5, 14, 7, 45);
  std::uint8_t mi, sh, sd, mo, yr;
  DateTimeToPackedTime(t, mi, sh, sd, mo, yr);
  EXPECT_EQ(mi, 0x07);
  // The low five bits of 0xAE are hour 14, those of 0xA4 below are 4, the day counted from 0.
  // Second 45 is binary 101 101, and each byte carries one half in its top three bits.
  EXPECT_EQ(sh, 0xAE);
  EXPECT_EQ(sd, 0xA4);
  // Month counts from 0, so March is 2; the year is counted from 2000.
  EXPECT_EQ(mo, 0x02);
  EXPECT_EQ(yr, 0x13);

  std::uint8_t s, m, h, d0, m0, y0;
  DateTimeToDeviceDate(t, s, m, h, d0, m0, y0);
  TDateTime back = 0;
  EXPECT_TRUE(DeviceDateToDateTime(back, s, m, h, d0, m0, y0));
  // Compared in whole seconds, so rounding in the day fraction does not matter.
  EXPECT_EQ(DateTimeToSeconds2000(back), DateTimeToSeconds2000(t));
  EXPECT_EQ(d0, 4);

  TDateTime v = 12345.0;
  EXPECT_FALSE(DeviceDateToDateTime(v, 0, 0, 0, 30, 1, 0));  // 31 February
  // A refused date does not keep the old 12345 but is set to the start of 2000.
  EXPECT_EQ(v, kEpoch2000);
  EXPECT_FALSE(DeviceDateToDateTime(v, 60, 0, 0, 0, 0, 0));

  EXPECT_EQ(DateTimeToSeconds2000(kEpoch2000), 0u);
  // Times before 2000 give 0 instead of wrapping to a huge unsigned number.
  EXPECT_EQ(DateTimeToSeconds2000(kEpoch2000 - 1), 0u);
  // One day and one second: the second must survive being stored as a fraction of a day.
  EXPECT_EQ(DateTimeToSeconds2000(Seconds2000ToDateTime(86401)), 86401u);
}

TEST(Convert, DataFileNanoseconds) {
  const TDateTime oneSecond = EncodeDateTime(2000, 1, 1, 0, 0, 1);
  EXPECT_EQ(DateTimeToNanoseconds(oneSecond), 1'000'000'000);
  EXPECT_EQ(NanosecondsToDateTime(1'000'000'000), oneSecond);
  // The count starts at 2000-01-01 and is signed, so the second before it is negative.
  EXPECT_EQ(DateTimeToNanoseconds(EncodeDateTime(1999, 12, 31, 23, 59, 59)), -1'000'000'000);
  // A present-day time with milliseconds survives the round trip exactly.
  const TDateTime t = EncodeDateTime(2026, 12, 21, 16, 30, 12, 345);
  EXPECT_EQ(DateTimeToNanoseconds(NanosecondsToDateTime(DateTimeToNanoseconds(t))), DateTimeToNanoseconds(t));
  // The result falls on whole milliseconds, so rounding noise of the day fraction does not reach
  // the nanoseconds.
  EXPECT_EQ(DateTimeToNanoseconds(t) % 1'000'000, 0);
}

TEST(Convert, LocalTimesFollowTheZone) {
  {
    ScopedTz tz("EST5EDT,M3.2.0,M11.1.0");
    TDateTime v = 42.0;
    // All ones is refused and leaves the value alone, whereas 0 below is refused but sets the
    // start of 2000.
    EXPECT_FALSE(DeviceSecondsToLocal(v, 0xFFFFFFFFu));
    EXPECT_EQ(v, 42.0);
    EXPECT_FALSE(DeviceSecondsToLocal(v, 0));  // west of UTC the epoch is before 2000 locally
    EXPECT_EQ(v, kEpoch2000);
    EXPECT_TRUE(DeviceSecondsToLocal(v, 86400));
    // 86400 seconds is 2 January 00:00 UTC, five hours earlier in this zone.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", v), "2000-01-01 19:00");
  }
  {
    ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
    const TDateTime summer = EncodeDateTime(2019, 7, 1, 12, 0, 0);
    std::int16_t half = 0;
    bool dst = false;
    const std::uint32_t s = LocalToDeviceTime(summer, half, dst);
    EXPECT_EQ(s, DateTimeToSeconds2000(EncodeDateTime(2019, 7, 1, 10, 0, 0)));
    // The offset is counted in half hours: two hours in summer give 4, one hour in winter gives 2.
    EXPECT_EQ(half, 4);
    EXPECT_TRUE(dst);
    LocalToDeviceTime(EncodeDateTime(2019, 1, 1, 12, 0, 0), half, dst);
    EXPECT_EQ(half, 2);
    EXPECT_FALSE(dst);
    // 00:30 local time is 23:30 UTC in 1999, before the device's first second, so both the time
    // and the offset become 0.
    EXPECT_EQ(LocalToDeviceTime(EncodeDateTime(2000, 1, 1, 0, 30, 0), half, dst), 0u);
    EXPECT_EQ(half, 0);
    EXPECT_EQ(FormatDateTime("hh:nn", UtcToLocal(EncodeDateTime(2019, 7, 1, 10, 0, 0))), "12:00");
    EXPECT_EQ(FormatDateTime("hh:nn", LocalToUtc(summer)), "10:00");
    // At the change instant itself (01:00 UTC) the new offset applies, even
    // where the day fraction falls a hair below the whole second.
    for (int day : {31, 27}) {
      // 31 March and 27 October 2019 are the zone's change days, so the day alone tells the month.
      const int month = day == 31 ? 3 : 10;
      const TDateTime change = EncodeDateTime(2019, month, day, 1, 0, 0);
      EXPECT_EQ(FormatDateTime("hh:nn:ss", UTCToLocalDateTime(change)), month == 3 ? "03:00:00" : "02:00:00");
      // Going through nanoseconds and back can give a slightly different day fraction for the same
      // instant.
      EXPECT_EQ(FormatDateTime("hh:nn:ss", UTCToLocalDateTime(NanosecondsToDateTime(DateTimeToNanoseconds(change)))),
                month == 3 ? "03:00:00" : "02:00:00");
    }
  }
}

TEST(Convert, PatternsAndNumbers) {
  // FormatSettings is global; the copy is put back at the end so that later tests see the old
  // patterns.
  const TFormatSettings saved = FormatSettings;
  FormatSettings.ShortDateFormat = "dd.mm.yyyy";
  FormatSettings.LongTimeFormat = "hh:nn:ss";
  FormatSettings.ShortTimeFormat = "hh:nn";
  FormatSettings.DateSeparator = '.';
  FormatSettings.DecimalSeparator = ',';
  const TDateTime t = EncodeDateTime(2019, 3, 5, 14, 7, 45, 123);
  const struct {
    int kind;
    const char* text;
  } cases[] = {
      {0, "05.03.2019 14:07:45"}, {1, "05.03.2019 14:07:45,123"}, {2, "14:07:45"}, {3, "14:07:45,123"},
      {4, "05.03.2019"},          {5, "14:07"},                   {6, "05.03.2019 14:07"}, {7, ""},
      {8, "03.05.2019 14:07:45"},
  };
  // Kinds 1 and 3 put the milliseconds after DecimalSeparator, kind 8 puts the month first despite
  // ShortDateFormat, and kind 7 gives no text.
  for (const auto& c : cases) EXPECT_EQ(FormatDateTimeKind(c.kind, t), c.text) << c.kind;
  // The slash stands for DateSeparator, here a dot, and am/pm switches h to the 12-hour clock, so
  // 14 becomes 2.
  EXPECT_EQ(FormatDateTime("d/m/yy h:n:s 'at' ddd mmm am/pm", t), "5.3.19 2:7:45 at Tue Mar pm");

  EXPECT_EQ(DecimalsToFormatMask(9), "0.0");
  EXPECT_EQ(DecimalsToFormatMask(5), "0");
  EXPECT_EQ(DecimalsToFormatMask(4), "0.0000");
  EXPECT_EQ(FormatDecimals(2, 3.14159), "3,14");
  // An exact half is rounded up, not to the even 2.
  EXPECT_EQ(FormatDecimals(0, 2.5), "3");
  // A value that rounds to zero loses its minus sign.
  EXPECT_EQ(FormatDecimals(1, -0.04), "0,0");
  FormatSettings = saved;
}

// The five UI languages' locales as Qt gives their patterns, and the date
// and time the program then shows with them (kind 0: short date, long time).
TEST(Convert, LocalePatternsBecomeTheProgramsLayout) {
  const TDateTime t = EncodeDateTime(2025, 2, 1, 14, 5, 9, 0);
  const struct {
    const char *date, *longTime, *shortTime;
    const char* shown;
    const char* shortTimeShown;
  } cases[] = {
      {"dd.MM.yy", "HH:mm:ss t", "HH:mm", "01.02.25 14:05:09", "14:05"},          // de
      {"M/d/yy", "h:mm:ss AP t", "h:mm AP", "2/1/25 2:05:09 PM", "2:05 PM"},      // en
      {"d/M/yy", "H:mm:ss (t)", "H:mm", "1/2/25 14:05:09", "14:05"},              // es
      {"dd/MM/yyyy", "HH:mm:ss t", "HH:mm", "01/02/2025 14:05:09", "14:05"},      // fr
      {"dd/MM/yy", "HH:mm:ss t", "HH:mm", "01/02/25 14:05:09", "14:05"},          // it
      {"d 'de' MMM 'o''clock' y", "t HH'h'mm", "ap h", "1 de Feb o'clock 2025 14h05", "pm 2"},
  };
  for (const auto& c : cases) {
    TFormatSettings fs;
    // Set to a character that none of the patterns uses, so the right separator can only come from
    // the locale's date pattern.
    fs.DateSeparator = '-';
    ApplyLocaleDateTimeFormats(fs, c.date, c.longTime, c.shortTime);
    // The zone mark t must vanish with its brackets and spacing: "H:mm:ss (t)" shows as
    // "14:05:09". Quoted text stays, and a doubled quote inside it becomes one apostrophe.
    EXPECT_EQ(FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, t, fs), c.shown) << c.date;
    EXPECT_EQ(FormatDateTime(fs.ShortTimeFormat, t, fs), c.shortTimeShown) << c.shortTime;
  }
}

TEST(Convert, RatesVersionsAndModels) {
  EXPECT_EQ(RateCodeToText1024(1000), "?");
  EXPECT_EQ(RateCodeToText1024(0), "Off");
  EXPECT_EQ(RateCodeToText1024(1024), "1s");
  // The code counts 1/1024 seconds: 44236800 / 1024 is 43200 seconds, or 12 hours. Codes without a
  // text, such as 1000, give a question mark.
  EXPECT_EQ(RateCodeToText1024(44236800), "12h");
  EXPECT_EQ(RateCodeToText1024(10), "?");

  EXPECT_EQ(MakeVersion(2, 5), 0x0205);
  EXPECT_EQ(VersionToText(0x0205), "2.05");
  // The high byte is the major number and the low byte is written as two decimal digits, so 0x0A
  // becomes 10.
  EXPECT_EQ(VersionToText(0x060A), "6.10");
  // An unknown class is shown by its number in decimal: 0x1234 is 4660.
  EXPECT_EQ(ClassIdToModelName(0x1234), "? [4660]");
  EXPECT_EQ(ClassIdToModelName(0x6601), "ZUV610");
  EXPECT_EQ(ClassIdToModelName(0x6631), "ZUV880");
  EXPECT_EQ(ClassIdToModelName(0xC801), "Brenn2");
}

}  // namespace
}  // namespace zuv
