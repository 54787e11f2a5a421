// A mutex whose Lock gives up when a context ends. Unlike std::mutex it may
// be released by another thread than the one that took it, which the
// readiness wait of the device link needs.
#pragma once
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "tarnic/pkg/ctxmutex/context.h"

namespace tarnic {

class CtxMutex {
 public:
  Error Lock(const Context& ctx) {
    std::unique_lock<std::mutex> lk(m_);
    while (!token_) {
      if (Error e = ctx.Err()) return e;
      cv_.wait_for(lk, std::chrono::milliseconds(5));
    }
    token_ = false;
    return {};
  }
  bool TryLock() {
    std::lock_guard<std::mutex> lk(m_);
    if (!token_) return false;
    token_ = false;
    return true;
  }
  void Unlock() {
    {
      std::lock_guard<std::mutex> lk(m_);
      if (token_) {
        std::fputs("unlock of unlocked CtxMutex\n", stderr);
        std::abort();
      }
      token_ = true;
    }
    cv_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool token_ = true;
};

}  // namespace tarnic
