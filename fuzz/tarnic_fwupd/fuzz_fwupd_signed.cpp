// The inner archive of a firmware package, signed on the fly with a key
// made for this target alone: the input gets past the signature check, so the
// metadata, the image look-ups and their limits are fuzzed, not only the
// outer archive. The key never leaves this process.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ZipOpen.h"
#include "tarnic/pkg/fwupd/fwupd.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct TestKey {
  EVP_PKEY* key = nullptr;
  std::string publicPem;
  TestKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_keygen(ctx, &key) <= 0) std::abort();
    EVP_PKEY_CTX_free(ctx);
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_PUBKEY(bio, key) != 1) std::abort();
    char* text = nullptr;
    const long n = BIO_get_mem_data(bio, &text);
    publicPem.assign(text, static_cast<std::size_t>(n));
    BIO_free(bio);
  }
  Bytes Sign(const std::uint8_t* msg, std::size_t size) const {
    Bytes sig(64);
    std::size_t len = sig.size();
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    if (!md || EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(md, sig.data(), &len, msg, size) != 1)
      std::abort();
    EVP_MD_CTX_free(md);
    return sig;
  }
};

// The outer archive around the inner bytes and their signature, stored.
Bytes Outer(const std::uint8_t* inner, std::size_t size, const Bytes& sig) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
  zip_source_keep(src);
  zip_t* z = zuv::platform::ZipOpenFromSource(src, ZIP_TRUNCATE, &ze);
  if (!z) std::abort();
  const std::pair<const char*, std::pair<const void*, std::size_t>> entries[] = {
      {"fwupd.zip", {size ? static_cast<const void*>(inner) : "", size}}, {"fwupd.sig", {sig.data(), sig.size()}}};
  for (const auto& [name, data] : entries) {
    zip_source_t* s = zip_source_buffer(z, data.first, data.second, 0);
    const zip_int64_t i = zip_file_add(z, name, s, ZIP_FL_OVERWRITE);
    if (i < 0) std::abort();
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  if (zip_close(z) != 0) std::abort();
  Bytes out;
  if (zip_source_open(src) == 0) {
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t n = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!out.empty()) zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
  }
  zip_source_free(src);
  zip_error_fini(&ze);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TestKey key;
  if (size > (1u << 20)) return 0;
  const Bytes package = Outer(data, size, key.Sign(data, size));
  tarnic::fwupd::Limits l;
  l.innerArchive = 1u << 20;
  l.image = 1u << 20;
  auto r = tarnic::fwupd::NewFwupdFromBytes(package, key.publicPem, l);
  (void)r;
  return 0;
}
