/*
 * Converts dates, numbers and codes between their packed, numeric and displayed forms. Calendar
 * work rests on DaysFromCivil and its inverse CivilFromDays: TryEncodeDateTime builds a day count
 * from parts and DecodeDateTime takes it apart, and the device, packed and text forms are made
 * from those parts. Device seconds pass through UTC, with the offset looked up for the very moment
 * being converted. For text, GetDateTimePattern picks a pattern and FormatInto walks it letter by
 * letter. The global FormatSettings is the one changeable state here, so a locale's patterns must
 * be applied to it before the texts that should show them are made.
 */
#include "core/ubConvert.h"

#include "core/ucLanguage.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace zuv {

// Read by GetDateTimePattern and FormatDecimals, and the default settings of FormatDateTime. Texts
// are built from it at each call, so a change shows in the next text, not in strings already made.
TFormatSettings FormatSettings;

// ---- byte packing ---------------------------------------------------------------

void WordToBytes(std::uint16_t value, std::uint8_t& hi, std::uint8_t& lo) {
  hi = static_cast<std::uint8_t>(value >> 8);
  lo = static_cast<std::uint8_t>(value);
}

// Each cast keeps just the low eight bits of the shifted value, so no mask is needed: 0x12345678
// gives 12, 34, 56, 78. BytesToDWord reverses it.
void DWordToBytes(std::uint32_t value, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3, std::uint8_t& b4) {
  b1 = static_cast<std::uint8_t>(value >> 24);
  b2 = static_cast<std::uint8_t>(value >> 16);
  b3 = static_cast<std::uint8_t>(value >> 8);
  b4 = static_cast<std::uint8_t>(value);
}

float Bytes3ToSingle(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) { return BytesToSingle(b1, b2, b3, 0); }

float BytesToSingle(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
  // Reinterprets the bits without converting the number, so 3F 80 00 00 becomes 1.0. A numeric
  // cast would give 1065353216.0 instead.
  return std::bit_cast<float>(BytesToDWord(b1, b2, b3, b4));
}

float BytesToSingleChecked(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
  // Read as a float, this pattern is a NaN, which would spread through later arithmetic. Just this
  // one pattern is replaced; other NaN patterns pass through.
  if (b1 == 0xFF && b2 == 0xFF && b3 == 0xFF && b4 == 0xFF) return 0.0f;
  return BytesToSingle(b1, b2, b3, b4);
}

void SingleToBytes(float value, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3, std::uint8_t& b4) {
  DWordToBytes(std::bit_cast<std::uint32_t>(value), b1, b2, b3, b4);
}

// ---- calendar -----------------------------------------------------------------------

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a day count

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before. The leap
  // day then falls at the end of the year and shifts no later month.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are lowered by 399 first to get a floor.
  // This keeps yoe within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0. The 153/5 term follows the 31 and 30 day month lengths: 1
  // March gives 0, 1 April (153 + 2) / 5 = 31, 1 January 1532 / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to 1970-01-01.
  // For 1970-01-01 era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: it finds the 400-year era, the year in it, then the March-based month
