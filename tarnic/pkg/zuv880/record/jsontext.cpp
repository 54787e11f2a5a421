/*
 * Turns times, float32 values, JSON trees and raw bytes into text. Times pass through a per-thread
 * cache of the zone offset and then through integer calendar arithmetic; floats take their
 * shortest digits from to_chars and are laid out by hand. The append functions add to the caller's
 * string, so many values can share one buffer. JSON is dumped first and escaped afterwards, on the
 * finished text.
 */
#include "tarnic/pkg/zuv880/record/jsontext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace tarnic::record {
namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  // Counts from 0000-03-01, so that a leap day is the last day of its counted year. Day 0 gives
  // era 4, year 369 of the era, day 306 and month index 10, which is 1970-01-01.
  z += 719468;
  // An era is 400 years or 146097 days; the shift for negative values makes the division round
  // down.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = std::int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months run from 0 for March to 11 for February.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February still belong to the counted year before, so the civil year is one higher.
  y = int(yy + (m <= 2));
}

// Rounds down where plain division rounds towards zero: -1 by 900 gives -1, not 0. Times before
// 1970 thus keep a remainder that is not negative.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b) != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

// Zone offsets change at most on quarter hours; the offset of each quarter
// hour is asked of the C library once (localtime_r is slow and locks). Each
// thread keeps its own, so that archive entries made side by side do not
// wait on each other.
long LocalOffset(std::int64_t unixSec) {
  struct Cache {
    // No time divided by 900 gives this value, so the first call in a thread misses the cache.
    std::int64_t block = INT64_MIN;
    long off = 0;
    std::string tz;
  };
  thread_local Cache cache;
  const std::int64_t block = FloorDiv(unixSec, 900);
  const char* tzEnv = std::getenv("TZ");
  const std::string_view tz = tzEnv ? tzEnv : "";
  // The TZ text is part of the key, so a change of the variable takes effect within the same
  // quarter hour.
  if (block == cache.block && cache.tz == tz) return cache.off;
  // localtime_r need not look at TZ itself, so the zone is set up first.
  tzset();
  std::time_t t = std::time_t(unixSec);
  std::tm tm{};
  localtime_r(&t, &tm);
  cache.block = block;
  cache.off = tm.tm_gmtoff;
  cache.tz = tz;
  return cache.off;
}

void Append2(std::string& out, unsigned v) {
  out.push_back(char('0' + v / 10 % 10));
  out.push_back(char('0' + v % 10));
}

}  // namespace

void AppendTime(std::string& out, std::int64_t ns) {
  const std::int64_t sec = FloorDiv(ns, kNsPerSec);
  // From 0 to 999999999 even before 1970: -1 ns is second -1 plus 999999999 ns.
  std::int64_t frac = ns - sec * kNsPerSec;
  const long off = LocalOffset(sec);
  const std::int64_t local = sec + off;
  const std::int64_t days = FloorDiv(local, 86400);
  const std::int64_t sod = local - days * 86400;
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, y);
  if (y >= 0 && y < 1000) out.append(std::size_t(4 - (r.ptr - buf)), '0');
  out.append(buf, r.ptr);
  out.push_back('-');
  Append2(out, m);
  out.push_back('-');
  Append2(out, d);
  out.push_back('T');
  Append2(out, unsigned(sod / 3600));
  out.push_back(':');
  Append2(out, unsigned(sod / 60 % 60));
  out.push_back(':');
  Append2(out, unsigned(sod % 60));
  if (frac != 0) {
    char f[10];
    // Writes all nine digits from the right, then drops trailing zeros: 250000000 ns becomes .25.
    // As the fraction is not zero, at least one digit stays.
    for (int i = 8; i >= 0; --i) {
      f[i] = char('0' + frac % 10);
      frac /= 10;
    }
    int len = 9;
    while (len > 0 && f[len - 1] == '0') --len;
    out.push_back('.');
    out.append(f, std::size_t(len));
  }
  if (off == 0) {
    out.push_back('Z');
  } else {
    long a = off < 0 ? -off : off;
    out.push_back(off < 0 ? '-' : '+');
    Append2(out, unsigned(a / 3600));
    out.push_back(':');
    Append2(out, unsigned(a / 60 % 60));
  }
}

