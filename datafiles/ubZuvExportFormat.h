// Text forms of the export's time stamps and values. Time stamps are the
// data files' signed nanoseconds since 2000-01-01 00:00 UTC and are shown in
// UTC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datafiles/ubZuvExportTypes.h"

namespace zuv::datafiles {

// Nearest integer, halves to the even one.
double RoundHalfEven(double x);
// The stamp in whole milliseconds: divided by 100 and rounded, then divided
// by 10,000 and rounded, both halves to even (the files' established rule).
std::int64_t NsToMilliseconds(std::int64_t ns);
// Seconds since the epoch: the stamp divided by 100,000 and rounded (halves
// to even), then divided by 10,000.
double NsToSeconds(std::int64_t ns);
// Date-time (days since 1899-12-30) to nanoseconds since 2000-01-01, rounded.
std::int64_t DateTimeToNanoseconds(TDateTime value);

struct TCivilTime {
  int year, month, day, hour, minute, second, millisecond, dayOfWeek;  // dayOfWeek 1 = Sunday
};
TCivilTime CivilFromMilliseconds(std::int64_t msSince2000);

// Formats with the pattern language of the date and time settings: yyyy/yy
// year, m/mm month (minutes right after an hour), mmm/mmmm month names,
// d/dd day, ddd/dddd day names, h/hh hour, n/nn minute, s/ss second,
// z/zzz milliseconds, ":" and "/" the system's separators, text in quotes
// as it stands; any other character stands for itself.
void AppendDateTime(std::string& out, std::string_view pattern, const TCivilTime& t, const TZuvSystemFormats& sys);
std::string FormatDateTime(std::string_view pattern, std::int64_t msSince2000, const TZuvSystemFormats& sys);

// Value texts; `decimal` replaces the '.' of the C form. Non-finite values
// give "NaN", "INF" and "-INF".
void AppendFixed(std::string& out, double v, int decimals, char decimal);
void AppendScientific3(std::string& out, double v, char decimal);  // "0.000E+00"
void AppendGeneral15(std::string& out, double v, char decimal);    // up to 15 significant digits

}  // namespace zuv::datafiles
