// The card reader's error: EZuv carries an error number that the window
// turns into a text of the UI language. Workers raise it by number; the
// numbers 3 (a worker was asked to stop) and 21 (the user cancelled the
// save dialog) are cancels and are never shown.
#pragma once
#include <stdexcept>
#include <string>

namespace sillek {

constexpr int kErrAbort = 3;
constexpr int kErrCancelDialog = 21;
constexpr int kErrUnknownVersion = 30;

class EZuv : public std::runtime_error {
 public:
  explicit EZuv(int number, const std::string& message = {}) : std::runtime_error(message), iException(number) {}
  int iException;
};

// The message of the exception a worker caught last; the window reads it
// after the worker's error report.
void SetLastExceptionText(const std::string& text);
std::string LastExceptionText();

// Whether an error of a worker is shown at all (cancels are not).
bool IsCancelError(int number);

}  // namespace sillek
