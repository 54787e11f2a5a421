// A bounded, closable queue between tasks, in the manner of a buffered
// channel: TrySend never blocks, Send and Recv wait with a context.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "tarnic/pkg/ctxmutex/context.h"

namespace tarnic {

template <class T>
class Chan {
 public:
  explicit Chan(std::size_t capacity) : cap_(capacity) {}

  // False when full or closed.
  bool TrySend(T v) {
    {
      std::lock_guard<std::mutex> lk(m_);
      if (closed_ || q_.size() >= cap_) return false;
      q_.push_back(std::move(v));
    }
    cv_.notify_all();
    return true;
  }

  // Waits for room; an error when the context ends or the queue is closed.
  Error Send(const Context& ctx, T v) {
    std::unique_lock<std::mutex> lk(m_);
    while (!closed_ && q_.size() >= cap_) {
      if (Error e = ctx.Err()) return e;
      cv_.wait_for(lk, std::chrono::milliseconds(10));
    }
    if (closed_) return Error::New("send on closed channel");
    q_.push_back(std::move(v));
    lk.unlock();
    cv_.notify_all();
    return {};
  }

  // The next value; nullopt once the queue is closed and empty. With a
  // context, ended context gives nullopt too and sets *err.
  std::optional<T> Recv(const Context& ctx, Error* err = nullptr) {
    std::unique_lock<std::mutex> lk(m_);
    while (q_.empty() && !closed_) {
      if (Error e = ctx.Err()) {
        if (err) *err = e;
        return std::nullopt;
      }
      cv_.wait_for(lk, std::chrono::milliseconds(10));
    }
    if (q_.empty()) return std::nullopt;
    T v = std::move(q_.front());
    q_.pop_front();
    lk.unlock();
    cv_.notify_all();
    return v;
  }

  std::optional<T> TryRecv() {
    std::lock_guard<std::mutex> lk(m_);
    if (q_.empty()) return std::nullopt;
    T v = std::move(q_.front());
    q_.pop_front();
    cv_.notify_all();
    return v;
  }

  void Close() {
    {
      std::lock_guard<std::mutex> lk(m_);
      closed_ = true;
    }
    cv_.notify_all();
  }
  bool Closed() const {
    std::lock_guard<std::mutex> lk(m_);
    return closed_;
  }
  std::size_t Size() const {
    std::lock_guard<std::mutex> lk(m_);
    return q_.size();
  }

 private:
  const std::size_t cap_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<T> q_;
  bool closed_ = false;
};

}  // namespace tarnic
