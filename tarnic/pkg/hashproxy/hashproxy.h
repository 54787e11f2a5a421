// Pass-through writers and readers that feed every byte to a hash on the
// way: the frame checksum is computed while the frame is written or read,
// and settings blocks get their truncated authentication code the same way.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarnic/pkg/chanreader/chanreader.h"

namespace tarnic::hashproxy {

class Hash {
 public:
  virtual ~Hash() = default;
  virtual void Write(const std::uint8_t* data, std::size_t len) = 0;
  virtual std::vector<std::uint8_t> Sum() const = 0;
  virtual void Reset() = 0;
  virtual std::size_t Size() const = 0;
};

// CRC-16/CCITT-FALSE; Sum() is the register high byte first.
std::unique_ptr<Hash> NewCrc16CcittFalse();
// HMAC-SHA256 with the given key.
std::unique_ptr<Hash> NewHmacSha256(const std::vector<std::uint8_t>& key);

struct Options {
  std::size_t truncate = 0;
};
inline Options WithTruncatedHash(std::size_t n) { return Options{n}; }

class Writer : public ByteWriter {
 public:
  Writer(std::unique_ptr<Hash> h, ByteWriter& target, Options o = {})
      : h_(std::move(h)), target_(target), opt_(o) {}
  // Hashes, then writes to the target.
  Error Write(const std::uint8_t* data, std::size_t len) override {
    h_->Write(data, len);
    return target_.Write(data, len);
  }
  std::vector<std::uint8_t> Sum() const;
  Error WriteSum() {
    auto s = Sum();
    return target_.Write(s.data(), s.size());
  }
  void Reset() { h_->Reset(); }

 private:
  std::unique_ptr<Hash> h_;
  ByteWriter& target_;
  Options opt_;
};

class Reader : public ByteSource {
 public:
  Reader(std::unique_ptr<Hash> h, ByteSource& src) : h_(std::move(h)), src_(src) {}
  // Reads from the source; the bytes of an error-free read go to the hash.
  std::size_t Read(std::uint8_t* buf, std::size_t len, Error& err) override {
    std::size_t n = src_.Read(buf, len, err);
    if (err.ok()) h_->Write(buf, n);
    return n;
  }
  std::vector<std::uint8_t> Sum() const { return h_->Sum(); }

 private:
  std::unique_ptr<Hash> h_;
  ByteSource& src_;
};

}  // namespace tarnic::hashproxy
