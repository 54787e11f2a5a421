// The card reader's language choice, date and number formats, and the
// rules of its validating edit box and date-time dialog.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace sillek {

// 0, 1 and 2 as they are; any other value: the user's locale ($LC_ALL,
// $LC_MESSAGES, $LANG): German 0, French 2, anything else English 1.
int ResolveLanguage(int setting);
// Chooses the language once (English when formatMode is 2, French turned
// into English when noFrench), applies the formats and returns it.
int SelectLanguage(int setting, int formatMode, bool noFrench, int locDate, int locDecimalSeparator);
// The program's date, time and decimal formats from LocDate and
// LocDecimalSeparator.
void ApplyFormatSettings(int locDate, int locDecimalSeparator);

// ---- validating edit box
enum class TValidateMode { vmString, vmFloat, vmSigned, vmUnsigned };
// The character the box takes for a typed one, or nullopt when it is
// dropped. Enter (13) is dropped in the number modes (its check runs first).
std::optional<char> FilterKey(TValidateMode mode, char ch, char decimalSeparator);
bool IsValidText(TValidateMode mode, const std::string& text, char decimalSeparator);
// The text as a number; nullopt when it is not a finite one.
std::optional<double> TextToFloat(const std::string& text, char decimalSeparator);
std::optional<std::int64_t> TextToInt(const std::string& text);
// The shortest general form with the program's decimal separator.
std::string FloatToText(double value, char decimalSeparator);

// ---- date-time dialog
struct TDateTimeParts {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
};
// startDays (days since 1899-12-30) plus seconds, split for the pickers.
TDateTimeParts SplitDialogTime(double startDays, double seconds);
// The seconds after startDays for the picked parts, rounded to whole
// milliseconds (a half to the even neighbour); nullopt for an invalid date
// or time.
std::optional<double> JoinDialogTime(double startDays, const TDateTimeParts& p);

}  // namespace sillek
