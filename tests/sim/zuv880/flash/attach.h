// Puts a recording store into the ZUV880 simulator: its commands are
// answered from the store, and the packets the logger sends on its own
// after an answer (sector data, format progress) follow it, a little apart
// as a real logger's would.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/sim/zuv880/flash/flashstore.h"
#include "tests/sim/zuv880/sim.h"

namespace zuvsim {

class FlashAttachment {
 public:
  // Also sets the logger's storage size to the store's.
  FlashAttachment(Simulator& sim, FlashStore store);
  ~FlashAttachment();
  FlashAttachment(const FlashAttachment&) = delete;
  FlashAttachment& operator=(const FlashAttachment&) = delete;

  // Changes to the store (faults, state) under its lock.
  template <class F>
  void Edit(F f) {
    std::lock_guard<std::mutex> lk(s_->mu);
    f(s_->store);
  }
  // Commands of the store the logger has seen, in order.
  std::vector<Frame> Requests() const;

 private:
  // Shared with the simulator's handlers, which may still run while the
  // attachment goes away.
  struct State {
    FlashStore store;
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Packet> queue;
    std::vector<Frame> requests;
    bool stop = false;
  };
  static void Sender(Simulator& sim, std::shared_ptr<State> s);

  Simulator& sim_;
  std::shared_ptr<State> s_;
  std::thread thread_;
};

}  // namespace zuvsim
