#include "datafiles/ubZuvExportFormat.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zuv::datafiles {

namespace {

bool AppendNonFinite(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-INF" : "INF";
    return true;
  }
  return false;
}

void ReplaceDot(std::string& out, std::size_t from, char decimal) {
  if (decimal == '.') return;
  for (std::size_t i = from; i < out.size(); ++i)
    if (out[i] == '.') {
      out[i] = decimal;
      return;
    }
}

}  // namespace

TZuvSystemFormats TZuvSystemFormats::FromProgram() {
  TZuvSystemFormats f;
  f.Format = FormatSettings;
  f.ListSeparator = f.Format.DecimalSeparator == ',' ? ';' : ',';
  return f;
}

bool TZuvExportChannelSelection::Matches(std::int32_t id, const std::string& name) const {
  if (IsAllChannels()) return true;
  for (std::int32_t i : ChannelIDs)
    if (i == id) return true;
  for (const std::string& n : ChannelNames)
    if (n == name) return true;
  return false;
}

TZuvExportOptions TZuvExportOptions::CreateDefaultCSV() { return TZuvExportOptions{}; }

TZuvExportOptions TZuvExportOptions::CreateDefaultXLSX(const TZuvSystemFormats& system) {
  TZuvExportOptions o;
  o.Format = TZuvExportFormat::mefXLSX;
  o.DecimalSeparator = system.Format.DecimalSeparator;
  return o;
}

TZuvExportFileItem& TZuvExportFileList::AddFile(const std::string& AFilePath,
                                                const TZuvExportChannelSelection& AChannels) {
  items_.push_back(std::make_unique<TZuvExportFileItem>(AFilePath, AChannels));
  return *items_.back();
}

double RoundHalfEven(double x) { return std::nearbyint(x); }  // the default rounding mode is to nearest-even

std::int64_t NsToMilliseconds(std::int64_t ns) {
  const double tenthsOfUs = RoundHalfEven(static_cast<double>(ns) / 100.0);
  return static_cast<std::int64_t>(RoundHalfEven(tenthsOfUs / 10000.0));
}

double NsToSeconds(std::int64_t ns) { return RoundHalfEven(static_cast<double>(ns) / 100000.0) / 10000.0; }

std::string FormatStamp(const std::string& pattern, std::int64_t ms, const TFormatSettings& settings) {
  return FormatDateTime(pattern, NanosecondsToDateTime(ms * 1'000'000), settings);
}

void AppendFixed(std::string& out, double v, int decimals, char decimal) {
  if (AppendNonFinite(out, v)) return;
  const std::size_t from = out.size();
  fmt::format_to(std::back_inserter(out), "{:.{}f}", v, decimals);
  ReplaceDot(out, from, decimal);
}

void AppendScientific3(std::string& out, double v, char decimal) {
  if (AppendNonFinite(out, v)) return;
  const std::size_t from = out.size();
  fmt::format_to(std::back_inserter(out), "{:.3E}", v);
  ReplaceDot(out, from, decimal);
}

void AppendGeneral15(std::string& out, double v, char decimal) {
  if (AppendNonFinite(out, v)) return;
  if (v == 0) {
    out += '0';
    return;
  }
  // The 15 correctly rounded significant digits of the exponent form
  // ("-d.dddddddddddddde+XX"), placed in a stack buffer: this runs for every
  // number cell of an export.
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  const char* p = buf;
  const char* end = r.ptr;
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* e = p;
  while (e < end && *e != 'e') ++e;
  char digits[20];
  std::size_t n = 0;
  digits[n++] = p[0];
  for (const char* q = p + 2; q < e; ++q) digits[n++] = *q;
  int exp = 0;
  {
    const char* q = e + 1;
    const bool minus = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    for (; q < end; ++q) exp = exp * 10 + (*q - '0');
    if (minus) exp = -exp;
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  if (negative) out += '-';
  if (exp < -5 || exp >= 15) {
    out += digits[0];
    if (n > 1) {
      out += decimal;
      out.append(digits + 1, n - 1);
    }
    out += 'E';
    if (exp < 0) out += '-';
    char eb[8];
    const auto er = std::to_chars(eb, eb + sizeof eb, exp < 0 ? -exp : exp);
    out.append(eb, er.ptr);
  } else if (exp < 0) {
    out += '0';
    out += decimal;
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out.append(digits, n);
  } else {
    const std::size_t intDigits = static_cast<std::size_t>(exp) + 1;
    if (n <= intDigits) {
      out.append(digits, n);
      out.append(intDigits - n, '0');
    } else {
      out.append(digits, intDigits);
      out += decimal;
      out.append(digits + intDigits, n - intDigits);
    }
  }
}

}  // namespace zuv::datafiles
