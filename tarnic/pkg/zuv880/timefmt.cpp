/*
 * Converts device time stamps, points in time, durations and single-precision floats between their
 * numeric and text forms. Rfc3339 and TextTime both break Unix seconds down in the local zone
 * through Local and add the sub-second digits from Fraction. ParseRfc3339 folds the text's offset
 * into Unix seconds, so the offset itself reaches the caller only through offsetSeconds.
 * DurationText and ParseDuration share nanoseconds as their unit.
 */
#include "tarnic/pkg/zuv880/timefmt.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

namespace tarnic::zuv880 {

// The remainder becomes nanoseconds: 25 tenths give 2 s past kDeviceEpochUnix and 500000000 ns.
// Zero is caught first, since it would otherwise read as the epoch itself.
Time Time::FromDevice(std::uint64_t tenths) {
  if (tenths == 0) return Time{};
  const auto s = static_cast<std::int64_t>(tenths / 10);
  return Time::Unix(kDeviceEpochUnix + s, static_cast<std::int32_t>((tenths % 10) * 100000000));
}

Time Time::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return Time::Unix(ts.tv_sec, static_cast<std::int32_t>(ts.tv_nsec));
}

namespace {

// Padding to nine digits before trimming keeps the leading zeros: 50000000 becomes 050000000, then
// .05. A whole second gives no text, not even the point.
std::string Fraction(std::int32_t ns) {
  if (ns == 0) return {};
  std::string f = fmt::format("{:09d}", ns);
  while (!f.empty() && f.back() == '0') f.pop_back();
  return "." + f;
}

// localtime_r fills the caller's tm, so threads share no static buffer. On false both callers fall
// back to the zero time's text.
bool Local(std::int64_t sec, std::tm& tm) {
  const time_t t = static_cast<time_t>(sec);
  return localtime_r(&t, &tm) != nullptr;
}

}  // namespace

std::string Rfc3339(const Time& t) {
  if (t.zero) return "0001-01-01T00:00:00Z";
  std::tm tm{};
  if (!Local(t.sec, tm)) return "0001-01-01T00:00:00Z";
  std::string s = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}{}", tm.tm_year + 1900, tm.tm_mon + 1,
                              tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, Fraction(t.nsec));
  const long off = tm.tm_gmtoff;
  if (off == 0) return s + "Z";
  // The sign is split off so the divisions work on a positive number: -12600 gives a = 12600 and
  // the text -03:30.
  const long a = off < 0 ? -off : off;
  return s + fmt::format("{}{:02d}:{:02d}", off < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
}

std::string TextTime(const Time& t) {
  if (t.zero) return "0001-01-01 00:00:00 +0000 UTC";
  std::tm tm{};
  if (!Local(t.sec, tm)) return "0001-01-01 00:00:00 +0000 UTC";
  const long off = tm.tm_gmtoff;
  const long a = off < 0 ? -off : off;
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}{} {}{:02d}{:02d} {}", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, Fraction(t.nsec),
                     off < 0 ? '-' : '+', a / 3600, (a / 60) % 60, tm.tm_zone ? tm.tm_zone : "");
}

bool ParseRfc3339(const std::string& s, Time& out, int* offsetSeconds) {
  int Y, M, D, h, m, sec;
  if (s.size() < 20) return false;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &Y, &M, &D, &h, &m, &sec) != 6) return false;
  // The widths in sscanf are upper limits, so a one-digit month would still match; checking the
  // separators' columns rejects it.
  if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':') return false;
  std::size_t i = 19;
  std::int32_t ns = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      // Digits past the ninth are consumed but dropped, which keeps ns within 32 bits.
      if (digits < 9) ns = ns * 10 + (s[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0) return false;
    // Scales a short fraction to nanoseconds: .5 arrives as ns = 5 with one digit and becomes
    // 500000000.
    for (int k = digits; k < 9; ++k) ns *= 10;
  }
  int off = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z') && i + 1 == s.size()) {
    off = 0;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    int oh = 0, om = 0;
    if (std::sscanf(s.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2) return false;
    off = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
  } else {
    return false;
  }
  if (M < 1 || M > 12 || D < 1 || D > 31 || h > 23 || m > 59 || sec > 60) return false;
  std::tm tm{};
  tm.tm_year = Y - 1900;
  tm.tm_mon = M - 1;
  tm.tm_mday = D;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = sec;
  // timegm reads the fields as UTC, so the offset is subtracted: 12:00:00+02:00 becomes 10:00:00
  // UTC. The outputs are written only here, after the last check, so a failed parse leaves them
  // alone.
  out = Time::Unix(static_cast<std::int64_t>(timegm(&tm)) - off, ns);
  if (offsetSeconds) *offsetSeconds = off;
  return true;
}

namespace {

// Writes v/10^prec with the fraction's trailing zeros dropped.
std::string FracText(std::uint64_t v, int prec) {
  // The padding below guarantees a digit before the point: v = 5 with prec = 3 becomes 0005,
  // splits into 0 and 005, and gives 0.005.
  std::string s = std::to_string(v);
  if (prec == 0) return s;
  while (static_cast<int>(s.size()) <= prec) s = "0" + s;
  std::string ip = s.substr(0, s.size() - prec), fp = s.substr(s.size() - prec);
  while (!fp.empty() && fp.back() == '0') fp.pop_back();
  return fp.empty() ? ip : ip + "." + fp;
}

}  // namespace

