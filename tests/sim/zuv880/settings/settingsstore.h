// The simulated logger's settings store and password lock: blocks kept by
// key, each write checked against its declared length and its
// authentication code under the configured signing key, refusals per lock
// role, apply and clear, and a lock state with passwords per role and a
// factory-unlock challenge answered with a test factory key.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "tests/sim/zuv880/sim.h"

namespace zuvsim {

struct SettingsState {
  std::vector<std::uint8_t> signingKey;  // 28 bytes
  std::vector<std::uint8_t> factoryKey;  // empty: factory unlock refused
  std::map<std::uint16_t, std::vector<std::uint8_t>> blocks;
  // The lock: the role the link is unlocked as, the lock flag, and the
  // password keys set per role.
  std::int8_t role = -1;
  bool locked = false;
  std::map<std::int8_t, std::array<std::uint8_t, 32>> passwords;
  // While locked: blocks refused (status -13) to the current role.
  std::map<std::int8_t, std::set<std::uint16_t>> refuseRead, refuseWrite;
  // A read of this key answers with this status (e.g. -5, I/O error).
  std::optional<std::uint16_t> faultKey;
  std::int16_t faultStatus = -5;
  // Another client locks the logger with the passwords set just before the
  // next block write arrives, as one on the logger's other link could at
  // any time: that write and the later ones meet the lock.
  bool lockAtNextWrite = false;
  int applied = 0, cleared = 0;
  std::optional<std::array<std::uint8_t, 64>> challenge;
  // Writes accepted, in order, with their whole payload.
  std::vector<std::vector<std::uint8_t>> writes;
};

// Value sizes of the blocks of settings version 1 by key.
std::optional<std::size_t> BlockSize(std::uint16_t key);
// The 16-byte code the logger expects behind a block.
std::vector<std::uint8_t> BlockMac(const std::vector<std::uint8_t>& signingKey, std::uint32_t serial,
                                   const std::uint8_t* data, std::size_t len);
// The answer the logger expects to its challenge.
std::array<std::uint8_t, 32> FactoryAnswer(const std::vector<std::uint8_t>& factoryKey, std::uint32_t serial,
                                           const std::array<std::uint8_t, 64>& challenge);

class SettingsAttachment {
 public:
  SettingsAttachment(Simulator& sim, SettingsState state);
  ~SettingsAttachment();
  SettingsAttachment(const SettingsAttachment&) = delete;
  SettingsAttachment& operator=(const SettingsAttachment&) = delete;

  template <class F>
  void Edit(F f) {
    std::lock_guard<std::mutex> lk(s_->mu);
    f(s_->state);
  }
  SettingsState State() const {
    std::lock_guard<std::mutex> lk(s_->mu);
    return s_->state;
  }

 private:
  struct Shared {
    SettingsState state;
    std::mutex mu;
  };
  Simulator& sim_;
  std::shared_ptr<Shared> s_;
};

}  // namespace zuvsim
