/*
 * Builds the exception's message; a code is written there as its decimal number.
 */
#include "core/ubExceptions.h"

namespace zuv {

EZuv::EZuv(TZuvExceptionCode code)
    : std::runtime_error("ZUV Exception: " + std::to_string(static_cast<unsigned>(code))),
      ExceptionCode(code) {}

EZuv::EZuv(const std::string& message) : std::runtime_error(message) {}

}  // namespace zuv
