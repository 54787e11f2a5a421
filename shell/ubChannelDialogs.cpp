/*
 * Reads, checks and formats what the channel dialogs' text fields hold. ParseNumberField is the
 * gate for typed numbers: the two-point calculation and StoreFormatFields both go through it, and
 * NumberFieldText writes numbers in a form it accepts. The remaining functions supply padded
 * names, format patterns and captions; none keeps state between calls.
 */
#include "shell/ubChannelDialogs.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zuv::shell {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters of a UTF-8 text (its lead bytes).
std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  // Skips continuation bytes (10xxxxxx), so "°C" counts as 2 although it takes 3 bytes.
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

// Accepts an optional minus, digits and at most one point, with no spaces, plus sign, exponent or
// decimal comma. Anything else, including an empty text, "-" or ".", gives nullopt.
std::optional<double> ParseNumberField(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  // from_chars takes neither a leading point nor a trailing one alone in
  // every form the mask allows: give it a digit on each side.
  std::string s(text);
  // The sign goes first so that the front test sees the point: "-.5" turns into ".5", "0.5" and
  // finally -0.5.
  const bool negative = !s.empty() && s.front() == '-';
  if (negative) s.erase(0, 1);
  if (s.front() == '.') s.insert(0, "0");
  if (s.back() == '.') s += '0';
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

std::string NumberFieldText(double value) {
  if (!std::isfinite(value)) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  std::string s(buf);
  // The fields take no exponent: write such values out in full.
  if (s.find_first_of("eE") != std::string::npos) {
    // 1e-07 becomes 0.000000100000000 here and "0.0000001" once the zeros are cut. For a whole
    // number the cut stops at the point, which is then removed as well.
    std::snprintf(buf, sizeof buf, "%.15f", value);
    s = buf;
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

TCalcResult TwoPointGainZero(std::string_view out1, std::string_view in1, std::string_view out2,
                             std::string_view in2) {
  // An unfilled field is no error: the default result comes back before the outcome is set to
  // Error.
  if (out1.empty() || in1.empty() || out2.empty() || in2.empty()) return {};
  const auto o1 = ParseNumberField(out1), i1 = ParseNumberField(in1);
  const auto o2 = ParseNumberField(out2), i2 = ParseNumberField(in2);
  TCalcResult r;
  r.outcome = TCalcOutcome::Error;
  if (!o1 || !i1 || !o2 || !i2 || *i1 == *i2) return r;
  // Line through both points: inputs 4 and 20 with outputs 0 and 100 give gain 100 / 16 = 6.25 and
  // zero 100 - 6.25 * 20 = -25. Equal inputs were refused above, as they would divide by zero.
  const double gain = (*o2 - *o1) / (*i2 - *i1);
  const double zero = *o2 - gain * *i2;
  if (!std::isfinite(gain) || !std::isfinite(zero)) return r;
  return {TCalcOutcome::Computed, gain, zero};
}

std::string PadQuantityText(std::string_view text) {
  std::string s(text);
  // Pads by characters, not bytes; a text that is already longer is returned whole, not cut.
  for (std::size_t n = CharCount(text); n < static_cast<std::size_t>(kQuantityTextLength); ++n) s += ' ';
  return s;
}

std::string DisplayFormatText(int fmt) {
  static const char* const kTexts[kDisplayFormatCount] = {"0", "0.0", "0.00", "0.000", "0.0000"};
  return fmt >= 0 && fmt < kDisplayFormatCount ? kTexts[fmt] : "0";
}

TFormatDialogTexts FormatDialogTexts(int mode, int channel) {
  TFormatDialogTexts t;
  switch (mode) {
    case 0:
    case 1:
      t.caption = std::string(LoadLangString(mode == 0 ? rsCustomBaseQuantitySettings : rsCustomOutputQuantitySettings));
      t.baseGroup = std::string(LoadLangString(mode == 0 ? rsFactorySettings : rsOutputQuantity));
      t.userGroup = std::string(LoadLangString(rsCustomSettings));
      t.showCheck = true;
      break;
    case 2:
      t.caption = FormatLangString(rsChangeDeviceQuantityOfChannel, channel + 1);
      t.baseGroup = std::string(LoadLangString(rsFactorySettings));
      t.userGroup = std::string(LoadLangString(rsNewQuantityGroup));
      t.showCheck = false;
      break;
    default: t.caption = "??"; break;
  }
  return t;
}

bool StoreFormatFields(const TFormatFields& fields, TChannelFormatData& data) {
  const std::optional<double> gain = ParseNumberField(fields.gain);
  const std::optional<double> ofs = ParseNumberField(fields.ofs);
  // Checked before the first write, so false leaves data untouched.
  if (!gain || !ofs || fields.fmt < 0 || fields.fmt >= kDisplayFormatCount) return false;
  data.sUserName = PadQuantityText(fields.name);
  data.sUserUnit = PadQuantityText(fields.unit);
  data.nUserFmt = static_cast<std::uint8_t>(fields.fmt);
  data.dGain = *gain;
  data.dOfs = *ofs;
  data.bUserName = fields.useCustom;
  return true;
}

}  // namespace zuv::shell
