/*
 * Answers the settings and lock commands 70 to 73 and 80 to 82 from one SettingsState. The
 * attachment registers the same handler for each command; it fetches the logger's serial, locks
 * the shared state and passes both to Handle(), which does the work in one switch. Block writes
 * must carry a code computed from the signing key and the serial. The lock commands change the
 * role and the locked flag, and Refused() consults these on later reads and writes.
 */
#include "tests/sim/zuv880/settings/settingsstore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>

namespace zuvsim {

namespace {

// Used both to register and to remove the handlers, so a new case in Handle() is reached only if
// its command is listed here.
constexpr std::uint16_t kCommands[] = {70, 71, 72, 73, 80, 81, 82};
constexpr std::int16_t kRefused = -13, kInvalid = -22, kBadMessage = -74, kDenied = -1;

// Reads two bytes without a bounds check; callers test the payload's length first.
std::uint16_t Le16(const std::vector<std::uint8_t>& p, std::size_t at) {
  return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}

// The key is taken by value because the serial is appended to it, low byte first: serial
// 0x01020304 adds 04 03 02 01. The same data therefore gets a different code on each serial.
std::vector<std::uint8_t> Hmac(std::vector<std::uint8_t> key, std::uint32_t serial, const std::uint8_t* data,
                               std::size_t len) {
  for (int i = 0; i < 4; ++i) key.push_back(static_cast<std::uint8_t>(serial >> (8 * i)));
  std::vector<std::uint8_t> out(32);
  unsigned n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data, len, out.data(), &n);
  return out;
}

// Refusals count only while locked, and a role without an entry in the map is refused nothing.
bool Refused(const SettingsState& s, const std::map<std::int8_t, std::set<std::uint16_t>>& m, std::uint16_t key) {
  if (!s.locked) return false;
  auto it = m.find(s.role);
  return it != m.end() && it->second.count(key) > 0;
}

Frame Status(std::int16_t st) {
  Frame f;
  f.status = st;
  return f;
}

Frame Handle(SettingsState& s, std::uint32_t serial, const Frame& req) {
  const auto& p = req.payload;
  switch (req.cmd) {
    case 70: {  // read
      if (p.size() != 6) return Status(kInvalid);
      const std::uint16_t key = Le16(p, 2), len = Le16(p, 4);
      auto size = BlockSize(key);
      // The caller must name the block's exact size: key 5 is read with version 1 and length 8,
      // and the answer is 2 length bytes plus 8 value bytes.
      if (Le16(p, 0) != 1 || !size || *size != len) return Status(kInvalid);
      if (s.faultKey && *s.faultKey == key) return Status(s.faultStatus);
      if (Refused(s, s.refuseRead, key)) return Status(kRefused);
      Frame f;
      f.payload = {static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8)};
      auto it = s.blocks.find(key);
      // A known block that was never written reads as zeros of its full length.
      std::vector<std::uint8_t> v = it != s.blocks.end() ? it->second : std::vector<std::uint8_t>(len, 0);
      f.payload.insert(f.payload.end(), v.begin(), v.end());
      return f;
    }
    case 71: {  // write: version, key, length, value, 16-byte code
      if (p.size() < 6 + 16) return Status(kInvalid);
      const std::uint16_t key = Le16(p, 2), len = Le16(p, 4);
      auto size = BlockSize(key);
      // The total must match exactly: for key 5 that is 6 + 8 + 16 = 30 bytes.
      if (Le16(p, 0) != 1 || !size || *size != len || p.size() != 6u + len + 16u) return Status(kInvalid);
      // The code covers the version, key and length as well as the value.
      const auto mac = BlockMac(s.signingKey, serial, p.data(), 6u + len);
      if (CRYPTO_memcmp(mac.data(), p.data() + 6 + len, 16) != 0) return Status(kBadMessage);
      // This comes after the code check and before the refusal check, so a write with a bad code
      // does not use up the flag, and the write that triggers the lock is already judged by it.
      if (s.lockAtNextWrite && !s.passwords.empty()) {
        s.lockAtNextWrite = false;
        s.locked = true;
        s.role = -1;
      }
      if (Refused(s, s.refuseWrite, key)) return Status(kRefused);
      s.blocks[key] = std::vector<std::uint8_t>(p.begin() + 6, p.begin() + 6 + len);
      s.writes.push_back(p);
      return Status(0);
    }
    case 72:
      ++s.applied;
      return Status(0);
    case 73:
      s.blocks.clear();
      ++s.cleared;
      return Status(0);
    case 80: {  // lock: role, then the password key unless all zero
      if (p.size() != 1 && p.size() != 33) return Status(kInvalid);
      const auto role = static_cast<std::int8_t>(p[0]);
      // The single byte 0xFF locks at once, which is possible only when some role has a password.
      if (role == -1 && p.size() == 1) {
        if (s.passwords.empty()) return Status(kDenied);
        s.locked = true;
        s.role = -1;
        return Status(0);
      }
      if (role < 0 || role > 2) return Status(kInvalid);
      if (p.size() == 1) {
        s.passwords.erase(role);
        // Removing the last password also lifts the lock.
        if (s.passwords.empty()) s.locked = false;
        return Status(0);
      }
      std::array<std::uint8_t, 32> k{};
      std::copy(p.begin() + 1, p.end(), k.begin());
      // Setting a password locks immediately and drops the current role, so the client has to
      // unlock again.
      s.passwords[role] = k;
      s.locked = true;
      s.role = -1;
      return Status(0);
    }
    case 81: {  // unlock, or the two steps of the factory unlock
      if (p.empty()) return Status(kInvalid);
      const auto role = static_cast<std::int8_t>(p[0]);
      if (role == -2 && p.size() == 1) {
        std::array<std::uint8_t, 64> c{};
        RAND_bytes(c.data(), static_cast<int>(c.size()));
        s.challenge = c;
        Frame f;
        f.payload.assign(c.begin(), c.end());
        return f;
      }
      if (role == -3 && p.size() == 33) {
        if (!s.challenge || s.factoryKey.empty()) return Status(kDenied);
        const auto want = FactoryAnswer(s.factoryKey, serial, *s.challenge);
        // A challenge serves for one answer only; it is discarded before the comparison, so a
        // wrong answer also needs a new one.
        s.challenge.reset();
        if (CRYPTO_memcmp(want.data(), p.data() + 1, 32) != 0) return Status(kDenied);
        s.role = 2;
        return Status(0);
      }
      if (role < 0 || role > 2 || (p.size() != 1 && p.size() != 33)) return Status(kInvalid);
      std::array<std::uint8_t, 32> k{};
      if (p.size() == 33) std::copy(p.begin() + 1, p.end(), k.begin());
      auto it = s.passwords.find(role);
      const std::array<std::uint8_t, 32> zero{};
      const auto& want = it != s.passwords.end() ? it->second : zero;
      if (CRYPTO_memcmp(want.data(), k.data(), 32) != 0) return Status(kDenied);
      // Unlocking changes the role but leaves locked set, so from here on the refusals listed for
      // the new role apply.
      s.role = role;
      return Status(0);
    }
    case 82: {
      Frame f;
      f.payload = {static_cast<std::uint8_t>(s.role), static_cast<std::uint8_t>(s.locked ? 1 : 0)};
      return f;
    }
    default: return Status(kInvalid);
  }
}

}  // namespace

