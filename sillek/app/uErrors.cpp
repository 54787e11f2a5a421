#include "sillek/app/uErrors.h"

#include <fmt/printf.h>

#include <mutex>

#include "sillek/app/uLanguage.h"

namespace sillek {

namespace {
constexpr std::uint16_t kKeyFatal = 64712;

struct TErrorRow {
  int Number;
  std::uint16_t Key;
};
constexpr TErrorRow kErrors[] = {
    {2, 64713},  {3, 64714},  {4, 64715},  {5, 64716},  {6, 64717},  {7, 64718},    {8, 64719},
    {9, 64689},  {10, 64690}, {11, 64691}, {12, 64692}, {13, 64693}, {14, 64694},   {15, 64688},
    {20, 64695}, {21, 64714}, {22, 64697}, {30, 64698}, {31, 64699}, {32, 64700},   {41, 64701},
    {42, 64702}, {43, 64703}, {105, 64672}, {1001, 64673}, {1002, 64674},
};

std::mutex gLastMutex;
std::string gLastText;

// The generic text keeps exactly one %d; a translation that lost it would
// make printf read an argument that is not there, so the English text is
// used then.
std::string Generic(int number) {
  std::string f = LoadLangString(kKeyFatal);
  const auto pos = f.find("%d");
  if (pos == std::string::npos || f.find('%', pos + 2) != std::string::npos) f = "Fatal Exception %d has occurred!";
  return fmt::sprintf(f, number);
}
}  // namespace

void SetLastExceptionText(const std::string& text) {
  std::lock_guard<std::mutex> lock(gLastMutex);
  gLastText = text;
}

std::string LastExceptionText() {
  std::lock_guard<std::mutex> lock(gLastMutex);
  return gLastText;
}

std::string ErrorText(int number) {
  for (const auto& e : kErrors)
    if (e.Number == number) return LoadLangString(e.Key);
  return Generic(number) + "\n\r" + LastExceptionText();
}

std::string ExceptionText(const std::string& message) { return Generic(0) + "\n\r\n\r" + message; }

bool IsCancelError(int number) { return number == kErrAbort || number == kErrCancelDialog; }

}  // namespace sillek