// and day. Day 0 gives doe 135080, yoe 369, doy 306 and mp 10, hence 1970-01-01.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before dividing by 365; without these corrections the last days of
  // an era would land in a year too high.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the year before, so one is added back for them.
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1..12, since it indexes the table directly; TryEncodeDateTime tests the month before
// it calls this.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Seconds since 1970 (whole, floored) and the parts of a local time. The
// day fraction is taken to the millisecond first, as the date-time texts
// are: a whole second a hair below in binary still counts as that second
// (otherwise the instant of a DST change gets the old offset).
std::time_t ToTimeT(TDateTime value) {
  const auto ms = static_cast<std::int64_t>(std::llround((value - kUnixEpochDays) * 86400000.0));
  // Rounds down before 1970 too: -1 ms gives -1 s and -1001 ms gives -2 s, where plain division
  // would give 0 and -1.
  return static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

// mktime of the local date and time `value`; fills tm (offset, dst flag).
std::time_t LocalMkTime(TDateTime value, std::tm& tm) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  tm = {};
  // std::tm counts years from 1900 and months from 0. Milliseconds have no field there and are
  // dropped.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A negative flag leaves it to mktime to decide whether daylight-saving time applies; a fixed 0
  // or 1 would shift times in the other half of the year.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& value) {
  // The order matters: the month is known to be valid before DaysInMonth uses it as an index. 29
  // February passes in 2000 and 2024 but fails in 1900 and 2023.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  const double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                                        static_cast<unsigned>(day))) +
                      kUnixEpochDays;
  const double frac = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) /
                      static_cast<double>(kMsPerDay);
  // The time of day is added for dates before the day-count epoch as well, so 1899-12-29 18:00 is
  // -1 + 0.75 = -0.25. DecodeDateTime splits negative values the same way.
  value = days + frac;
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  TDateTime v = 0;
  if (!TryEncodeDateTime(year, month, day, hour, minute, second, msec, v))
    throw std::invalid_argument("invalid date or time");
  return v;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) {
  // The whole value is rounded once, before the split, so a carry reaches all parts: 23:59:59.9996
  // becomes 00:00:00.000 of the next day, never a second of 60.
  const auto total = static_cast<std::int64_t>(std::llround((value - kUnixEpochDays) * static_cast<double>(kMsPerDay)));
  std::int64_t days = total / kMsPerDay;
  std::int64_t ms = total % kMsPerDay;
  // Before 1970 the remainder is negative, and a day is borrowed to keep the time of day in
  // 0..86399999. A total of -1 becomes day -1 at 23:59:59.999.
  if (ms < 0) {
    ms += kMsPerDay;
    --days;
  }
  CivilFromDays(days, year, month, day);
  hour = static_cast<int>(ms / 3'600'000);
  minute = static_cast<int>(ms / 60'000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

// ---- logger dates and times -----------------------------------------------------------

bool DeviceDateToDateTime(TDateTime& value, std::uint8_t second, std::uint8_t minute, std::uint8_t hour,
                          std::uint8_t day0, std::uint8_t month0, std::uint8_t year0) {
  // Each byte is range-checked in the encoder after the offsets are added, so a month0 of 255 is
  // refused as month 256. Bytes for year 24, month 1, day 28 give 2024-02-29; with year 23 they
  // are invalid.
  if (TryEncodeDateTime(year0 + 2000, month0 + 1, day0 + 1, hour, minute, second, 0, value)) return true;
  value = kEpoch2000;
  return false;
}

// Reads the parts after rounding to the millisecond, then drops the milliseconds. The year byte
// can hold 2000 to 2255; years outside that range wrap.
void DateTimeToDeviceDate(TDateTime value, std::uint8_t& second, std::uint8_t& minute, std::uint8_t& hour,
                          std::uint8_t& day0, std::uint8_t& month0, std::uint8_t& year0) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  second = static_cast<std::uint8_t>(s);
  minute = static_cast<std::uint8_t>(mi);
  hour = static_cast<std::uint8_t>(h);
  day0 = static_cast<std::uint8_t>(d - 1);
  month0 = static_cast<std::uint8_t>(mo - 1);
  year0 = static_cast<std::uint8_t>(y - 2000);
}

void DateTimeToPackedTime(TDateTime value, std::uint8_t& minute, std::uint8_t& secLoHour,
                          std::uint8_t& secHiDay, std::uint8_t& month0, std::uint8_t& year0) {
  std::uint8_t second, hour, day0;
  // Fills minute, month0 and year0 in their final form; just the second, hour and day still need
  // packing.
  DateTimeToDeviceDate(value, second, minute, hour, day0, month0, year0);
  // The hour (0..23) and day0 (0..30) fit in five bits, leaving three in each byte for half of the
  // second. Second 45 (101 101 in binary) at hour 13 on the 10th gives 0xAD and 0xA9.
  secLoHour = static_cast<std::uint8_t>(((second & 0x07) << 5) | (hour & 0x1F));
  secHiDay = static_cast<std::uint8_t>((((second >> 3) & 0x07) << 5) | (day0 & 0x1F));
}

std::uint32_t DateTimeToSeconds2000(TDateTime value) {
  const double s = std::round((value - kEpoch2000) * 86400.0);
  // Written as a negated test so that NaN also gives 0 and never reaches the integer cast.
  if (!(s > 0)) return 0;
  if (s >= 4294967295.0) return 0xFFFFFFFEu;  // 0xFFFFFFFF means "not set"
  return static_cast<std::uint32_t>(s);
}

// Treats its argument as a plain count, 0xFFFFFFFF included; DeviceSecondsToLocal filters that
// marker out before calling.
TDateTime Seconds2000ToDateTime(std::uint32_t seconds) { return kEpoch2000 + seconds / 86400.0; }

TDateTime UTCToLocalDateTime(TDateTime value) {
  const std::time_t t = ToTimeT(value);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return value;
  // tm_gmtoff is seconds east of UTC at that instant, daylight-saving time included. Adding it to
  // the original value, rather than rebuilding the time from tm, keeps the fraction of a second.
  return value + static_cast<double>(tm.tm_gmtoff) / 86400.0;
}

TDateTime LocalDateTimeToUTC(TDateTime value) {
  std::tm tm{};
  // When the time cannot be converted, the value comes back unchanged, as in UTCToLocalDateTime.
  if (LocalMkTime(value, tm) == static_cast<std::time_t>(-1)) return value;
  return value - static_cast<double>(tm.tm_gmtoff) / 86400.0;
}

bool DeviceSecondsToLocal(TDateTime& localValue, std::uint32_t seconds) {
  if (seconds == 0xFFFFFFFFu) return false;
  const TDateTime local = UTCToLocalDateTime(Seconds2000ToDateTime(seconds));
  // The comparison uses local time, not UTC. With a zone five hours behind UTC, 3600 seconds is
  // 1999-12-31 20:00 and is refused; one hour ahead of UTC, even 0 seconds gives 01:00 and is
  // accepted.
  if (!(local > kEpoch2000)) {
    localValue = kEpoch2000;
    return false;
  }
  localValue = local;
  return true;
}

void LocalToDeviceSeconds(TDateTime localValue, std::uint32_t& seconds) {
  seconds = DateTimeToSeconds2000(LocalDateTimeToUTC(localValue));
}

std::uint32_t LocalToDeviceTime(TDateTime localValue, std::int16_t& offsetHalfHours, bool& daylight) {
  offsetHalfHours = 0;
  daylight = false;
  std::uint32_t seconds = 0;
  LocalToDeviceSeconds(localValue, seconds);
  // Leaves before the zone lookup, so a time at or before the epoch reports no offset and no
  // daylight saving, whatever the zone.
  if (seconds == 0) return 0;
  std::tm tm{};
  if (LocalMkTime(localValue, tm) == static_cast<std::time_t>(-1)) return seconds;
  // The offset already includes the daylight-saving hour. 5:30 east is 19800 / 1800 = 11; offsets
  // on a quarter hour are rounded, so 5:45 (11.5) becomes 12.
  offsetHalfHours = static_cast<std::int16_t>(std::lround(static_cast<double>(tm.tm_gmtoff) / 1800.0));
  daylight = tm.tm_isdst > 0;
  return seconds;
}

TDateTime CurrentUtcDateTime() {
  std::timespec ts{};
  std::timespec_get(&ts, TIME_UTC);
  // Keeps the fraction of a second, unlike a conversion from time_t alone.
  return kUnixEpochDays + (static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9) / 86400.0;
}

TDateTime CurrentDateTime() { return UTCToLocalDateTime(CurrentUtcDateTime()); }

// ---- data-file times --------------------------------------------------------------------

std::int64_t DateTimeToNanoseconds(TDateTime value) {
  const double us = (value - kEpoch2000) * static_cast<double>(kMsPerDay) * 1000.0;
  // Rounding comes before the factor of 1000, so the result is a multiple of 1000 and noise below
  // a microsecond is lost. A signed 64-bit count spans about 292 years either side of 2000.
  return static_cast<std::int64_t>(std::llround(us)) * 1000;
}

TDateTime NanosecondsToDateTime(std::int64_t n) {
  // Whole milliseconds and the rest apart, so large counts keep their precision.
  const std::int64_t ms = n / 1'000'000;
  // Quotient and remainder carry the same sign, so negative counts add up correctly: -1500000
  // gives -1 ms and -500000 ns, together -1.5 ms.
  const std::int64_t rest = n % 1'000'000;
  return kEpoch2000 + (static_cast<double>(ms) + static_cast<double>(rest) / 1e6) / static_cast<double>(kMsPerDay);
}

// ---- formatting -----------------------------------------------------------------------------

namespace {

const char* const kShortDay[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDay[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kShortMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonth[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

// Only s is lowered, so what must be given in lower case. A text that ends early is no match.
bool StartsWithNoCase(const std::string& s, std::size_t pos, const char* what) {
  for (std::size_t i = 0; what[i] != 0; ++i) {
    if (pos + i >= s.size() || std::tolower(static_cast<unsigned char>(s[pos + i])) != what[i]) return false;
  }
  return true;
}

// Appends the value to out in one pass over the pattern. depth is 0 for the caller's pattern and 1
// for a settings pattern expanded inside it; at depth 1 the letters that expand settings patterns
// write nothing, so a settings pattern that refers to itself cannot recurse without end.
void FormatInto(std::string& out, const std::string& pattern, TDateTime value, const TFormatSettings& fs,
                int depth) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  // The half millisecond matches the rounding in DecodeDateTime. Without it, a value just under
  // midnight would show the next day's date with the previous day's name.
  const auto days = static_cast<std::int64_t>(std::floor(value - kUnixEpochDays + 0.5 / kMsPerDay));
  const int wday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  std::string lower(pattern);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Searched over the whole pattern beforehand, because the hour is usually written before the
  // marker that turns it into a 12-hour one.
  const bool hasAmPm = lower.find("am/pm") != std::string::npos || lower.find("a/p") != std::string::npos;
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int h12 = h % 12 == 0 ? 12 : h % 12;
  // Set by an hour and cleared by the other date and time fields. Separators, quoted text and
  // other characters leave it alone, so "hh:mm" and "hh.mm" both give minutes.
  bool afterHour = false;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t run = 1;
    // Runs ignore case, so "Mm" is one field of length 2.
    while (i + run < pattern.size() &&
           std::tolower(static_cast<unsigned char>(pattern[i + run])) == lc)
      ++run;
    switch (lc) {
      case '\'':
      case '"': {
        const std::size_t end = pattern.find(c, i + 1);
        // An unclosed quote takes the rest of the pattern as text.
        const std::size_t stop = end == std::string::npos ? pattern.size() : end;
        out.append(pattern, i + 1, stop - i - 1);
        i = stop == pattern.size() ? stop : stop + 1;
        continue;
      }
      // Moves on by one character rather than by the run, so "//" gives two separators.
      case '/': out += fs.DateSeparator; i += 1; continue;
      case ':': out += fs.TimeSeparator; i += 1; continue;
      case 'y':
        out += run <= 2 ? fmt::format("{:02}", y % 100) : fmt::format("{:04}", y);
        afterHour = false;
        break;
      case 'm':
        // Three or more letters mean a month name even after an hour. In "mm/dd hh:mm" the first
        // pair is the month and the second the minutes.
        if (afterHour && run <= 2) {
          out += run == 1 ? fmt::format("{}", mi) : fmt::format("{:02}", mi);
        } else if (run == 1) {
          out += fmt::format("{}", mo);
        } else if (run == 2) {
          out += fmt::format("{:02}", mo);
        } else if (run == 3) {
          out += kShortMonth[mo - 1];
        } else {
          out += kLongMonth[mo - 1];
        }
        afterHour = false;
        break;
      case 'd':
        if (run == 1) out += fmt::format("{}", d);
        else if (run == 2) out += fmt::format("{:02}", d);
        else if (run == 3) out += kShortDay[wday];
        else if (run == 4) out += kLongDay[wday];
        else if (depth == 0) FormatInto(out, run == 5 ? fs.ShortDateFormat : fs.LongDateFormat, value, fs, 1);
        afterHour = false;
        break;
      case 'h': {
        const int hv = hasAmPm ? h12 : h;
        out += run == 1 ? fmt::format("{}", hv) : fmt::format("{:02}", hv);
        afterHour = true;
        i += run;
        continue;
      }
      case 'n':
        out += run == 1 ? fmt::format("{}", mi) : fmt::format("{:02}", mi);
        afterHour = false;
        break;
      case 's':
        out += run == 1 ? fmt::format("{}", s) : fmt::format("{:02}", s);
        afterHour = false;
        break;
      case 'z':
        out += run == 1 ? fmt::format("{}", ms) : fmt::format("{:03}", ms);
        afterHour = false;
        break;
      case 'c':
        if (depth == 0) {
          FormatInto(out, fs.ShortDateFormat, value, fs, 1);
          out += ' ';
          FormatInto(out, fs.LongTimeFormat, value, fs, 1);
        }
        // Each c expands on its own, so just one letter of a run is consumed here.
        run = 1;
        break;
      case 't':
        if (depth == 0) FormatInto(out, run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, fs, 1);
        afterHour = false;
        break;
      case 'a':
        if (StartsWithNoCase(pattern, i, "am/pm")) {
          out += h < 12 ? "am" : "pm";
          // The case of the marker's first letter decides the case of the output.
          if (std::isupper(static_cast<unsigned char>(c))) {
            out.resize(out.size() - 2);
            out += h < 12 ? "AM" : "PM";
          }
          i += 5;
          continue;
        }
        if (StartsWithNoCase(pattern, i, "a/p")) {
          const bool upper = std::isupper(static_cast<unsigned char>(c));
          out += h < 12 ? (upper ? 'A' : 'a') : (upper ? 'P' : 'p');
          i += 3;
          continue;
        }
        // A lone letter is copied and the scan moves one place, not the whole run, so a marker
        // starting at the next a is still found.
        out += c;
        i += 1;
        continue;
      default:
        out.append(pattern, i, run);
        break;
    }
    i += run;
  }
}

}  // namespace

std::string FormatDateTime(const std::string& pattern, TDateTime value, const TFormatSettings& settings) {
  std::string out;
  FormatInto(out, pattern, value, settings, 0);
  return out;
}

// The patterns are put together from FormatSettings at each call. Kinds 1 and 3 put the decimal
// separator before the milliseconds.
std::string GetDateTimePattern(int kind) {
  const TFormatSettings& fs = FormatSettings;
  switch (kind) {
    case 0: return fs.ShortDateFormat + " " + fs.LongTimeFormat;
    case 1: return fs.ShortDateFormat + " " + fs.LongTimeFormat + fs.DecimalSeparator + "zzz";
    case 2: return fs.LongTimeFormat;
    case 3: return fs.LongTimeFormat + fs.DecimalSeparator + "zzz";
    case 4: return fs.ShortDateFormat;
    case 5: return fs.ShortTimeFormat;
    case 6: return fs.ShortDateFormat + " " + fs.ShortTimeFormat;
    // Independent of the chosen layout except for its separators, which FormatInto still replaces.
    // MM comes out as the month and mm as minutes, because the latter follows the hour.
    case 8: return "MM/dd/yyyy HH:mm:ss";
    default: return "";
  }
}

// Letters are case-sensitive here, unlike in FormatInto, since M is the month and m the minute.
// Each run is rewritten on its own, so "d/M/y" becomes "d/m/yyyy".
std::string PatternFromLocale(const std::string& pattern) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    switch (c) {
      case '\'': {
        // Written as an apostrophe between double quotes, because FormatInto has no doubled-quote
        // escape.
        if (run >= 2) {  // '' is a quote character
          out += "\"'\"";
          i += 2;
          continue;
        }
        std::string text;
        std::size_t j = i + 1;
        for (; j < pattern.size(); ++j) {
          if (pattern[j] != '\'') {
            text += pattern[j];
          } else if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            text += '\'';
            ++j;
          } else {
            break;
          }
        }
        // Our quotes take everything up to the same quote character.
        const char q = text.find('\'') == std::string::npos ? '\'' : '"';
        if (!text.empty()) out += q + text + q;
        i = j + 1;
        continue;
      }
      // Capped at four, since five or six d's would make FormatInto insert a whole settings date.
      case 'd': out.append(std::min<std::size_t>(run, 4), 'd'); break;
      case 'M':
      case 'L': out.append(std::min<std::size_t>(run, 4), 'm'); break;
      // A single y means the full year in locale data, while FormatInto would print two digits for
      // it; hence every length but two becomes yyyy.
      case 'y': out += run == 2 ? "yy" : "yyyy"; break;
      case 'H':
      // Both cases become h; whether 12 or 24 hours are shown depends on an AM/PM marker in the
      // same pattern.
      case 'h': out.append(std::min<std::size_t>(run, 2), 'h'); break;
      // Minutes become n, which means minutes wherever it stands, while m depends on a preceding
      // hour.
      case 'm': out.append(std::min<std::size_t>(run, 2), 'n'); break;
      case 's': out.append(std::min<std::size_t>(run, 2), 's'); break;
      case 'z': out += run >= 3 ? "zzz" : "z"; break;
      case 'A':
      case 'a': {
        out += c == 'A' ? "AM/PM" : "am/pm";
        // "AP" and "ap" are one marker; "A" and "a" alone as well.
        i += 1;
        if (i < pattern.size() && (pattern[i] == 'P' || pattern[i] == 'p')) i += 1;
        continue;
      }
      case 't':
        // The zone is not shown: a "(t)" goes with its parentheses.
        if (!out.empty() && out.back() == '(' && i + run < pattern.size() && pattern[i + run] == ')') {
          out.pop_back();
          run += 1;
        }
        break;
      default:
        // Quoted so that FormatInto copies the letters instead of reading them as fields.
        if (std::isalpha(static_cast<unsigned char>(c)))
          out += "'" + std::string(run, c) + "'";
        else
          out.append(run, c);
        break;
    }
    i += run;
  }
  // Dropping the zone can leave a blank at the end, as in "h:mm:ss AP t", so the outer blanks are
  // trimmed.
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// Replaces three patterns and two separators; LongDateFormat and DecimalSeparator keep their
// values.
void ApplyLocaleDateTimeFormats(TFormatSettings& fs, const std::string& shortDate, const std::string& longTime,
                                const std::string& shortTime) {
  fs.ShortDateFormat = PatternFromLocale(shortDate);
  fs.LongTimeFormat = PatternFromLocale(longTime);
  fs.ShortTimeFormat = PatternFromLocale(shortTime);
  // '/' and ':' in the patterns stand for themselves.
  fs.DateSeparator = '/';
  fs.TimeSeparator = ':';
}

