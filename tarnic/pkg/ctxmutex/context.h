// A cancellation context for the tasks of one run: cancelled explicitly, by
// an ancestor, or by a deadline. Waiters poll it in short slices or wait on
// WaitDone, which wakes at once when this very context is cancelled.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "tarnic/pkg/ctxmutex/error.h"

namespace tarnic {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that never ends.
  static Context Background();

  // A child that ends with this one or when Cancel() is called on it.
  Context WithCancel() const;
  // A child that also ends at the deadline.
  Context WithTimeout(Clock::duration d) const;

  // Cancels this context and so all of its children. Safe from any thread;
  // CancelFromSignal is the async-signal-safe form (a single atomic store).
  void Cancel() const;
  void CancelFromSignal() const;

  // The error once the context has ended: Canceled or DeadlineExceeded.
  Error Err() const;
  bool Done() const { return !Err().ok(); }
  std::optional<Clock::time_point> Deadline() const;

  // Waits up to `slice` (never past the deadline) or until this context is
  // cancelled; returns Err().
  Error WaitDone(Clock::duration slice) const;

  // Sleeps for d unless the context ends first; returns Err().
  Error Sleep(Clock::duration d) const;

 private:
  struct State {
    std::shared_ptr<State> parent;
    std::optional<Clock::time_point> deadline;
    std::atomic<int> cancelled{0};
    std::mutex m;
    std::condition_variable cv;
  };
  explicit Context(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<State> s_;
};

}  // namespace tarnic
