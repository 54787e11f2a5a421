/*
 * Supplies the hashes that the pass-through Writer and Reader feed. Data arrives through Write in
 * pieces of any size, and Sum gives the result so far without changing the state, so it can be
 * called repeatedly.
 */
#include "tarnic/pkg/hashproxy/hashproxy.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "platform/crc.h"

namespace tarnic::hashproxy {

namespace {

class Crc16 : public Hash {
 public:
  // The current register goes back in as the start value, so a frame hashed in pieces gives the
  // same result as one hashed whole.
  void Write(const std::uint8_t* data, std::size_t len) override { reg_ = zuv::Crc16CcittFalse(data, len, reg_); }
  std::vector<std::uint8_t> Sum() const override {
    return {static_cast<std::uint8_t>(reg_ >> 8), static_cast<std::uint8_t>(reg_ & 0xFF)};
  }
  void Reset() override { reg_ = 0xFFFF; }
  std::size_t Size() const override { return 2; }

 private:
  std::uint16_t reg_ = 0xFFFF;
};

// Keeps the message and computes the code on Sum(); settings blocks are a
// few hundred bytes, so buffering costs nothing worth an incremental state.
class HmacSha256 : public Hash {
 public:
  explicit HmacSha256(std::vector<std::uint8_t> key) : key_(std::move(key)) {}
  void Write(const std::uint8_t* data, std::size_t len) override { msg_.insert(msg_.end(), data, data + len); }
  std::vector<std::uint8_t> Sum() const override {
    std::vector<std::uint8_t> out(32);
    unsigned int n = 0;
    HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), msg_.data(), msg_.size(), out.data(), &n);
    out.resize(n);
    return out;
  }
  // Drops the message but keeps the key, ready for the next block.
  void Reset() override { msg_.clear(); }
  std::size_t Size() const override { return 32; }

 private:
  std::vector<std::uint8_t> key_;
  std::vector<std::uint8_t> msg_;
};

}  // namespace

std::unique_ptr<Hash> NewCrc16CcittFalse() { return std::make_unique<Crc16>(); }
std::unique_ptr<Hash> NewHmacSha256(const std::vector<std::uint8_t>& key) { return std::make_unique<HmacSha256>(key); }

// Keeps the leading bytes: truncate 8 turns a 32-byte code into its first 8. Zero, or a length
// beyond the hash, leaves it whole. WriteSum sends this shortened form.
std::vector<std::uint8_t> Writer::Sum() const {
  auto s = h_->Sum();
  if (opt_.truncate > 0 && opt_.truncate < s.size()) s.resize(opt_.truncate);
  return s;
}

}  // namespace tarnic::hashproxy
