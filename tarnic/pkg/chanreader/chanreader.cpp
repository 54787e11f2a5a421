/*
 * Passes bytes between threads through a bounded queue; Put waits for room and Get for data, both
 * on one condition variable.
 */
#include "tarnic/pkg/chanreader/chanreader.h"

namespace tarnic {

Error BytePipe::Put(const Context& ctx, const std::uint8_t* data, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    std::unique_lock<std::mutex> lk(m_);
    while (q_.size() >= cap_ && !closed_) {
      if (Error e = ctx.Err()) return e;
      // The end of a context does not notify cv_, so the wait is cut into 10 ms slices to check it
      // again.
      cv_.wait_for(lk, std::chrono::milliseconds(10));
    }
    if (closed_) return Error::New("write on closed pipe");
    while (done < len && q_.size() < cap_) q_.push_back(data[done++]);
    lk.unlock();
    cv_.notify_all();
  }
  return {};
}

void BytePipe::Close() {
  {
    std::lock_guard<std::mutex> lk(m_);
    closed_ = true;
  }
  cv_.notify_all();
}

std::size_t BytePipe::Get(const Context& ctx, std::uint8_t* buf, std::size_t len, Error& err) {
  std::size_t got = 0;
  std::unique_lock<std::mutex> lk(m_);
  while (got < len) {
    if (!q_.empty()) {
      while (got < len && !q_.empty()) {
        buf[got++] = q_.front();
        q_.pop_front();
      }
      cv_.notify_all();
      continue;
    }
    // Looked at only when the queue is empty, so bytes stored before Close are delivered ahead of
    // Eof.
    if (closed_) {
      err = Error::Eof();
      return got;
    }
    if (Error e = ctx.Err()) {
      err = e;
      return got;
    }
    cv_.wait_for(lk, std::chrono::milliseconds(10));
  }
  return got;
}

}  // namespace tarnic
