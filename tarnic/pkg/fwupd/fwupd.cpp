/*
 * Turns a signed package into a Fwupd held in memory. NewFwupdFromFile reads the file under a size
 * cap and hands its bytes to NewFwupdFromBytes, which copies both entries out of the outer zip,
 * verifies the signature over the inner bytes, and then opens those bytes as a second zip to fetch
 * the metadata and the images it names. Each step returns an Error or a Result, and the first
 * failure ends the load with no partial package. Verification has to stay ahead of opening the
 * inner archive, because the metadata decides which entries are read next.
 */
#include "tarnic/pkg/fwupd/fwupd.h"

#include <zip.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/ZipOpen.h"

namespace tarnic::fwupd {

namespace {

// The key the release packages are signed with; its private half stays
// with whoever signs the packages.
const char* const kDefaultKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEArxjnU29lfc4sLRxX+fexpPFLe349va4Fh8BfqbuJG+g=\n"
    "-----END PUBLIC KEY-----\n";

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Takes the oldest queued error, which is usually the root cause, and drops the rest so that they
// can't be reported by a later, unrelated call.
std::string OpenSslError() {
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// Clears the error queue first, so that a parse failure reports an error of this call and not one
// left by earlier OpenSSL use. The queue is per thread, so other threads don't interfere.
Result<Pkey> LoadKey(const std::string& pem) {
  ERR_clear_error();
  // A PEM block at all, then its contents as a subject public key info.
  if (pem.find("-----BEGIN ") == std::string::npos) return Error::New("failed to decode public key");
  // The BIO reads straight from pem's memory without copying it, so pem must stay alive until
  // parsing is done.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return Error::New("failed to decode public key");
  EVP_PKEY* k = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  if (!k) return Error::New(fmt::format("parse PKIX public key: {}", OpenSslError()));
  // Ownership is taken before the type check, so the key is freed when another kind, such as RSA,
  // is refused.
  Pkey key(k);
  if (EVP_PKEY_get_base_id(k) != EVP_PKEY_ED25519) {
    const char* name = OBJ_nid2sn(EVP_PKEY_get_base_id(k));
    return Error::New(fmt::format("not an Ed25519 public key (got {})", name ? name : "unknown"));
  }
  return key;
}

// Discarding closes the archive without trying to write anything back, which suits archives that
// are only read.
struct ZipClose {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipClose>;

// Opens an archive over bytes in memory; `what` becomes the prefix of the error text. The caller
// must keep `bytes` alive and unchanged for as long as the returned Zip exists.
Result<Zip> OpenZip(const std::vector<std::uint8_t>& bytes, const std::string& what) {
  zip_error_t ze;
  zip_error_init(&ze);
  // The source only borrows the bytes; they outlive the archive.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  zip_t* z = src ? zuv::platform::ZipOpenFromSource(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
  if (!z) {
    // On failure the source still belongs to this function and is freed here; on success the
    // archive owns it. The message is built before zip_error_fini, since the text can live inside
    // ze.
    if (src) zip_source_free(src);
    std::string msg = fmt::format("{}: {}", what, zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return Error::New(msg);
  }
  zip_error_fini(&ze);
  return Zip(z);
}

// One entry into memory, never more than `cap` bytes: the size the
// directory declares is checked first, and the read stops at cap + 1 in
// case the declared size lies.
Result<std::vector<std::uint8_t>> ReadEntry(zip_t* z, const std::string& name, std::size_t cap) {
  const zip_int64_t idx = zip_name_locate(z, name.c_str(), 0);
  if (idx < 0) return Error::New(fmt::format("{}: file does not exist", name));
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, static_cast<zip_uint64_t>(idx), 0, &st) != 0)
    return Error::New(fmt::format("{}: {}", name, zip_strerror(z)));
  // The declared size counts only when libzip marks it as valid. An entry of exactly cap bytes
  // passes.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > cap)
    return Error::New(fmt::format("{}: entry too large ({} bytes, at most {})", name, st.size, cap));
  zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(idx), 0);
  if (!f) return Error::New(fmt::format("{}: {}", name, zip_strerror(z)));
  std::vector<std::uint8_t> out;
  // Reserving at most cap keeps a wrong declared size from causing a huge allocation.
  out.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(st.size, cap)));
  std::uint8_t buf[16384];
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      std::string msg = fmt::format("{}: {}", name, zip_error_strerror(zip_file_get_error(f)));
      zip_fclose(f);
      return Error::New(msg);
    }
    if (n == 0) break;
    // Checked before the insert, so `out` never grows past cap. With a cap of 64, a first chunk of
    // 100 bytes is refused and none of it is kept.
    if (out.size() + static_cast<std::size_t>(n) > cap) {
      zip_fclose(f);
      return Error::New(fmt::format("{}: entry too large (more than {} bytes)", name, cap));
    }
    out.insert(out.end(), buf, buf + n);
  }
  if (zip_fclose(f) != 0) return Error::New(fmt::format("{}: {}", name, zip_strerror(z)));
  return out;
}

