// Builds firmware packages for tests: an inner zip of metadata and images,
// signed with the test key under tests/fixtures/fwupd, in an outer zip.
#pragma once
#include <zip.h>

#include "platform/ZipOpen.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fwupdtest {

using Bytes = std::vector<std::uint8_t>;

// The stream isn't checked: a file that can't be opened gives an empty string, which Sign then
// reports as a bad key.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string FixturePath(const std::string& name) {
  return std::string(ZUV_SOURCE_DIR) + "/tests/fixtures/fwupd/" + name;
}
inline std::string TestPublicKey() { return ReadText(FixturePath("test-signing.pub.pem")); }

// A zip of the given entries (stored, in memory).
inline Bytes Zip(const std::vector<std::pair<std::string, Bytes>>& entries) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
  // zip_close gives up the archive's reference to the source. This extra one keeps the buffer
  // alive so the finished bytes can be read back below.
  zip_source_keep(src);
  zip_t* z = zuv::platform::ZipOpenFromSource(src, ZIP_TRUNCATE, &ze);
  if (!z) throw std::runtime_error("zip");
  for (const auto& [name, data] : entries) {
    // The last argument 0 leaves ownership with the caller. libzip reads the data only in
    // zip_close, so the entries must live until then.
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    // A repeated name replaces the earlier entry, so the last one wins.
    zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip close");
  zip_source_open(src);
  // The offset at the end is the archive size. The source is then rewound, or the read would
  // return nothing.
  zip_source_seek(src, 0, SEEK_END);
  const zip_int64_t n = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  Bytes out(static_cast<std::size_t>(n));
  zip_source_read(src, out.data(), static_cast<zip_uint64_t>(n));
  zip_source_close(src);
  // Releases the reference taken by zip_source_keep.
  zip_source_free(src);
  zip_error_fini(&ze);
  return out;
}

inline Bytes Sign(const Bytes& msg) {
  const std::string pem = ReadText(FixturePath("test-signing.pem"));
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!k) throw std::runtime_error("test key");
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  // Ed25519 does its own hashing, so the digest must be null and the message is signed in one
  // call. The signature is 64 bytes long.
  EVP_DigestSignInit(md, nullptr, nullptr, nullptr, k);
  std::size_t len = 64;
  Bytes sig(64);
  EVP_DigestSign(md, sig.data(), &len, msg.data(), msg.size());
  EVP_MD_CTX_free(md);
  EVP_PKEY_free(k);
  return sig;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Repeatable pseudo-random bytes: the same seed gives the same sequence, and a shorter image is a
// prefix of a longer one. The arithmetic wraps at 32 bits, and bits 16 to 23 are used because the
// low bits of such a generator repeat quickly. A size of 0 gives an empty image.
inline Bytes Image(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    c = static_cast<std::uint8_t>(x >> 16);
  }
  return b;
}

// The defaults describe a valid package without a network image. Tests change single fields before
// calling Build.
struct Package {
  std::string appVersion = "v1.5.0-g5e6f7a8";
  Bytes app = Image(3000, 1);
  bool withNetwork = false;
  std::uint32_t netVersion = 7;
  Bytes net = Image(1500, 2);
  // Hooks that spoil the package.
  bool flipInnerByte = false;
  // The real signature is resized to this: 63 cuts its last byte, 65 appends a zero.
  std::size_t sigLength = 64;
  bool leaveOutApplication = false;

  // Metadata is joined as plain text, so appVersion must not contain quotes or backslashes.
  // app.bin is stored even when leaveOutApplication drops it from the metadata, so that case tests
  // the metadata alone.
  Bytes Inner() const {
    std::string meta = R"({"version":1)";
    if (!leaveOutApplication) meta += R"(,"application":{"version":")" + appVersion + R"(","filename":"app.bin"})";
    if (withNetwork) meta += R"(,"network":{"version":)" + std::to_string(netVersion) + R"(,"filename":"net.bin"})";
    meta += "}";
    std::vector<std::pair<std::string, Bytes>> e = {{"metadata.json", Text(meta)}, {"app.bin", app}};
    if (withNetwork) e.push_back({"net.bin", net});
    return Zip(e);
  }
  Bytes Build() const {
    Bytes inner = Inner();
    Bytes sig = Sign(inner);
    sig.resize(sigLength);
    // Comes after signing, so the signature still belongs to the unchanged bytes. With the default
    // image the middle byte lies inside app.bin.
    if (flipInnerByte) inner[inner.size() / 2] ^= 0x01;
    return Zip({{"fwupd.zip", inner}, {"fwupd.sig", sig}});
  }
  void Write(const std::string& path) const {
    const Bytes b = Build();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
};

}  // namespace fwupdtest
