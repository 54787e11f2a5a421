/*
 * Holds one error text for the whole process behind a mutex, so one thread can set it while
 * another reads it.
 */
#include "sillek/common/uZuvError.h"

#include <mutex>

namespace sillek {

namespace {
std::mutex gLastMutex;
std::string gLastText;
}  // namespace

void SetLastExceptionText(const std::string& text) {
  std::lock_guard<std::mutex> lock(gLastMutex);
  gLastText = text;
}

// Returns a copy, because a reference would outlive the lock.
std::string LastExceptionText() {
  std::lock_guard<std::mutex> lock(gLastMutex);
  return gLastText;
}

bool IsCancelError(int number) { return number == kErrAbort || number == kErrCancelDialog; }

}  // namespace sillek