std::string DurationText(std::int64_t ns) {
  if (ns == 0) return "0s";
  const bool neg = ns < 0;
  // Negating the smallest int64_t would overflow, so one is added before the sign change and again
  // afterwards in unsigned arithmetic.
  const std::uint64_t u = neg ? static_cast<std::uint64_t>(-(ns + 1)) + 1 : static_cast<std::uint64_t>(ns);
  std::string out;
  if (u < 1000000000ULL) {
    if (u < 1000ULL) out = std::to_string(u) + "ns";
    else if (u < 1000000ULL) out = FracText(u, 3) + "us";
    else out = FracText(u, 6) + "ms";
  } else {
    const std::uint64_t totalSec = u / 1000000000ULL;
    const std::uint64_t frac = u % 1000000000ULL;
    const std::uint64_t h = totalSec / 3600, m = (totalSec / 60) % 60, s = totalSec % 60;
    // Seconds and fraction are joined so that FracText trims them together: 90500000000 ns has m =
    // 1 and s = 30, giving 1m30.5s. Once there are hours, zero minutes are written too, as in
    // 1h0m0s.
    std::string secs = FracText(s * 1000000000ULL + frac, 9) + "s";
    if (h) out = std::to_string(h) + "h" + std::to_string(m) + "m" + secs;
    else if (m) out = std::to_string(m) + "m" + secs;
    else out = secs;
  }
  return neg ? "-" + out : out;
}

// Sums number-and-unit parts in whatever order they come; a leading sign applies to the whole sum.
// Only a plain 0 may lack a unit, and ns is set only on success.
bool ParseDuration(const std::string& in, std::int64_t& ns, std::string* err) {
  auto fail = [&](const char* why) {
    if (err) *err = fmt::format("time: {} \"{}\"", why, in);
    return false;
  };
  std::size_t i = 0;
  bool neg = false;
  if (i < in.size() && (in[i] == '-' || in[i] == '+')) neg = in[i++] == '-';
  if (in.substr(i) == "0") {
    ns = 0;
    return true;
  }
  if (i == in.size()) return fail("invalid duration");
  long double total = 0;
  while (i < in.size()) {
    std::size_t st = i;
    long double v = 0;
    while (i < in.size() && std::isdigit(static_cast<unsigned char>(in[i]))) v = v * 10 + (in[i++] - '0');
    bool pre = i > st;
    if (i < in.size() && in[i] == '.') {
      ++i;
      long double scale = 0.1L;
      std::size_t fs = i;
      while (i < in.size() && std::isdigit(static_cast<unsigned char>(in[i]))) {
        v += (in[i++] - '0') * scale;
        scale /= 10;
      }
      pre = pre || i > fs;
    }
    if (!pre) return fail("invalid duration");
    std::size_t us = i;
    while (i < in.size() && in[i] != '.' && !std::isdigit(static_cast<unsigned char>(in[i]))) ++i;
    const std::string unit = in.substr(us, i - us);
    long double mult;
    if (unit == "ns") mult = 1;
    else if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") mult = 1e3L;
    else if (unit == "ms") mult = 1e6L;
    else if (unit == "s") mult = 1e9L;
    else if (unit == "m") mult = 60e9L;
    else if (unit == "h") mult = 3600e9L;
    else if (unit.empty()) return fail("missing unit in duration");
    else {
      if (err) *err = fmt::format("time: unknown unit \"{}\" in duration \"{}\"", unit, in);
      return false;
    }
    total += v * mult;
    // Tested on the magnitude and before the cast below, because converting an out-of-range value
    // to int64_t is undefined.
    if (total > 9.2233720368547758e18L) return fail("invalid duration");
  }
  ns = static_cast<std::int64_t>(neg ? -total : total);
  return true;
}

std::string FormatFloat32(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  // Shortest digits first, then the %g choice between plain and exponent.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  const auto epos = sci.find('e');
  const int exp = std::atoi(sci.c_str() + epos + 1);
  std::string digits = sci.substr(0, epos);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  if (!digits.empty() && digits[0] == '-') digits.erase(0, 1);
  const int nd = std::max<int>(static_cast<int>(digits.size()), 1);
  // With the shortest digits %g decides at precision 6, or at the digit
  // count when the number is an integer with fewer digits.
  int eprec = 6;
  if (eprec > nd && nd >= exp + 1) eprec = nd;
  // The decimal exponent decides: 100000 has 5 and stays plain, 1000000 has 6 and becomes 1e+06,
  // 0.00001 has -5 and becomes 1e-05.
  if (exp < -4 || exp >= eprec) {
    // Go's %g style: mantissa, "e", sign, at least two exponent digits.
    std::string mant = sci.substr(0, epos);
    return mant + fmt::format("e{}{:02d}", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
  }
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

Json Float32Json(float v) {
  // JSON has no NaN or infinity, so those become null.
  if (!std::isfinite(v)) return Json(nullptr);
  // The double nearest to the shortest decimal of the float prints back as
  // that decimal, so the JSON text shows the float's own digits.
  char buf[64];
  // A plain cast of 0.1f to double would print as 0.10000000149011612; going through the text 0.1
  // avoids that.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return Json(d);
}

}  // namespace tarnic::zuv880
