// Value texts of the card models.
#pragma once
#include <cstdint>
#include <string>

namespace sillek {

// The shortest text that reads back as the same single, with the program's
// decimal separator ("general" format).
std::string GeneralValueText(float value);
// The value with a fixed count of decimals ("0.00" has two), with the
// program's decimal separator.
std::string FixedValueText(double value, int decimals);
// A value by the loggers' 8-bit display format code: 1 to 5 give 0 to 4
// decimals, every other code the "0.000E+00" form.
std::string FormatCodeValueText(std::uint8_t code, float value);
// The degree unit: "°C", or "*C" where the UI asks for plain texts.
std::string DegreeUnit();
void SetAsianUnitText(bool on);

}  // namespace sillek
