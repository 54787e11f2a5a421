// The rules of the two channel dialogs the device wizards open, apart from
// the widgets: the two-point calculation of gain and zero, and the fields
// of the channel format dialog (number fields, the six-character names,
// the display formats, the texts of each mode). The records are what the
// wizards hand in and get back.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ucLanguage.h"

namespace zuv::shell {

struct TChannelCalcData {
  std::string sOutName, sOutUnit;  // the set values' label and unit
  std::string sInName, sInUnit;    // the actual values' label and unit
  double dGain = 1;
  double dOfs = 0;
};

struct TChannelFormatData {
  int mode = 0;     // 0 base quantity, 1 display quantity, 2 device quantity
  int channel = 0;  // 0-based
  bool bUserName = false;
  std::string sBaseName, sBaseUnit;
  std::uint8_t nBaseFmt = 0;
  std::string sUserName, sUserUnit;
  double dGain = 1;
  double dOfs = 0;
  std::uint8_t nUserFmt = 0;
};

// The text the gain and zero fields show for a value: the shortest text
// of the single the logger keeps when the value is one (0.1f shows "0.1",
// not "0.100000001490116"), else that of the double; read back with
// ParseNumberField (shell/setup/ubNumberField.h).
std::string GainOffsetText(double value);

enum class TCalcOutcome : std::uint8_t {
  Incomplete,  // a field is empty: the dialog stays open without a word
  Error,       // "Gain and offset cannot be calculated!"
  Computed,
};
struct TCalcResult {
  TCalcOutcome outcome = TCalcOutcome::Incomplete;
  double gain = 0, zero = 0;
};
// Gain and zero through the points (in1, out1) and (in2, out2). Equal
// actual values or a result that is not finite give an error: a division
// by zero raises nothing and would hand on an infinity.
TCalcResult TwoPointGainZero(std::string_view out1, std::string_view in1, std::string_view out2,
                             std::string_view in2);

// The names and units of the dialog's custom quantity are padded with
// blanks to at least this many characters.
inline constexpr int kQuantityTextLength = 6;
std::string PadQuantityText(std::string_view text);
// "0", "0.0" .. "0.0000" for 0..4; "0" for any other value.
std::string DisplayFormatText(int fmt);
inline constexpr int kDisplayFormatCount = 5;

// The texts of the dialog in a mode; unset: the text stays as it is.
struct TFormatDialogTexts {
  std::string caption;
  std::optional<std::string> baseGroup, userGroup;
  std::optional<bool> showCheck;
};
TFormatDialogTexts FormatDialogTexts(int mode, int channel);

// What the user left in the dialog's custom fields.
struct TFormatFields {
  std::string name, unit;
  int fmt = 0;
  std::string gain, ofs;
  bool useCustom = false;
};
// Stores the fields into the record when every one is valid; otherwise the
// record is left as it was and the answer is false. Each field is checked
// before anything is stored, so a bad gain or zero cannot leave a record
// with a new name and the old gain.
bool StoreFormatFields(const TFormatFields& fields, TChannelFormatData& data);

}  // namespace zuv::shell
