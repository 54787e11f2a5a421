#include "tarnic/pkg/zuv880/com/settings.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnic/pkg/zuv880/com/com.h"

namespace tarnic::zuv880::com {

namespace {

void Le16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::vector<std::uint8_t> KeyWithNumber(const std::vector<std::uint8_t>& key, std::uint32_t n) {
  std::vector<std::uint8_t> k = key;
  for (int i = 0; i < 4; ++i) k.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  return k;
}

}  // namespace

SigningKey DefaultSigningKey() {
  static const char kDefault[] = "ZUV880 settings signing key!";
  static_assert(sizeof kDefault - 1 == kSigningKeySize);
  return SigningKey(kDefault, kDefault + kSigningKeySize);
}

// --- settings blocks -----------------------------------------------------------

std::uint16_t SettingsReadReq::Cmd() const { return kCmdSettingsRead; }

Error SettingsReadReq::Pack(ByteWriter& w) const {
  std::uint8_t b[6];
  Le16(b, Version);
  Le16(b + 2, Key);
  Le16(b + 4, Length);
  return w.Write(b, 6);
}

Error SettingsReadRsp::Unpack(serialcom::PayloadReader& r) {
  std::uint16_t declared = 0;
  if (Error e = r.U16(declared)) return e;
  if (declared == 0) return {};
  const std::size_t before = r.Len();
  if (Error e = Value.Unpack(r)) return e;
  const std::size_t consumed = before - r.Len();
  if (consumed != declared) {
    // Take what is left so that this message, not the link's count of
    // unread bytes, reaches the caller.
    std::vector<std::uint8_t> rest;
    r.Bytes(rest, r.Len());
    return Error::New(fmt::format("setting length: declared {} bytes, consumed {}", declared, consumed));
  }
  return {};
}

hashproxy::Writer NewSettingsSignatureHMACProxyWriter(const SigningKey& key, std::uint32_t number, ByteWriter& w) {
  return hashproxy::Writer(hashproxy::NewHmacSha256(KeyWithNumber(key, number)), w, hashproxy::WithTruncatedHash(16));
}

std::uint16_t SettingsWriteReq::Cmd() const { return kCmdSettingsWrite; }

Error SettingsWriteReq::Pack(ByteWriter& w) const {
  hashproxy::Writer hw = NewSettingsSignatureHMACProxyWriter(key_, hMACNum, w);
  std::uint8_t b[6];
  Le16(b, Version);
  Le16(b + 2, Key);
  Le16(b + 4, Length);
  if (Error e = hw.Write(b, 6)) return e;
  if (Error e = Value.Pack(hw)) return e;
  return hw.WriteSum();
}

SettingsApplyReq::SettingsApplyReq() : EmptyReq(kCmdSettingsApply) {}
SettingsClearReq::SettingsClearReq() : EmptyReq(kCmdSettingsClear) {}

serialcom::Exchange ReadSetting(const Context& ctx, serialcom::SerialPort& link, config::Block& block) {
  SettingsReadReq req;
  req.Version = block.Version();
  req.Key = block.Key();
  req.Length = static_cast<std::uint16_t>(block.Size());
  SettingsReadRsp rsp(block);
  return link.SendRecv(ctx, req, &rsp);
}

serialcom::Exchange WriteSetting(const Context& ctx, serialcom::SerialPort& link, const config::Block& block,
                                 std::uint32_t number, const SigningKey& key) {
  SettingsWriteReq req(block, key);
  req.WithHMACNumValue(number);
  serialcom::EmptyRsp rsp;
  return link.SendRecv(ctx, req, &rsp);
}

// --- lock -------------------------------------------------------------------------

std::string Role::String() const {
  switch (v) {
    case kRoleNone: return "none";
    case kRoleUser: return "user";
    case kRoleOperator: return "operator";
    case kRoleOwner: return "owner";
    default: return fmt::format("Role({})", static_cast<unsigned>(static_cast<std::uint8_t>(v)));
  }
}

std::size_t LockReq::Size() const {
  const bool zero = std::all_of(Key.begin(), Key.end(), [](std::uint8_t b) { return b == 0; });
  return zero ? 1 : 33;
}

Error LockReq::Pack(ByteWriter& w) const {
  std::uint8_t b[33];
  b[0] = static_cast<std::uint8_t>(role.v);
  std::copy(Key.begin(), Key.end(), b + 1);
  return w.Write(b, Size());
}

UnlockReq::UnlockReq() : LockReq(kCmdUnlock) {}
LockStatusReq::LockStatusReq() : EmptyReq(kCmdLockStatus) {}

Error LockStatusRsp::Unpack(serialcom::PayloadReader& r) {
  if (Error e = r.I8(role.v)) return e;
  return r.Bool(Locked);
}

Json LockStatusRsp::ToJson() const {
  Json j = Json::object();
  j["role"] = role.ToJson();
  j["active"] = Locked;
  return j;
}

std::uint16_t FactoryUnlockChallengeReq::Cmd() const { return kCmdUnlock; }
Error FactoryUnlockChallengeReq::Pack(ByteWriter& w) const {
  const std::uint8_t b = 0xFE;
  return w.Write(&b, 1);
}

std::uint16_t FactoryUnlockResponseReq::Cmd() const { return kCmdUnlock; }
Error FactoryUnlockResponseReq::Pack(ByteWriter& w) const {
  std::uint8_t b[33];
  b[0] = 0xFD;
  std::copy(Signature.begin(), Signature.end(), b + 1);
  return w.Write(b, 33);
}

Result<std::array<std::uint8_t, 32>> FactoryUnlockSignature(const std::vector<std::uint8_t>& key,
                                                             std::uint32_t serial,
                                                             const std::array<std::uint8_t, 64>& challenge) {
  if (key.empty()) return Error::New("factory unlock key neither provided nor compiled in");
  auto h = hashproxy::NewHmacSha256(KeyWithNumber(key, serial));
  h->Write(challenge.data(), challenge.size());
  const auto sum = h->Sum();
  std::array<std::uint8_t, 32> out{};
  std::copy(sum.begin(), sum.begin() + 32, out.begin());
  return out;
}

}  // namespace tarnic::zuv880::com