// An unknown key gives no size, which Handle() turns into status -22 for reads and writes alike.
std::optional<std::size_t> BlockSize(std::uint16_t key) {
  static const std::map<std::uint16_t, std::size_t> sizes = {{2, 17},  {5, 8},   {10, 64}, {20, 40},  {21, 320},
                                                             {22, 704}, {30, 11}, {40, 29}, {103, 5}, {104, 5}};
  auto it = sizes.find(key);
  if (it == sizes.end()) return std::nullopt;
  return it->second;
}

std::vector<std::uint8_t> BlockMac(const std::vector<std::uint8_t>& signingKey, std::uint32_t serial,
                                   const std::uint8_t* data, std::size_t len) {
  // Only the first 16 of the 32 HMAC bytes are kept.
  auto m = Hmac(signingKey, serial, data, len);
  m.resize(16);
  return m;
}

std::array<std::uint8_t, 32> FactoryAnswer(const std::vector<std::uint8_t>& factoryKey, std::uint32_t serial,
                                           const std::array<std::uint8_t, 64>& challenge) {
  const auto m = Hmac(factoryKey, serial, challenge.data(), challenge.size());
  std::array<std::uint8_t, 32> out{};
  std::copy(m.begin(), m.end(), out.begin());
  return out;
}

SettingsAttachment::SettingsAttachment(Simulator& sim, SettingsState state) : sim_(sim), s_(std::make_shared<Shared>()) {
  s_->state = std::move(state);
  for (std::uint16_t cmd : kCommands) {
    sim_.SetHandler(cmd, [s = s_, &sim](const Frame& req) -> std::optional<Frame> {
      std::uint32_t serial = 0;
      {
        std::lock_guard<std::mutex> lk(sim.mutex());
        // The serial is read anew for each request, so a changed identity takes effect at once.
        // The simulator's lock is released before the state's lock is taken, so the two are not
        // held together here.
        serial = sim.logger().serial;
      }
      std::lock_guard<std::mutex> lk(s->mu);
      return Handle(s->state, serial, req);
    });
  }
}

SettingsAttachment::~SettingsAttachment() {
  // Afterwards these commands get the simulator's built-in answer, status -88.
  for (std::uint16_t cmd : kCommands) sim_.SetHandler(cmd, nullptr);
}

}  // namespace zuvsim
