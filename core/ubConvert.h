// Small stateless conversions shared by the protocol, the data files and the
// views: byte packing in the loggers' order (most significant byte first),
// the loggers' date and time encodings, the data-file time unit, date and
// number formatting, rate texts, version texts and model names.
#pragma once
#include <cstdint>
#include <string>

namespace zuv {

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// 2000-01-01 00:00:00, the epoch of every logger and data-file time.
constexpr TDateTime kEpoch2000 = 36526.0;

// ---- byte packing (MSB first) ---------------------------------------------

void WordToBytes(std::uint16_t value, std::uint8_t& hi, std::uint8_t& lo);
constexpr std::uint16_t BytesToWord(std::uint8_t hi, std::uint8_t lo) {
  return static_cast<std::uint16_t>((hi << 8) | lo);
}
constexpr std::uint16_t MakeWord(std::uint8_t hi, std::uint8_t lo) { return BytesToWord(hi, lo); }
void DWordToBytes(std::uint32_t value, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3, std::uint8_t& b4);
constexpr std::uint32_t BytesToDWord(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
  return (static_cast<std::uint32_t>(b1) << 24) | (static_cast<std::uint32_t>(b2) << 16) |
         (static_cast<std::uint32_t>(b3) << 8) | b4;
}
constexpr std::uint32_t WordsToDWord(std::uint16_t hiWord, std::uint16_t loWord) {
  return (static_cast<std::uint32_t>(hiWord) << 16) | loWord;
}
// The float whose bit pattern is b1 b2 b3 00.
float Bytes3ToSingle(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
float BytesToSingle(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4);
// 0.0 for FF FF FF FF (an unwritten value), else BytesToSingle.
float BytesToSingleChecked(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4);
void SingleToBytes(float value, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3, std::uint8_t& b4);
// Control characters and 255 become a blank.
constexpr char PrintableChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 32 || u == 255) ? ' ' : c;
}

// ---- calendar ---------------------------------------------------------------

// False (value untouched) when the parts make no valid date and time.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& value);
// Throws std::invalid_argument on an invalid date or time.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int msec = 0);
// Splits a value into its parts, rounded to the millisecond.
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec);

// ---- logger dates and times ---------------------------------------------------

// Encodes year0 + 2000, month0 + 1, day0 + 1, hour, minute, second; on an
// invalid combination value := 2000-01-01 and False.
bool DeviceDateToDateTime(TDateTime& value, std::uint8_t second, std::uint8_t minute, std::uint8_t hour,
                          std::uint8_t day0, std::uint8_t month0, std::uint8_t year0);
void DateTimeToDeviceDate(TDateTime value, std::uint8_t& second, std::uint8_t& minute, std::uint8_t& hour,
                          std::uint8_t& day0, std::uint8_t& month0, std::uint8_t& year0);
// Five bytes: minute; second bits 0..2 in bits 5..7 over the hour; second
// bits 3..5 in bits 5..7 over day - 1; month - 1; year - 2000.
void DateTimeToPackedTime(TDateTime value, std::uint8_t& minute, std::uint8_t& secLoHour,
                          std::uint8_t& secHiDay, std::uint8_t& month0, std::uint8_t& year0);
// Rounded whole seconds since the epoch; 0 for the epoch and earlier.
std::uint32_t DateTimeToSeconds2000(TDateTime value);
TDateTime Seconds2000ToDateTime(std::uint32_t seconds);

// False for 0xFFFFFFFF ("not set", value untouched). Otherwise the UTC time
// in local time; when that is not after the epoch, the epoch and False.
bool DeviceSecondsToLocal(TDateTime& localValue, std::uint32_t seconds);
// Seconds since the epoch of the UTC time of localValue; 0 when not after it.
void LocalToDeviceSeconds(TDateTime localValue, std::uint32_t& seconds);
// As LocalToDeviceSeconds, plus the UTC offset in half hours and whether
// daylight-saving time applies at localValue (0, 0, false when not after
// the epoch).
std::uint32_t LocalToDeviceTime(TDateTime localValue, std::int16_t& offsetHalfHours, bool& daylight);

// Conversions with the PC's time zone in force at that time.
TDateTime UTCToLocalDateTime(TDateTime value);
TDateTime LocalDateTimeToUTC(TDateTime value);
inline TDateTime UtcToLocal(TDateTime value) { return UTCToLocalDateTime(value); }
inline TDateTime LocalToUtc(TDateTime value) { return LocalDateTimeToUTC(value); }
TDateTime CurrentDateTime();
TDateTime CurrentUtcDateTime();

// ---- data-file times -----------------------------------------------------------

// Nanoseconds since the epoch, no time-zone conversion. A day count carries
// about a microsecond of precision, so the result is rounded to whole
// microseconds; whole milliseconds come out exact.
std::int64_t DateTimeToNanoseconds(TDateTime value);
TDateTime NanosecondsToDateTime(std::int64_t n);

// ---- formatting -------------------------------------------------------------------

// The program's date, time and number layout; the start-up fills it from
// the user's choice.
struct TFormatSettings {
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string LongDateFormat = "dddd, d mmmm yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char DecimalSeparator = '.';
};
extern TFormatSettings FormatSettings;

// Formats with the usual date-time pattern letters: d dd ddd dddd ddddd
// dddddd, m mm (minutes right after an hour) mmm mmmm, yy yyyy, h hh, n nn,
// s ss, z zzz, c, t, tt, am/pm, a/p; '/' and ':' are the separators of the
// settings; text in quotes is copied.
std::string FormatDateTime(const std::string& pattern, TDateTime value,
                           const TFormatSettings& settings = FormatSettings);
std::string GetDateTimePattern(int kind);

// A date or time pattern of the locale data (the CLDR letters Qt hands out:
// "dd.MM.yy", "h:mm:ss AP t") in this unit's letters ("dd.mm.yy",
// "h:nn:ss AM/PM"). The time zone is left out; other letters stay literal.
std::string PatternFromLocale(const std::string& pattern);
// Takes a locale's short date, long time and short time (CLDR patterns) as
// the program's layout; the separators in them are meant literally.
void ApplyLocaleDateTimeFormats(TFormatSettings& fs, const std::string& shortDate, const std::string& longTime,
                                const std::string& shortTime);
std::string FormatDateTimeKind(int kind, TDateTime value);

// "0", "0.0" ... "0.0000" by the low three bits of decimals.
std::string DecimalsToFormatMask(int decimals);
std::string FormatDecimals(int decimals, double value);

// Interval text of a rate code in 1/1024 s; 0 is "Off", an unknown code
// "?". (The ZUV610C's codes, in 1/512 s, are in its rate table,
// shell/setup/ubRateTable.h.)
std::string RateCodeToText1024(std::uint32_t code);

// ---- versions and models ----------------------------------------------------------

constexpr std::uint16_t MakeVersion(std::uint8_t major, std::uint8_t minor) {
  return static_cast<std::uint16_t>((major << 8) | minor);
}
// "2.05" for 0x0205.
std::string VersionToText(std::uint16_t version);
// "? [<code>]" for an unknown device class code.
std::string ClassIdToModelName(std::uint16_t code);

}  // namespace zuv
