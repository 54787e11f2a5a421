#include "shell/setup/ubNumberField.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/ubConvert.h"

namespace zuv {
namespace {

// The plain (point) form of a field's text, or empty when the text is not
// a number in the field's form.
std::string Normalised(std::string_view text, char sep) {
  std::string s;
  s.reserve(text.size() + 2);
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') s += text[i++];
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      s += c;
    } else if ((c == '.' || c == sep) && !point) {
      point = true;
      s += '.';
    } else {
      return {};
    }
  }
  return digits ? s : std::string();
}

template <class T>
std::optional<T> Parse(std::string_view text, char sep) {
  const std::string s = Normalised(text, sep);
  if (s.empty()) return std::nullopt;
  T v{};
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// to_chars in fixed notation gives the shortest digits that read back as
// the same value; only the separator is the program's.
template <class T>
std::string Format(T value, char sep) {
  if (!std::isfinite(value)) return "0";
  if (value == 0) value = 0;  // no "-0"
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  if (s.empty()) return "0";
  for (char& c : s)
    if (c == '.') c = sep;
  return s;
}

}  // namespace

std::optional<double> ParseNumberField(std::string_view text, char decimalSeparator) {
  return Parse<double>(text, decimalSeparator);
}
std::optional<double> ParseNumberField(std::string_view text) {
  return ParseNumberField(text, FormatSettings.DecimalSeparator);
}
std::optional<float> ParseSingleField(std::string_view text) {
  return Parse<float>(text, FormatSettings.DecimalSeparator);
}

std::string FormatNumberField(double value, char decimalSeparator) { return Format(value, decimalSeparator); }
std::string FormatNumberField(double value) { return Format(value, FormatSettings.DecimalSeparator); }
std::string FormatSingleField(float value) { return Format(value, FormatSettings.DecimalSeparator); }

}  // namespace zuv
