/*
 * Keeps cancellation in a chain of shared states: a child points to its parent, and Err walks from
 * a context up to the root, so an ended ancestor ends everything below it. Cancel wakes only those
 * waiting on the same state.
 */
#include "tarnic/pkg/ctxmutex/context.h"

#include <algorithm>

namespace tarnic {

Context Context::Background() { return Context(std::make_shared<State>()); }

Context Context::WithCancel() const {
  auto s = std::make_shared<State>();
  s->parent = s_;
  return Context(s);
}

Context Context::WithTimeout(Clock::duration d) const {
  auto s = std::make_shared<State>();
  s->parent = s_;
  s->deadline = Clock::now() + d;
  return Context(s);
}

void Context::Cancel() const {
  {
    std::lock_guard<std::mutex> lk(s_->m);
    // Stored under the mutex so that a waiter that has just checked the flag can't miss the
    // notification before it sleeps.
    s_->cancelled.store(1);
  }
  s_->cv.notify_all();
}

void Context::CancelFromSignal() const { s_->cancelled.store(1); }

Error Context::Err() const {
  const auto now = Clock::now();
  for (const State* s = s_.get(); s; s = s->parent.get()) {
    if (s->cancelled.load()) return Error::Canceled();
    if (s->deadline && now >= *s->deadline) return Error::DeadlineExceeded();
  }
  return {};
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  std::optional<Clock::time_point> d;
  for (const State* s = s_.get(); s; s = s->parent.get()) {
    if (s->deadline && (!d || *s->deadline < *d)) d = s->deadline;
  }
  return d;
}

Error Context::WaitDone(Clock::duration slice) const {
  auto until = Clock::now() + slice;
  if (auto d = Deadline()) until = std::min(until, *d);
  {
    std::unique_lock<std::mutex> lk(s_->m);
    s_->cv.wait_until(lk, until, [&] { return s_->cancelled.load() != 0; });
  }
  return Err();
}

Error Context::Sleep(Clock::duration d) const {
  const auto end = Clock::now() + d;
  while (true) {
    if (Error e = Err()) return e;
    const auto now = Clock::now();
    if (now >= end) return {};
    // Slices of at most 10 ms limit how late a cancelled ancestor or CancelFromSignal is noticed,
    // as neither wakes this wait.
    WaitDone(std::min<Clock::duration>(end - now, std::chrono::milliseconds(10)));
  }
}

}  // namespace tarnic
