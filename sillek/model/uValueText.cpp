/*
 * Formats numbers with a point as fmt writes them, then puts in the program's decimal separator.
 */
#include "sillek/model/uValueText.h"

#include <fmt/format.h>

#include <atomic>

#include "core/ubConvert.h"

namespace sillek {

namespace {
std::atomic<bool> gAsianUnitText{false};

std::string WithSeparator(std::string s) {
  const char sep = zuv::FormatSettings.DecimalSeparator;
  if (sep != '.')
    for (char& c : s)
      if (c == '.') c = sep;
  return s;
}
}  // namespace

std::string GeneralValueText(float value) { return WithSeparator(fmt::format("{}", value)); }

std::string FixedValueText(double value, int decimals) {
  return WithSeparator(fmt::format("{:.{}f}", value, decimals < 0 ? 0 : decimals));
}

std::string FormatCodeValueText(std::uint8_t code, float value) {
  // Code 3, for example, gives two decimals.
  if (code >= 1 && code <= 5) return FixedValueText(value, code - 1);
  return WithSeparator(fmt::format("{:.3E}", static_cast<double>(value)));
}

// The literal is split because a hex escape takes in every hex digit that follows, and C is one.
std::string DegreeUnit() { return gAsianUnitText ? "*C" : "\xC2\xB0" "C"; }
void SetAsianUnitText(bool on) { gAsianUnitText = on; }

}  // namespace sillek
