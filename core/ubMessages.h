// The messages between workers, controllers and windows: their numbers, the
// packing of order, kind and value into LPARAM, the two posting routines and
// the program-wide closing flag.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/utOrder.h"
#include "platform/MessageTarget.h"

namespace zuv {

// The kind byte of a framework message: in a progress message what the
// value is, in a finish message the result.
enum TZuvMessage : std::uint8_t {
  msgOK = 0,
  msgEXCEPTION = 1,
  msgCLOSE = 2,
  msgPROGRESS = 3,
  msgPROGRESS_TEXT = 4,
  msgPROGRESS_UPDATE_MAX = 5,
  msgSTART = 6,
};

// Port identification finished; wParam 0, LPARAM the port id (not packed).
constexpr std::uint32_t WM_ZUV_PORT_IDENTIFIED = WM_USER + 2;
// Progress of an order; wParam controller id, LPARAM pack(order, kind, value).
constexpr std::uint32_t WM_ZUV_PROGRESS = WM_USER + 3;
// An order finished; wParam controller id, LPARAM pack(order, result, code or flag).
constexpr std::uint32_t WM_ZUV_FINISHED = WM_USER + 5;
// Live values are waiting; wParam controller id, LPARAM pack(order, 0, 0).
constexpr std::uint32_t WM_ZUV_LIVE_VALUES = WM_USER + 13;

// order shl 24 or kind shl 16 or (value and $FFFF).
constexpr std::uint32_t PackMessageParam(std::uint8_t order, std::uint8_t kind, std::uint32_t value) {
  return (static_cast<std::uint32_t>(order) << 24) | (static_cast<std::uint32_t>(kind) << 16) |
         (value & 0xFFFFu);
}

struct TMessageParam {
  TOrder order;
  TZuvMessage kind;
  std::uint16_t value;
};

constexpr TMessageParam UnpackMessageParam(LParam lparam) {
  return {static_cast<TOrder>((lparam >> 24) & 0xFF), static_cast<TZuvMessage>((lparam >> 16) & 0xFF),
          static_cast<std::uint16_t>(lparam & 0xFFFF)};
}

inline void UnpackMessageParam(LParam lparam, TOrder& order, TZuvMessage& kind, std::uint16_t& value) {
  const TMessageParam p = UnpackMessageParam(lparam);
  order = p.order;
  kind = p.kind;
  value = p.value;
}

// Set by the main window's close, before views and controllers go. From
// then on no framework message is posted.
extern std::atomic<bool> ApplicationClosing;

// Registered by name at start-up: Sillek's "files saved" broadcast and the
// main window's note to itself that it is shown.
extern const std::uint32_t MsgDataFilesChanged;
extern const std::uint32_t MsgMainHostReady;

// Returns False without posting when the program is closing, the window is
// 0 or gone; otherwise posts once and returns whether that worked. A full
// queue is not retried.
bool PostMessageIfAlive(WindowHandle window, std::uint32_t message, WParam wparam, std::uint8_t order,
                        std::uint8_t kind, std::uint32_t value);

// Posts `lparam` unchanged and retries, 1 ms apart, as long as the
// receiver's queue is full. Gives up without posting when the calling worker
// has been asked to terminate (unless ignoreTerminated), or, with
// checkWindow, when the program is closing or the window is 0 or gone. Any
// other failure ends it too. Never throws.
void PostMessageRetry(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam,
                      bool checkWindow, bool ignoreTerminated);

// The termination request of the calling thread, as PostMessageRetry sees
// it. A worker thread sets its own flag at its start (nullptr: not a worker).
void SetCurrentThreadTerminationFlag(const std::atomic<bool>* flag);
bool CurrentThreadTerminated();

}  // namespace zuv
