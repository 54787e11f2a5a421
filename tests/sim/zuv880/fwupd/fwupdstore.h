// The simulated logger's firmware store: images received with the
// firmware-control and data commands (90, 91), each checked against its
// declared size and CRC-32 when the transfer is done; images marked ready
// are taken at the next warm reset, after which the logger is gone from the
// bus for a while and comes back running the new versions.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/zuv880/sim.h"

namespace zuvsim {

struct FwupdState {
  // What the logger runs after it took a new image (application, network core).
  std::string appVersionAfter = "v1.5.0-g5e6f7a8";
  std::uint16_t appMajorAfter = 1, appMinorAfter = 5, appPatchAfter = 0;
  // After a network-core image: "have" becomes this (0: the logger's "want").
  std::uint32_t netVersionAfter = 0;
  int awayMs = 300;   // how long the logger is gone after the reset
  bool stayAway = false;  // never comes back
  // Images whose transfer ended with a matching size and CRC-32.
  std::map<std::int16_t, std::vector<std::uint8_t>> images;
  std::set<std::int16_t> ready;
  int crcFailures = 0;
  int dataFrames = 0;
  std::vector<std::int16_t> taken;  // images installed by resets, in order
};

class FwupdAttachment {
 public:
  FwupdAttachment(Simulator& sim, FwupdState state = {});
  ~FwupdAttachment();
  FwupdAttachment(const FwupdAttachment&) = delete;
  FwupdAttachment& operator=(const FwupdAttachment&) = delete;

  // False while the logger restarts: a port lister shows it only when true.
  bool Present() const;
  // Waits until the logger is back (or the time has passed).
  bool WaitPresent(int ms) const;
  FwupdState State() const;
  template <class F>
  void Edit(F f) {
    std::lock_guard<std::mutex> lk(s_->mu);
    f(s_->state);
  }

 private:
  struct Shared {
    FwupdState state;
    mutable std::mutex mu;
    mutable std::condition_variable cv;
    bool present = true;
    bool stop = false;
    // Transfer in progress.
    std::int16_t image = -1;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> buf;
  };
  void restart();
  Simulator& sim_;
  std::shared_ptr<Shared> s_;
  std::vector<std::thread> threads_;
  std::mutex threadsMu_;
};

}  // namespace zuvsim
