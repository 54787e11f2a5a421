// The one text form of numbers in the setup screens' fields: what a field
// shows and what it reads back. A field is filled with the program's
// decimal separator (FormatSettings.DecimalSeparator) and takes that
// separator or a point, an optional leading minus sign, digits and at most
// one separator; no exponent, no thousands grouping, no blanks.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zuv {

// The value of a field's text; none for an empty text, "-", ".", a second
// separator or any other character, and for values out of range.
std::optional<double> ParseNumberField(std::string_view text, char decimalSeparator);
std::optional<double> ParseNumberField(std::string_view text);  // the program's separator
// A single-precision value read from a field: none also where it does not
// fit a float.
std::optional<float> ParseSingleField(std::string_view text);

// The shortest text that reads back as the same value, written out without
// an exponent ("0.1" for the float 0.1f, not "0.100000001490116").
std::string FormatNumberField(double value, char decimalSeparator);
std::string FormatNumberField(double value);  // the program's separator
std::string FormatSingleField(float value);   // shortest text of the float itself

}  // namespace zuv