// Counts all entries of the archive, including those that are never read. With the default limit,
// 64 entries pass and 65 are refused.
Error CheckEntryCount(zip_t* z, const std::string& what, std::size_t cap) {
  const zip_int64_t n = zip_get_num_entries(z, 0);
  if (n < 0 || static_cast<std::uint64_t>(n) > cap)
    return Error::New(fmt::format("{}: too many entries ({}, at most {})", what, n, cap));
  return {};
}

// Optional fields fall back to defaults, while the application's filename is required. For
// example, {"application":{"filename":"a.bin"}} gives Version 0, an empty application version and
// no Network.
Result<MetadataV1> ParseMetadata(const std::vector<std::uint8_t>& bytes) {
  using nlohmann::json;
  // The last argument turns parse exceptions off, so malformed text yields a discarded value. The
  // try block below is for fields of the wrong type, such as a number where a string is expected.
  json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Error::New("metadata.json: not a JSON object");
  MetadataV1 m;
  try {
    if (j.contains("version")) m.Version = j.at("version").get<std::int64_t>();
    if (!j.contains("application") || !j["application"].is_object())
      return Error::New("metadata.json: no application image");
    const json& a = j["application"];
    m.Application.Version = a.value("version", std::string());
    m.Application.Filename = a.value("filename", std::string());
    if (m.Application.Filename.empty()) return Error::New("metadata.json: no application image");
    // An explicit null counts the same as a missing network. Network is set only once its filename
    // is known to be non-empty, and NewFwupdFromBytes relies on that when it reads the second
    // image.
    if (j.contains("network") && !j["network"].is_null()) {
      const json& n = j["network"];
      if (!n.is_object()) return Error::New("metadata.json: network is not an object");
      MetadataV1Network net;
      net.Version = n.value("version", std::uint32_t{0});
      net.Filename = n.value("filename", std::string());
      if (net.Filename.empty()) return Error::New("metadata.json: no network-core image");
      m.Network = net;
    }
  } catch (const json::exception& e) {
    return Error::New(fmt::format("metadata.json: {}", e.what()));
  }
  return m;
}

}  // namespace

const std::string& DefaultVerificationKey() {
  static const std::string k = kDefaultKey;
  return k;
}

// Reports only whether the key loads; the key itself is freed on return. An empty text fails here,
// whereas the package loaders replace it with the default key.
Error CheckVerificationKey(const std::string& pem) {
  auto k = LoadKey(pem);
  return k.err;
}