std::string FormatDateTimeKind(int kind, TDateTime value) { return FormatDateTime(GetDateTimePattern(kind), value); }

std::string DecimalsToFormatMask(int decimals) {
  // Higher bits are ignored, so 10 (binary 1010) counts as 2 and gives "0.00". 0 and 5 to 7 give
  // "0".
  switch (decimals & 7) {
    case 1: return "0.0";
    case 2: return "0.00";
    case 3: return "0.000";
    case 4: return "0.0000";
    default: return "0";
  }
}

std::string FormatDecimals(int decimals, double value) {
  // The places are the mask's length less "0.": "0.00" gives 2, while "0" gives -1, which is
  // raised to 0 below.
  const int n = static_cast<int>(DecimalsToFormatMask(decimals).size()) - 2;
  const int places = n < 0 ? 0 : n;
  // NaN and infinities are written as they are, since rounding and places mean nothing for them.
  if (!std::isfinite(value)) return fmt::format("{}", value);
  // Halves round away from zero, and a value that rounds to zero shows no sign.
  const double scale = std::pow(10.0, places);
  // Rounded here because the formatter alone would turn 2.5 into "2" at no decimals; this gives
  // "3".
  double r = std::round(value * scale) / scale;
  // Negative zero equals zero, so this replaces it with a positive one: -0.004 at two decimals
  // gives "0.00", not "-0.00".
  if (r == 0) r = 0;
  std::string s = fmt::format("{:.{}f}", r, places);
  if (const auto dot = s.find('.'); dot != std::string::npos) s[dot] = FormatSettings.DecimalSeparator;
  return s;
}

