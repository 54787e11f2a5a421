/*
 * Registers one handler per store command with the simulator and runs one sender thread; the two
 * meet in a shared State under its mutex. A handler lets the store work out the reply, queues the
 * packets that follow and returns the answer, and the sender then takes them off the queue. The
 * simulator must outlive the attachment, whose destructor still calls it.
 */
#include "tests/sim/zuv880/flash/attach.h"

#include <chrono>

namespace zuvsim {

namespace {
constexpr std::uint16_t kCommands[] = {30, 31, 32, 33, 40, 41, 42};
}

FlashAttachment::FlashAttachment(Simulator& sim, FlashStore store) : sim_(sim), s_(std::make_shared<State>()) {
  s_->store = std::move(store);
  {
    std::lock_guard<std::mutex> lk(sim_.mutex());
    sim_.logger().storageSize = s_->store.Size();
  }
  for (std::uint16_t cmd : kCommands) {
    sim_.SetHandler(cmd, [s = s_, cmd](const Frame& req) -> std::optional<Frame> {
      Reply r;
      {
        std::lock_guard<std::mutex> lk(s->mu);
        s->requests.push_back(req);
        s->store.Handle(cmd, req.payload, r);
        for (auto& p : r.after) s->queue.push_back(std::move(p));
      }
      s->cv.notify_all();
      Frame f;
      f.status = r.status;
      f.payload = std::move(r.payload);
      return f;
    });
  }
  thread_ = std::thread(&FlashAttachment::Sender, std::ref(sim_), s_);
}

FlashAttachment::~FlashAttachment() {
  // Handlers come off before the thread is stopped; a call already under way keeps the state alive
  // through its own shared pointer.
  for (std::uint16_t cmd : kCommands) sim_.SetHandler(cmd, nullptr);
  {
    std::lock_guard<std::mutex> lk(s_->mu);
    s_->stop = true;
  }
  s_->cv.notify_all();
  thread_.join();
}

std::vector<Frame> FlashAttachment::Requests() const {
  std::lock_guard<std::mutex> lk(s_->mu);
  return s_->requests;
}

void FlashAttachment::Sender(Simulator& sim, std::shared_ptr<State> s) {
  std::unique_lock<std::mutex> lk(s->mu);
  for (;;) {
    s->cv.wait(lk, [&] { return s->stop || !s->queue.empty(); });
    if (s->stop) return;
    // Let the answer go out first.
    lk.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lk.lock();
    while (!s->queue.empty() && !s->stop) {
      Packet p = std::move(s->queue.front());
      s->queue.pop_front();
      // Sending happens without the lock, so handlers and Edit can go on meanwhile; stop is looked
      // at again before the next packet.
      lk.unlock();
      if (p.hangUp) {
        sim.HangUp();
        lk.lock();
        continue;
      }
      Frame f;
      f.cmd = p.cmd;
      f.status = p.status;
      f.payload = std::move(p.payload);
      sim.SendUnsolicited(f);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      lk.lock();
    }
  }
}

}  // namespace zuvsim
