/*
 * Settles the program's language and its shared date, time and decimal formats, and checks and
 * converts what is typed as a number or a date. SelectLanguage stores the resolved language first
 * and then fills zuv::FormatSettings. Typed characters go through FilterKey, the whole text is
 * judged by IsValidText, and TextToFloat or TextToInt gives the value; FloatToText goes the other
 * way. These helpers take the decimal separator as an argument instead of reading the shared
 * formats, so callers must pass the same one throughout.
 */
#include "sillek/app/wizard/uFormats.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "core/ubConvert.h"
#include "sillek/app/uLanguage.h"

namespace sillek {

namespace {
// The first variable that is set and not empty wins, whatever it holds: LC_ALL=C hides LANG=de_DE.
std::string LocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return {};
}
}  // namespace

int ResolveLanguage(int setting) {
  if (setting >= 0 && setting <= 2) return setting;
  const std::string l = LocaleName();
  // Searching backwards from position 0 is a prefix test, so "de_DE.UTF-8" counts as German.
  if (l.rfind("de", 0) == 0) return kLangGerman;
  if (l.rfind("fr", 0) == 0) return kLangFrench;
  return kLangEnglish;
}

int SelectLanguage(int setting, int formatMode, bool noFrench, int locDate, int locDecimalSeparator) {
  int lang = formatMode == 2 ? kLangEnglish : ResolveLanguage(setting);
  // Tested after resolving, so French that came from the locale is replaced as well as setting 2.
  if (noFrench && lang == kLangFrench) lang = kLangEnglish;
  SetCurrentLanguage(lang);
  ApplyFormatSettings(locDate, locDecimalSeparator);
  return lang;
}

void ApplyFormatSettings(int locDate, int locDecimalSeparator) {
  auto& f = zuv::FormatSettings;
  switch (locDate) {
    case 1: f.ShortDateFormat = "dd/mm/yyyy", f.DateSeparator = '/'; break;
    case 2: f.ShortDateFormat = "mm/dd/yyyy", f.DateSeparator = '/'; break;
    case 3: f.ShortDateFormat = "dd/mm/yyyy", f.DateSeparator = '.'; break;
    case 4: f.ShortDateFormat = "dd/mmm/yyyy", f.DateSeparator = '-'; break;
    case 5: f.ShortDateFormat = "yyyy/mmm/dd", f.DateSeparator = '-'; break;
    default: f.ShortDateFormat = "yyyy/mm/dd", f.DateSeparator = '-'; break;
  }
  f.LongDateFormat = f.ShortDateFormat;
  f.LongTimeFormat = "hh:nn:ss";
  f.ShortTimeFormat = "hh:nn";
  f.TimeSeparator = ':';
  f.DecimalSeparator = locDecimalSeparator == 1 ? ',' : '.';
}

std::optional<char> FilterKey(TValidateMode mode, char ch, char sep) {
  const bool digit = ch >= '0' && ch <= '9';
  switch (mode) {
    case TValidateMode::vmString: return ch;
    case TValidateMode::vmFloat:
      // Either key gives the program's separator, so a user may type a point or a comma.
      if (ch == '.' || ch == ',') return sep;
      if (ch == 8 || ch == '-' || digit || ch == 'E' || ch == 'e') return ch;
      return std::nullopt;
    case TValidateMode::vmSigned:
      if (ch == 8 || ch == '-' || digit) return ch;
      return std::nullopt;
    case TValidateMode::vmUnsigned:
      if (ch == 8 || digit) return ch;
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<double> TextToFloat(const std::string& text, char sep) {
  std::string t = text;
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.empty()) return std::nullopt;
  for (char c : t) {
    if (c == '.' && sep != '.') return std::nullopt;
    // Keeps out forms that strtod would take by itself, such as "inf", "nan" and "0x10".
    if (!(c == sep || c == '-' || c == '+' || c == 'e' || c == 'E' || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  for (char& c : t)
    if (c == sep) c = '.';
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // "1-2" leaves an unread rest and "1e999" overflows to infinity; both are refused.
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<std::int64_t> TextToInt(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // strtoll reports overflow through errno but does not clear it on success, so an old ERANGE
  // would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
  return v;
}

bool IsValidText(TValidateMode mode, const std::string& text, char sep) {
  switch (mode) {
    case TValidateMode::vmString: return true;
    case TValidateMode::vmFloat: return TextToFloat(text, sep).has_value();
    case TValidateMode::vmSigned: return TextToInt(text).has_value();
    case TValidateMode::vmUnsigned: {
      const auto v = TextToInt(text);
      return v && *v >= 0;
    }
  }
  return false;
}

std::string FloatToText(double value, char sep) {
  // Large values come out with a signed exponent, such as "1e+20", which TextToFloat reads back.
  std::string s = fmt::format("{}", value);
  for (char& c : s)
    if (c == '.') c = sep;
  return s;
}

TDateTimeParts SplitDialogTime(double startDays, double seconds) {
  TDateTimeParts p;
  zuv::DecodeDateTime(startDays + seconds / 86400.0, p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
  return p;
}

std::optional<double> JoinDialogTime(double startDays, const TDateTimeParts& p) {
  zuv::TDateTime v = 0;
  if (!zuv::TryEncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec, v)) return std::nullopt;
  // From 36526.0 to noon of the same day is 0.5 days, or 43200 seconds. Rounding to milliseconds
  // removes the noise of the day fraction; a time before startDays gives a negative result.
  const double s = (v - startDays) * 86400.0;
  return std::nearbyint(s * 1000.0) / 1000.0;
}

}  // namespace sillek