namespace {

// One selectable interval: its display text and its length in 1/1024 s, so 8Hz is 1024 / 8 = 128
// and 1min is 60 * 1024 = 61440.
struct RateRow {
  const char* text;
  std::uint32_t code1024;
};

const RateRow kRates[] = {
    {"8Hz", 128},        {"4Hz", 256},        {"2Hz", 512},        {"1s", 1024},       {"2s", 2048},
    {"5s", 5120},        {"10s", 10240},      {"20s", 20480},      {"30s", 30720},     {"1min", 61440},
    {"2min", 122880},    {"5min", 307200},    {"10min", 614400},   {"15min", 921600},  {"30min", 1843200},
    {"1h", 3686400},     {"2h", 7372800},     {"3h", 11059200},    {"4h", 14745600},   {"6h", 22118400},
    {"12h", 44236800},
};

}  // namespace

std::string RateCodeToText1024(std::uint32_t code) {
  if (code == 0) return std::string(LoadLangString(rsOff));
  // Just exact codes match; an interval between two rows is not rounded to the nearer one.
  for (const RateRow& r : kRates)
    if (r.code1024 == code) return r.text;
  return "?";
}

std::string VersionToText(std::uint16_t version) {
  // Each byte is read as a binary number, not as decimal digits: 0x020A gives "2.10". The minor
  // part is padded to two digits but can take three.
  return fmt::format("{}.{:02}", version >> 8, version & 0xFF);
}

