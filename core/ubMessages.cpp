/*
 * Posts messages to windows, once or repeatedly while the queue is full. Each thread can register
 * a termination flag, which PostMessageRetry consults so that a worker asked to stop does not keep
 * waiting on a busy window.
 */
#include "core/ubMessages.h"

#include <chrono>
#include <thread>

namespace zuv {

std::atomic<bool> ApplicationClosing{false};

const std::uint32_t MsgDataFilesChanged = RegisterWindowMessageId("ZUV.DOVRANE.MSG.V1");
const std::uint32_t MsgMainHostReady = RegisterWindowMessageId("ZUV.DOVRANE.MAIN_HOST_READY.V1");

namespace {
// Holds a pointer, not a copy, so the flag must outlive its use by the thread.
thread_local const std::atomic<bool>* tTerminationFlag = nullptr;
}

void SetCurrentThreadTerminationFlag(const std::atomic<bool>* flag) { tTerminationFlag = flag; }

bool CurrentThreadTerminated() { return tTerminationFlag != nullptr && tTerminationFlag->load(); }

bool PostMessageIfAlive(WindowHandle window, std::uint32_t message, WParam wparam, std::uint8_t order,
                        std::uint8_t kind, std::uint32_t value) {
  if (ApplicationClosing.load() || window == 0 || !IsWindow(window)) return false;
  return PostToWindow(window, message, wparam, PackMessageParam(order, kind, value)) == PostResult::posted;
}

void PostMessageRetry(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam,
                      bool checkWindow, bool ignoreTerminated) {
  for (;;) {
    // Both tests run again before each attempt, so a stop request or a closing program ends the
    // retries.
    if (!ignoreTerminated && CurrentThreadTerminated()) return;
    if (checkWindow && (ApplicationClosing.load() || window == 0 || !IsWindow(window))) return;
    if (PostToWindow(window, message, wparam, lparam) != PostResult::queueFull) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace zuv
