// Messages inside one program, in place of posted window messages.
//
// A window (frame, view, wizard, progress form) that receives messages from
// worker threads implements MessageTarget. Senders do not keep pointers to
// it: they keep its WindowHandle, a number that stays safe to use after the
// window has gone (posting to it then just fails), as a window handle does.
// The GUI layer implements post() with a queued event to the GUI thread;
// tests use MessageQueue below.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

namespace zuv {

using WParam = std::uintptr_t;
using LParam = std::uintptr_t;
using WindowHandle = std::uintptr_t;  // 0 = no window

// The first message number free for the program's own messages.
constexpr std::uint32_t WM_USER = 1024;

enum class PostResult {
  posted,     // queued for the receiver
  queueFull,  // the receiver's queue is full; trying again later may work
  failed,     // no such window, or any other refusal
};

class MessageTarget {
 public:
  MessageTarget();
  virtual ~MessageTarget();
  MessageTarget(const MessageTarget&) = delete;
  MessageTarget& operator=(const MessageTarget&) = delete;

  // Queues the message for the receiver's thread; never blocks on the
  // receiver and never runs the receiver's handler in the caller's thread.
  virtual PostResult post(std::uint32_t msg, WParam wparam, LParam lparam) = 0;

  WindowHandle handle() const { return handle_; }

 protected:
  // Withdraws the handle so that no further post() reaches this object. A
  // derived class calls it first thing in its destructor, before its own
  // members go; the base destructor calls it again (harmless).
  void detachHandle();

 private:
  WindowHandle handle_;
};

// True while a target with that handle exists.
bool IsWindow(WindowHandle window);

// Posts to the target behind the handle. The target cannot be destroyed
// while the call runs. `failed` when the handle is 0 or gone.
PostResult PostToWindow(WindowHandle window, std::uint32_t msg, WParam wparam, LParam lparam);

// Message ids registered by name, as RegisterWindowMessage gives them: the
// same name always gives the same id (0xC000 upwards) within a run.
std::uint32_t RegisterWindowMessageId(std::string_view name);

// A plain thread-safe queue of messages: what tests and headless programs
// use as a window. A capacity > 0 makes post() answer queueFull when that
// many messages are waiting.
class MessageQueue : public MessageTarget {
 public:
  struct Message {
    std::uint32_t msg;
    WParam wparam;
    LParam lparam;
  };

  explicit MessageQueue(std::size_t capacity = 0) : capacity_(capacity) {}
  ~MessageQueue() override { detachHandle(); }

  PostResult post(std::uint32_t msg, WParam wparam, LParam lparam) override;

  // The oldest message, if any, without waiting.
  std::optional<Message> tryTake();
  // The oldest message, waiting up to `timeoutMs` for one.
  std::optional<Message> take(int timeoutMs);
  std::size_t size() const;
  void setCapacity(std::size_t capacity);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Message> queue_;
  std::size_t capacity_;
};

}  // namespace zuv
