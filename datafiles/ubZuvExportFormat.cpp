/*
 * Turns times and numbers into export text and builds the option and file-list values an export
 * starts from. The number writers append to the caller's string and first let AppendNonFinite deal
 * with NaN and infinities. AppendGeneral15 takes 15 digits from Digits15Exact, or from
 * Digits15Text when that returns false, and lays them out itself. The fixed and three-decimal
 * exponent writers let fmt produce the text and then swap its dot for the wanted separator.
 */
#include "datafiles/ubZuvExportFormat.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdlib>

namespace zuv::datafiles {

namespace {

// True means the text is complete and the caller must return without formatting digits. NaN is
// written without a sign, infinity keeps its minus.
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

// Starts at from, so dots already in the string before this number stay untouched; one swap is
// enough because a number holds one dot.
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
  // A decimal comma would split numbers in a comma-separated list, so the list separator then
  // becomes a semicolon.
  f.ListSeparator = f.Format.DecimalSeparator == ',' ? ';' : ',';
  return f;
}

// An ID or a name is enough for a match; names compare exactly, including case.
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

// The item lives on the heap behind its pointer, so the returned reference stays valid when items_
// grows. Equal paths are not merged.
TZuvExportFileItem& TZuvExportFileList::AddFile(const std::string& AFilePath,
                                                const TZuvExportChannelSelection& AChannels) {
  items_.push_back(std::make_unique<TZuvExportFileItem>(AFilePath, AChannels));
  return *items_.back();
}

double RoundHalfEven(double x) { return std::nearbyint(x); }  // the default rounding mode is to nearest-even

// Rounds twice, first to tenths of a microsecond, then to milliseconds, and the first step can
// decide the second: 1,499,960 ns gives 14999.6, then 15000, then 1.5, and so 2 ms, where a single
// rounding would give 1.
std::int64_t NsToMilliseconds(std::int64_t ns) {
  const double tenthsOfUs = RoundHalfEven(static_cast<double>(ns) / 100.0);
  return static_cast<std::int64_t>(RoundHalfEven(tenthsOfUs / 10000.0));
}

// Rounds to tenths of a millisecond, so seconds carry four decimals: 1,234,567,890 ns becomes
// 12346 and then 1.2346.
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

// The exponent has a sign and at least two digits, so 1500 gives 1.500E+03, unlike the bare
// exponent of AppendGeneral15.
void AppendScientific3(std::string& out, double v, char decimal) {
  if (AppendNonFinite(out, v)) return;
  const std::size_t from = out.size();
  fmt::format_to(std::back_inserter(out), "{:.3E}", v);
  ReplaceDot(out, from, decimal);
}

namespace {

// The 15 correctly rounded significant digits of a positive v and the
// decimal exponent of the first, by exact integer arithmetic: v = m * 2^e,
// so v * 10^k = m * 10^k * 2^e, rounded to an integer with halves to even.
// Covers 1e-5 <= v < 1e15, where the cell needs no exponent form and
// m * 10^k fits 128 bits; false elsewhere.
bool Digits15Exact(double v, char* digits, int& exp) {
  if (!(v >= 1e-5 && v < 1e15)) return false;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  // The stored fraction lacks the leading 1 bit of a normal number, so it is added back.
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = static_cast<int>(bits >> 52) - 1075;  // normal here: v = m * 2^e, e in [-69, -3]
  static constexpr std::uint64_t kPow10[20] = {1ull,
                                               10ull,
                                               100ull,
                                               1000ull,
                                               10000ull,
                                               100000ull,
                                               1000000ull,
                                               10000000ull,
                                               100000000ull,
                                               1000000000ull,
                                               10000000000ull,
                                               100000000000ull,
                                               1000000000000ull,
                                               10000000000000ull,
                                               100000000000000ull,
                                               1000000000000000ull,
                                               10000000000000000ull,
                                               100000000000000000ull,
                                               1000000000000000000ull,
                                               10000000000000000000ull};
  // floor(log10(2^b)) for v in [2^b, 2^(b+1)): the exponent or one less;
  // the digits themselves correct it.
  int dexp = ((static_cast<int>(bits >> 52) - 1023) * 78913) >> 18;
  for (int tries = 0; tries < 3; ++tries) {
    const int k = 14 - dexp;
    // The first estimate for values from 1e-5 to just below 2^-16 is -6, which makes k 20, beyond
    // the table; the caller then takes the text path.
    if (k < 0 || k > 19 || e >= 0) return false;
    const unsigned __int128 x = static_cast<unsigned __int128>(m) * kPow10[k];
    const int s = -e;
    std::uint64_t q = static_cast<std::uint64_t>(x >> s);
    const unsigned __int128 r = x - (static_cast<unsigned __int128>(q) << s);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
    // A remainder of exactly half rounds up only from an odd q: 100000000000000.5 stays at
    // 100000000000000.
    if (r > half || (r == half && (q & 1))) ++q;
    if (q == kPow10[15]) {  // rounded up into the next decade
      q = kPow10[14];
      ++dexp;
    } else if (q > kPow10[15]) {
      // The estimate was one too low. For 12 it is 0 and q becomes 1.2e15, so the next pass uses
      // exponent 1. Starting again from m avoids rounding an already rounded q.
      ++dexp;
      continue;
    } else if (q < kPow10[14]) {
      --dexp;
      continue;
    }
    for (int i = 14; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + q % 10);
      q /= 10;
    }
    exp = dexp;
    return true;
  }
  return false;
}

// The same digits through the library's exponent form, for any value.
void Digits15Text(double v, char* digits, int& exp) {
  char buf[40];
  // Precision 14 gives one digit, a dot and 14 more, such as 1.23000000000000e+20; the copy below
  // therefore skips p[1].
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  const char* p = buf;
  const char* end = r.ptr;
  const char* e = p;
  while (e < end && *e != 'e') ++e;
  std::size_t n = 0;
  digits[n++] = p[0];
  for (const char* q = p + 2; q < e && n < 15; ++q) digits[n++] = *q;
  exp = 0;
  const char* q = e + 1;
  const bool minus = q < end && *q == '-';
  if (q < end && (*q == '-' || *q == '+')) ++q;
  for (; q < end; ++q) exp = exp * 10 + (*q - '0');
  if (minus) exp = -exp;
}

}  // namespace

void AppendGeneral15(std::string& out, double v, char decimal) {
  if (AppendNonFinite(out, v)) return;
  // Also catches negative zero, which would otherwise come out as -0.
  if (v == 0) {
    out += '0';
    return;
  }
  // This runs for every number cell of an export: the digits come from
  // integer arithmetic where they can, into a stack buffer.
  const bool negative = std::signbit(v);
  // The sign is written separately because Digits15Text takes the first character as a digit.
  const double a = std::fabs(v);
  char digits[16];
  int exp = 0;
  if (!Digits15Exact(a, digits, exp)) Digits15Text(a, digits, exp);
  std::size_t n = 15;
  while (n > 1 && digits[n - 1] == '0') --n;
  if (negative) out += '-';
  // Tests the exponent after rounding, so 999999999999999.5 rounds up to exponent 15 and is
  // written as 1E15.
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
    // For 0.00123 exp is -3, so two zeros follow the separator before the digits 123.
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out.append(digits, n);
  } else {
    const std::size_t intDigits = static_cast<std::size_t>(exp) + 1;
    // No fraction is left after trimming: 1500 has the digits 15 and four integer places, so two
    // zeros are added back. With 12.5 the three digits exceed two places and the separator goes
    // between them.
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