// Some codes share a name, such as 0x6600 and 0x6601, so a name does not identify a code.
std::string ClassIdToModelName(std::uint16_t code) {
  switch (code) {
    case 0x0001: return "ZUV51";
    case 0x6400: return "Pyxo HT";
    case 0x6500: return "Pyxo AP";
    case 0x6590: return "ZUV Prototype";
    case 0x6600:
    case 0x6601: return "ZUV610";
    case 0x6602: return "ZUV54";
    case 0x6603:
    case 0x6604: return "ZUV680";
    case 0x6605: return "ZUV825";
    case 0x6606: return "ZUV710";
    case 0x6607: return "ZUV700";
    case 0x6608: return "ZUV905 BS";
    case 0x660B: return "ZUV53";
    case 0x660C: return "ZUV55";
    case 0x660E: return "ZUV820";
    case 0x6610: return "ZUV57BS";
    case 0x6615: return "ZUV590";
    case 0x6616: return "ZUV58";
    case 0x6617: return "ZUV610WD";
    case 0x6618: return "ZUV59";
    case 0x6627: return "ZUV720";
    case 0x662E: return "ZUV730";
    case 0x6631: return "ZUV880";
    case 0xC800: return "Brenn";
    case 0xC801: return "Brenn2";
    // The code is shown in decimal, so 0x6609 appears as "? [26121]".
    default: return fmt::format("? [{}]", code);
  }
}

}  // namespace zuv
