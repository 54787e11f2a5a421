// The one exception type of the device layer and its codes.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zuv {

enum TZuvExceptionCode : std::uint8_t {
  tecNO_ZUV_EXCEPTION = 0,
  tecINVALID_ZUV_EXCEPTION_CODE,
  tecCANCEL,
  tecPORT_OPEN,
  tecPORT_ERROR,
  tecCOMMAND_ANSWER,
  tecORDER_UNKNOWN,
  tecTHREAD_CREATE,
  tecPROGRESSFORM_CREATE,
  tecCHANNEL_INVALID,
  tecTASK_INVALID,
  tecCONFIG_CHANNEL_INVALID,
  tecRECORD_EMPTY_SELECTION,
  tecRECORD_RUNNING,
  tecRECORD_RUNNING_WLAN,
  tecKE_UNEXPECTED_ANSWER,
  tecKE_ERROR,
  tecKE_TIMEOUT,
  tecKE_CRC,
  tecKE_POR,
  tecJSON_INVALID,
  tecFORMAT,
  tecCHANNEL_READ_FAILED,
  tecSETUP_READ_FAILED,
  tecSETUP_WRITE_FAILED,
  tecLOGGER_LOCKED,
  tecRECORD_STATUS_FAILED,
  tecRECORD_CHANGE_UNCONFIRMED,
  tecRECORD_CHANGE_FAILED,
};

// Port open, link error and wrong answer: the communication errors.
inline bool IsCommunicationError(TZuvExceptionCode code) {
  return code == tecPORT_OPEN || code == tecPORT_ERROR || code == tecCOMMAND_ANSWER;
}

class EZuv : public std::runtime_error {
 public:
  // Message "ZUV Exception: <code>".
  explicit EZuv(TZuvExceptionCode code);
  // A plain message without a code (ExceptionCode 0); the worker reports it
  // as tecINVALID_ZUV_EXCEPTION_CODE.
  explicit EZuv(const std::string& message);
  explicit EZuv(const char* message) : EZuv(std::string(message)) {}

  TZuvExceptionCode ExceptionCode = tecNO_ZUV_EXCEPTION;
};

// The text of a step that only reported failure.
inline constexpr const char* kTaskNotCompleted = "Task not completed successfully!";

}  // namespace zuv