void AppendFloat32(std::string& out, float v) {
  char buf[64];
  const float a = std::fabs(v);
  std::to_chars_result r;
  // Zero takes the plain way, though it is below the limit.
  if (a != 0 && (a < 1e-6f || a >= 1e21f)) {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    // 1e-07 -> 1e-7, as JSON writers usually print it.
    const long n = r.ptr - buf;
    if (n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
      buf[n - 2] = buf[n - 1];
      --r.ptr;
    }
    out.append(buf, r.ptr);
    return;
  }
  // The plain form of the shortest digits: take them from the exponent form
  // and place the point (the fixed form of to_chars would print the exact
  // binary value of large numbers).
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, std::size_t(r.ptr - buf));
  const bool neg = !sci.empty() && sci[0] == '-';
  if (neg) sci.remove_prefix(1);
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exp = 0;
  // from_chars accepts no leading plus sign, so it is stepped over.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  if (neg) out.push_back('-');
  const int n = int(digits.size());
  // The point falls behind the last digit or later: 1200 has the digits 12 and exponent 3, so two
  // zeros follow. 1234.5 has five digits and exponent 3 and is split after the fourth; 0.05 has
  // exponent -2 and gets one zero after the point.
  if (exp >= n - 1) {
    out += digits;
    out.append(std::size_t(exp - (n - 1)), '0');
  } else if (exp >= 0) {
    out.append(digits, 0, std::size_t(exp + 1));
    out.push_back('.');
    out.append(digits, std::size_t(exp + 1));
  } else {
    out += "0.";
    out.append(std::size_t(-exp - 1), '0');
    out += digits;
  }
}

std::string Float32Text(float v) {
  std::string s;
  AppendFloat32(s, v);
  return s;
}

Json Float32Json(float v) {
  // JSON has no infinity or NaN, so they become null.
  if (!std::isfinite(v)) return nullptr;
  // Whole numbers as integers, so that the JSON text has no ".0".
  if (v == std::trunc(v) && std::fabs(v) < 9e18f && !(v == 0 && std::signbit(v))) return std::int64_t(v);
  // Going through the short text gives the double nearest to 0.1 and not the widened float32,
  // which would print as 0.10000000149011612.
  return std::strtod(Float32Text(v).c_str(), nullptr);
}

std::string EscapeJsonText(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 16);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    // In JSON text these characters occur only inside strings, so they can be replaced without
    // tracking quotes.
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < in.size() && in[i + 1] == '\x80' && (in[i + 2] == '\xA8' || in[i + 2] == '\xA9')) {
      out += in[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string DumpJson(const Json& j) {
  // Without the replace handler, dump throws on invalid UTF-8.
  return EscapeJsonText(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string Base64Encode(std::string_view in) {
  static constexpr char kAlpha[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.resize((in.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t i = 0, o = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
    out[o++] = kAlpha[v >> 18];
    out[o++] = kAlpha[(v >> 12) & 63];
    out[o++] = kAlpha[(v >> 6) & 63];
    out[o++] = kAlpha[v & 63];
  }
  // One byte left over gives two letters and two padding signs, two bytes give three letters and
  // one.
  if (i < in.size()) {
    std::uint32_t v = std::uint32_t(p[i]) << 16;
    if (i + 1 < in.size()) v |= std::uint32_t(p[i + 1]) << 8;
    out[o++] = kAlpha[v >> 18];
    out[o++] = kAlpha[(v >> 12) & 63];
    out[o++] = i + 1 < in.size() ? kAlpha[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  return out;
}

}  // namespace tarnic::record
