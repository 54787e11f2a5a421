// The records of the settings-block commands (read, write, apply, clear)
// and of the password lock (lock, unlock, lock status, factory unlock).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnic/pkg/hashproxy/hashproxy.h"
#include "tarnic/pkg/serialcom/link.h"
#include "tarnic/pkg/zuv880/config/config.h"

namespace tarnic::zuv880::com {

// --- settings blocks (70 to 73) ---------------------------------------------

// The program's settings-signing key: 28 bytes, mixed with the logger's
// serial number into the key of every block's authentication code.
using SigningKey = std::vector<std::uint8_t>;
constexpr std::size_t kSigningKeySize = 28;
// The value a fresh installation starts with; the key itself is a setting.
SigningKey DefaultSigningKey();

struct SettingsReadReq : serialcom::Request {
  std::uint16_t Version = 0, Key = 0, Length = 0;
  std::uint16_t Cmd() const override;
  std::size_t Size() const override { return 6; }
  Error Pack(ByteWriter& w) const override;
};

// Fills the given block; a declared length of 0 leaves it as it was.
struct SettingsReadRsp : serialcom::Response {
  explicit SettingsReadRsp(config::Block& b) : Value(b) {}
  config::Block& Value;
  Error Unpack(serialcom::PayloadReader& r) override;
};

struct SettingsWriteReq : serialcom::Request {
  SettingsWriteReq(const config::Block& b, SigningKey key)
      : Version(b.Version()), Key(b.Key()), Length(static_cast<std::uint16_t>(b.Size())), Value(b), key_(std::move(key)) {}
  std::uint16_t Version, Key, Length;
  const config::Block& Value;
  std::uint32_t hMACNum = 0;
  SettingsWriteReq& WithHMACNumValue(std::uint32_t n) {
    hMACNum = n;
    return *this;
  }
  std::uint16_t Cmd() const override;
  std::size_t Size() const override { return 6 + Length + 16; }
  Error Pack(ByteWriter& w) const override;

 private:
  SigningKey key_;
};

// A writer that feeds an HMAC-SHA256 keyed with the signing key and the
// number (4 bytes little-endian), cut to 16 bytes.
hashproxy::Writer NewSettingsSignatureHMACProxyWriter(const SigningKey& key, std::uint32_t number, ByteWriter& w);

class SettingsApplyReq : public serialcom::EmptyReq {
 public:
  SettingsApplyReq();
};
class SettingsClearReq : public serialcom::EmptyReq {
 public:
  SettingsClearReq();
};

// One block each; the status is the caller's to read.
serialcom::Exchange ReadSetting(const Context& ctx, serialcom::SerialPort& link, config::Block& block);
serialcom::Exchange WriteSetting(const Context& ctx, serialcom::SerialPort& link, const config::Block& block,
                                 std::uint32_t number, const SigningKey& key);

// --- lock (80 to 82) ---------------------------------------------------------

struct Role {
  std::int8_t v = -1;
  // none, user, operator, owner; others Role(n) with n read as a byte.
  std::string String() const;
  Json ToJson() const { return v; }
};
constexpr std::int8_t kRoleNone = -1, kRoleUser = 0, kRoleOperator = 1, kRoleOwner = 2;

struct LockReq : serialcom::Request {
  explicit LockReq(std::uint16_t cmd = 80) : cmd_(cmd) {}
  Role role;
  std::array<std::uint8_t, 32> Key{};
  std::uint16_t Cmd() const override { return cmd_; }
  // The key goes along only when it is not all zero.
  std::size_t Size() const override;
  Error Pack(ByteWriter& w) const override;

 private:
  std::uint16_t cmd_;
};
struct UnlockReq : LockReq {
  UnlockReq();
};

class LockStatusReq : public serialcom::EmptyReq {
 public:
  LockStatusReq();
};

struct LockStatusRsp : serialcom::Response {
  Role role;
  bool Locked = false;
  Error Unpack(serialcom::PayloadReader& r) override;
  Json ToJson() const;
};

struct FactoryUnlockChallengeReq : serialcom::Request {
  std::uint16_t Cmd() const override;
  std::size_t Size() const override { return 1; }
  Error Pack(ByteWriter& w) const override;
};
struct FactoryUnlockChallengeRsp : serialcom::Response {
  std::array<std::uint8_t, 64> Challenge{};
  Error Unpack(serialcom::PayloadReader& r) override { return r.ReadFull(Challenge.data(), Challenge.size()); }
};
struct FactoryUnlockResponseReq : serialcom::Request {
  std::array<std::uint8_t, 32> Signature{};
  std::uint16_t Cmd() const override;
  std::size_t Size() const override { return 33; }
  Error Pack(ByteWriter& w) const override;
};

// HMAC-SHA256 keyed with the key bytes and the serial number (4 bytes
// little-endian) over the challenge. No key is built in: without key bytes
// it fails.
Result<std::array<std::uint8_t, 32>> FactoryUnlockSignature(const std::vector<std::uint8_t>& key,
                                                             std::uint32_t serial,
                                                             const std::array<std::uint8_t, 64>& challenge);

}  // namespace tarnic::zuv880::com
