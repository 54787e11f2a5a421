// The signed firmware package: an outer zip holding "fwupd.zip" (the inner
// archive, kept as its exact bytes) and "fwupd.sig" (the Ed25519 signature
// over those bytes); the inner archive holds "metadata.json" and the images
// it names. Everything is read into memory with a size limit per entry and
// the signature is checked before the inner archive is looked at; nothing
// is extracted to disk.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarnic/pkg/ctxmutex/error.h"

namespace tarnic::fwupd {

struct MetadataV1Application {
  std::string Version;
  std::string Filename;
};
struct MetadataV1Network {
  std::uint32_t Version = 0;
  std::string Filename;
};
struct MetadataV1 {
  std::int64_t Version = 0;
  MetadataV1Application Application;
  std::optional<MetadataV1Network> Network;
};

struct Fwupd {
  std::vector<std::uint8_t> Application;
  std::vector<std::uint8_t> Network;  // empty when the package has none
  MetadataV1 Metadata;
};

// Limits on what a package may make us read. A package beyond them is
// refused before its bytes are held.
struct Limits {
  std::size_t innerArchive = 64u << 20;  // "fwupd.zip"
  std::size_t metadata = 64u << 10;      // "metadata.json"
  std::size_t image = 32u << 20;         // each image
  std::size_t entries = 64;              // entries of either archive
};

// The public key that signs the packages (PEM, subject public key info).
const std::string& DefaultVerificationKey();

// Checks that a PEM text holds an Ed25519 public key, with the messages
// "failed to decode public key", "parse PKIX public key: %v" and
// "not an Ed25519 public key (got %T)".
Error CheckVerificationKey(const std::string& pem);

// Plain Ed25519 (no pre-hash, no context) of msg under the PEM key.
Error VerifySignature(const std::string& pem, const std::vector<std::uint8_t>& msg,
                      const std::vector<std::uint8_t>& sig);

// Opens and verifies a package file. `keyPem` empty: the default key.
Result<Fwupd> NewFwupdFromFile(const std::string& path, const std::string& keyPem = {}, const Limits& limits = {});

// The same on the bytes of a package.
Result<Fwupd> NewFwupdFromBytes(const std::vector<std::uint8_t>& bytes, const std::string& keyPem = {},
                                const Limits& limits = {});

}  // namespace tarnic::fwupd