Error VerifySignature(const std::string& pem, const std::vector<std::uint8_t>& msg,
                      const std::vector<std::uint8_t>& sig) {
  auto key = LoadKey(pem);
  if (!key) return key.err;
  // Catches signatures that are too short as well as too long, because callers may pass any
  // length.
  if (sig.size() != 64) return Error::New("invalid signature");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 hashes inside: no digest is named.
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key.value.get()) != 1) {
    return Error::New(fmt::format("verify: {}", OpenSslError()));
  }
  // A mismatch returns 0 and other failures may return a negative value, so only exactly 1 is
  // accepted.
  const int ok = EVP_DigestVerify(md.get(), sig.data(), sig.size(), msg.data(), msg.size());
  ERR_clear_error();
  if (ok != 1) return Error::New("invalid signature");
  return {};
}

Result<Fwupd> NewFwupdFromBytes(const std::vector<std::uint8_t>& bytes, const std::string& keyPem,
                                const Limits& limits) {
  auto outer = OpenZip(bytes, "open package");
  if (!outer) return outer.err;
  if (Error e = CheckEntryCount(outer.value.get(), "package", limits.entries)) return e;
  auto inner = ReadEntry(outer.value.get(), "fwupd.zip", limits.innerArchive);
  if (!inner) return inner.err;
  // A signature is 64 bytes; anything longer is not read past that.
  auto sig = ReadEntry(outer.value.get(), "fwupd.sig", 64);
  // An oversized signature gets the same message as a wrong one. The test looks for "too large" in
  // ReadEntry's text, so both size messages there must keep that wording.
  if (!sig) return sig.err.text().find("too large") != std::string::npos ? Error::New("invalid signature") : sig.err;
  // Both entries have been copied out, so the outer archive can be released before the second one
  // is opened.
  outer.value.reset();
  if (Error e = VerifySignature(keyPem.empty() ? DefaultVerificationKey() : keyPem, inner.value, sig.value)) return e;

  // This archive borrows inner.value, which is declared earlier and therefore destroyed later.
  // Don't move or change inner.value while z is open.
  auto z = OpenZip(inner.value, "open fwupd.zip");
  if (!z) return z.err;
  if (Error e = CheckEntryCount(z.value.get(), "fwupd.zip", limits.entries)) return e;
  auto meta = ReadEntry(z.value.get(), "metadata.json", limits.metadata);
  if (!meta) return meta.err;
  auto m = ParseMetadata(meta.value);
  if (!m) return m.err;
  Fwupd f;
  f.Metadata = m.value;
  // The name from the metadata is used only to look up an entry inside the verified archive, not
  // as a path on disk.
  auto app = ReadEntry(z.value.get(), f.Metadata.Application.Filename, limits.image);
  if (!app) return app.err;
  f.Application = std::move(app.value);
  if (f.Metadata.Network) {
    auto net = ReadEntry(z.value.get(), f.Metadata.Network->Filename, limits.image);
    if (!net) return net.err;
    f.Network = std::move(net.value);
  }
  return f;
}

Result<Fwupd> NewFwupdFromFile(const std::string& path, const std::string& keyPem, const Limits& limits) {
  // The package itself is read with a limit too: the inner archive and the
  // signature are all it holds that we keep.
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return Error::New(fmt::format("open {}: {}", path, std::strerror(errno)));
  std::vector<std::uint8_t> bytes;
  // The extra 1 MiB leaves room for the signature and the zip's own records. With default limits
  // the cap is 64 MiB + 1 MiB = 68157440 bytes.
  const std::size_t cap = limits.innerArchive + (1u << 20);
  std::uint8_t buf[65536];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, fp);
    if (n == 0) break;
    if (bytes.size() + n > cap) {
      std::fclose(fp);
      return Error::New(fmt::format("{}: package too large (more than {} bytes)", path, cap));
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  // A read of 0 bytes can mean the end of the file or a failure, and only ferror tells them apart.
  // It must be asked before the stream is closed.
  const bool bad = std::ferror(fp) != 0;
  std::fclose(fp);
  if (bad) return Error::New(fmt::format("read {}: {}", path, std::strerror(errno)));
  return NewFwupdFromBytes(bytes, keyPem, limits);
}

}  // namespace tarnic::fwupd
