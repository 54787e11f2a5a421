/*
 * Converts between the channel dialogs' field texts and their numbers and records. Number fields
 * are read through ParseNumberField, whose missing result becomes an Error outcome or a false
 * return, so the caller has to look at the answer before using the values. No state is kept
 * between calls.
 */
#include "shell/setup/ubChannelDialogs.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "shell/setup/ubNumberField.h"

namespace zuv::shell {
namespace {

// Characters of a UTF-8 text (its lead bytes).
std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so only the other bytes are counted: "°C" is
  // three bytes but two characters.
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string GainOffsetText(double value) {
  const auto single = static_cast<float>(value);
  // A double 0.1 differs from the widened 0.1f, so it takes the second path; both still show as
  // "0.1".
  return static_cast<double>(single) == value ? FormatSingleField(single) : FormatNumberField(value);
}

TCalcResult TwoPointGainZero(std::string_view out1, std::string_view in1, std::string_view out2,
                             std::string_view in2) {
  // Must come before parsing: an empty text also parses to nothing and would turn Incomplete into
  // Error.
  if (out1.empty() || in1.empty() || out2.empty() || in2.empty()) return {};
  const auto o1 = ParseNumberField(out1), i1 = ParseNumberField(in1);
  const auto o2 = ParseNumberField(out2), i2 = ParseNumberField(in2);
  TCalcResult r;
  r.outcome = TCalcOutcome::Error;
  if (!o1 || !i1 || !o2 || !i2 || *i1 == *i2) return r;
  const double gain = (*o2 - *o1) / (*i2 - *i1);
  // Example: in 4 and 20, out 0 and 100 give gain 100 / 16 = 6.25 and zero 100 - 6.25 * 20 = -25.
  const double zero = *o2 - gain * *i2;
  if (!std::isfinite(gain) || !std::isfinite(zero)) return r;
  return {TCalcOutcome::Computed, gain, zero};
}

std::string PadQuantityText(std::string_view text) {
  std::string s(text);
  // Counts characters, not bytes, so "°C" gets four blanks. A longer text is not cut.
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
      // The channel is 0-based in the record but counted from 1 on screen.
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
