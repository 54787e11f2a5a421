// Shared set-up of the serial-link tests: a logger simulator on a pty, and
// a clock whose long pauses cost nothing.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ubClasses.h"
#include "core/ubComport.h"
#include "tests/sim/SerialLoggerSim.h"

namespace zuv::test {

// Pauses of the link are recorded and skipped (those of 50 ms and less are
// really slept: the pause before a rate change lets the simulator take the
// switch request at the old rate, as a real line would). The clock moves on
// by every skipped pause. Read time-outs shrink to a tenth (at least 30 ms).
//
// With a simulator attached, every read and every short pause first waits
// until the simulator has taken in what was written (SerialLoggerSim::
// waitIdle): an answer is then already on its way when the shortened read
// time-out starts, and a rate-switch request has been heard at the old
// rate, however late the simulator's thread gets to run on a busy machine.
// Only a missing answer runs into the time-out.
class FastLinkClock {
 public:
  FastLinkClock() {
    SetSleepProc([this](int ms) {
      {
        std::lock_guard l(m_);
        sleeps_.push_back(ms);
        offset_ += ms;
      }
      if (ms <= 50) {
        settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      }
    });
    SetTickCountProc([this] {
      std::lock_guard l(m_);
      const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
      return static_cast<std::uint64_t>(real + offset_);
    });
    SetComReadTimeoutProc([this](int nominal) {
      settle();
      return std::max(30, nominal / 10);
    });
  }
  ~FastLinkClock() {
    SetSleepProc(nullptr);
    SetTickCountProc(nullptr);
    SetComReadTimeoutProc(nullptr);
  }
  // The simulator to wait for; nullptr detaches it (before it stops).
  void attach(const sim::SerialLoggerSim* sim) {
    std::lock_guard l(simMutex_);
    sims_.clear();
    if (sim != nullptr) sims_.push_back(sim);
  }
  // One more simulator to wait for (several loggers at once).
  void attachAlso(const sim::SerialLoggerSim* sim) {
    std::lock_guard l(simMutex_);
    sims_.push_back(sim);
  }
  std::vector<int> sleeps() {
    std::lock_guard l(m_);
    return sleeps_;
  }
  int countSleeps(int ms) {
    std::lock_guard l(m_);
    int n = 0;
    for (int s : sleeps_) n += s == ms;
    return n;
  }

 private:
  void settle() {
    // Held while waiting, so that attach(nullptr) cannot pull the
    // simulator away from under a wait.
    std::lock_guard l(simMutex_);
    for (const sim::SerialLoggerSim* s : sims_) s->waitIdle();
  }

  std::mutex m_;
  std::vector<int> sleeps_;
  std::int64_t offset_ = 0;
  std::mutex simMutex_;
  std::vector<const sim::SerialLoggerSim*> sims_;
};

class SimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.start());
    clock.attach(&sim);
  }
  void TearDown() override {
    clock.attach(nullptr);
    sim.stop();
  }

  FastLinkClock clock;
  sim::SerialLoggerSim sim;
};

}  // namespace zuv::test
