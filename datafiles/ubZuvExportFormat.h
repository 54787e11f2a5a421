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
// The time cell text of a stamp in whole milliseconds (UTC).
std::string FormatStamp(const std::string& pattern, std::int64_t msSince2000, const TFormatSettings& settings);

// Value texts; `decimal` replaces the '.' of the C form. Non-finite values
// give "NaN", "INF" and "-INF".
void AppendFixed(std::string& out, double v, int decimals, char decimal);
void AppendScientific3(std::string& out, double v, char decimal);  // "0.000E+00"
void AppendGeneral15(std::string& out, double v, char decimal);    // up to 15 significant digits

}  // namespace zuv::datafiles
