#include "sillek/app/uErrors.h"

#include <fmt/printf.h>

#include "sillek/app/uLanguage.h"

namespace sillek {

namespace {
struct TErrorRow {
  int Number;
  TSillekText Key;
};
constexpr TErrorRow kErrors[] = {
    {2, rsErrOpenSerialPort},
    {3, rsErrAbortByUser},
    {4, rsErrUnknownCommand},
    {5, rsErrSerialPort},
    {6, rsErrNoModules},
    {7, rsErrRecordActive},
    {8, rsErrRecordStarted},
    {9, rsErrNotInitialised},
    {10, rsErrUnknownFunction},
    {11, rsErrNoBaseModule},
    {12, rsErrNoAnswerYet},
    {13, rsErrWrongParameters},
    {14, rsErrUnknownException},
    {15, rsErrZuvException},
    {20, rsErrNoRecords},
    {21, rsErrAbortByUser},
    {22, rsErrConfigurationMode},
    {30, rsErrUnknownVersion},
    {31, rsErrWrongPassword},
    {32, rsErrNoValveTester},
    {41, rsErrFormatting},
    {42, rsErrOtherSerialNumber},
    {43, rsErrOtherStructure},
    {105, rsErrRadioActive},
    {1001, rsErrSensorChange},
    {1002, rsErrCannotStartRecording},
};

// The generic text keeps exactly one %d; a translation that lost it would
// make printf read an argument that is not there, so the English text is
// used then.
std::string Generic(int number) {
  std::string f = LoadLangString(rsFatalException);
  const auto pos = f.find("%d");
  if (pos == std::string::npos || f.find('%', pos + 2) != std::string::npos) f = "Fatal Exception %d has occurred!";
  return fmt::sprintf(f, number);
}
}  // namespace

std::string ErrorText(int number) {
  for (const auto& e : kErrors)
    if (e.Number == number) return LoadLangString(e.Key);
  return Generic(number) + "\n\r" + LastExceptionText();
}

std::string ExceptionText(const std::string& message) { return Generic(0) + "\n\r\n\r" + message; }

}  // namespace sillek
