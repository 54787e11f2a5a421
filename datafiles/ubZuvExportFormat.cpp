#include "datafiles/ubZuvExportFormat.h"

#include <fmt/format.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

namespace zuv::datafiles {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr double kEpochDateTime = 36526.0;  // 2000-01-01 as days since 1899-12-30

const char* const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

void AppendNumber(std::string& out, long long v, int minDigits) {
  char buf[24];
  auto r = fmt::format_to_n(buf, sizeof buf, "{:0{}}", v, minDigits);
  out.append(buf, r.size);
}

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

TZuvSystemFormats TZuvSystemFormats::FromLocale() {
  TZuvSystemFormats f;
  const std::lconv* lc = std::localeconv();
  f.DecimalSeparator = (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
  f.ListSeparator = f.DecimalSeparator == ',' ? ';' : ',';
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
  o.DecimalSeparator = system.DecimalSeparator;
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

std::int64_t DateTimeToNanoseconds(TDateTime value) {
  const double ms = (value - kEpochDateTime) * 86400000.0;
  return static_cast<std::int64_t>(std::llround(ms * 1'000'000.0));
}

TCivilTime CivilFromMilliseconds(std::int64_t ms) {
  const std::int64_t days = FloorDiv(ms, kMsPerDay);
  std::int64_t rest = ms - days * kMsPerDay;
  // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
  const std::int64_t z = days + 10957 + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  TCivilTime t{};
  t.year = static_cast<int>(y);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rest / 3'600'000);
  rest %= 3'600'000;
  t.minute = static_cast<int>(rest / 60'000);
  rest %= 60'000;
  t.second = static_cast<int>(rest / 1000);
  t.millisecond = static_cast<int>(rest % 1000);
  t.dayOfWeek = static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;  // 2000-01-01 was a Saturday
  return t;
}

void AppendDateTime(std::string& out, std::string_view p, const TCivilTime& t, const TZuvSystemFormats& sys) {
  bool lastWasHour = false;
  std::size_t i = 0;
  auto run = [&](char c) {
    std::size_t n = 0;
    while (i + n < p.size() && (p[i + n] == c || p[i + n] == c - 'a' + 'A')) ++n;
    return n;
  };
  while (i < p.size()) {
    const char raw = p[i];
    const char c = (raw >= 'A' && raw <= 'Z') ? static_cast<char>(raw - 'A' + 'a') : raw;
    if (c == '"' || c == '\'') {
      const std::size_t end = p.find(raw, i + 1);
      const std::size_t stop = end == std::string_view::npos ? p.size() : end;
      out.append(p.substr(i + 1, stop - i - 1));
      i = stop == p.size() ? stop : stop + 1;
      continue;
    }
    std::size_t n = 0;
    bool hour = false;
    switch (c) {
      case 'y':
        n = run('y');
        if (n <= 2) AppendNumber(out, t.year % 100, 2); else AppendNumber(out, t.year, 4);
        break;
      case 'm':
        n = run('m');
        if (lastWasHour && n <= 2) {
          AppendNumber(out, t.minute, static_cast<int>(n));
        } else if (n == 1 || n == 2) {
          AppendNumber(out, t.month, static_cast<int>(n));
        } else if (n == 3) {
          out += kMonthShort[t.month - 1];
        } else {
          out += kMonthLong[t.month - 1];
        }
        break;
      case 'd':
        n = run('d');
        if (n <= 2) AppendNumber(out, t.day, static_cast<int>(n));
        else if (n == 3) out += kDayShort[t.dayOfWeek - 1];
        else out += kDayLong[t.dayOfWeek - 1];
        break;
      case 'h':
        n = run('h');
        AppendNumber(out, t.hour, n >= 2 ? 2 : 1);
        hour = true;
        break;
      case 'n':
        n = run('n');
        AppendNumber(out, t.minute, n >= 2 ? 2 : 1);
        break;
      case 's':
        n = run('s');
        AppendNumber(out, t.second, n >= 2 ? 2 : 1);
        break;
      case 'z':
        n = run('z');
        AppendNumber(out, t.millisecond, n >= 3 ? 3 : 1);
        break;
      case ':':
        n = 1;
        out += sys.TimeSeparator;
        hour = lastWasHour;  // "hh:mm" shows minutes
        break;
      case '/':
        n = 1;
        out += sys.DateSeparator;
        break;
      default:
        n = 1;
        out += raw;
        // Blanks and punctuation between an hour and "mm" keep "mm" a minute.
        if (raw == ' ' || raw == '.' || raw == '-') hour = lastWasHour;
        break;
    }
    lastWasHour = hour;
    i += n;
  }
}

std::string FormatDateTime(std::string_view pattern, std::int64_t ms, const TZuvSystemFormats& sys) {
  std::string out;
  AppendDateTime(out, pattern, CivilFromMilliseconds(ms), sys);
  return out;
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
  char buf[40];
  const auto r = fmt::format_to_n(buf, sizeof buf, "{:.14e}", v);
  std::string_view s(buf, r.size);
  bool negative = false;
  if (s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  const std::size_t e = s.find('e');
  std::string digits;
  digits += s[0];
  digits.append(s.substr(2, e - 2));
  const int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (negative) out += '-';
  if (exp < -5 || exp >= 15) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimal;
      out.append(digits, 1);
    }
    out += 'E';
    if (exp < 0) out += '-';
    out += std::to_string(exp < 0 ? -exp : exp);
  } else if (exp < 0) {
    out += '0';
    out += decimal;
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  } else {
    const std::size_t intDigits = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= intDigits) {
      out += digits;
      out.append(intDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, intDigits);
      out += decimal;
      out.append(digits, intDigits);
    }
  }
}

}  // namespace zuv::datafiles
