// The texts of the card reader's error numbers (the error type itself is
// sillek/common's, so that the workers need nothing of the application).
#pragma once
#include <string>

#include "sillek/common/uZuvError.h"

namespace sillek {

// The text of an error number in the current language. A number without a
// text gives the generic text with the number, "\n\r" and the last
// exception text.
std::string ErrorText(int number);
// The generic text with the number 0, "\n\r\n\r" and the message.
std::string ExceptionText(const std::string& message);

}  // namespace sillek
