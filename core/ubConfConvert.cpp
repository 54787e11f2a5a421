/*
 * Converts INI text to configuration-file bytes and back, and looks up values in parsed INI text.
 * IniToConf and ConfToIni work purely in memory; Ini2Conf and Conf2Ini put file access around them
 * through ReadWholeFile, which applies the size limit while it reads. Damage travels upwards as
 * EConfFile with its TConfError kind until Conf2Ini turns it into a return value; exceptions of
 * other types pass through Conf2Ini.
 */
#include "core/ubConfConvert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/ubFileUtils.h"
#include "platform/AtomicFile.h"
#include "platform/base64.h"
#include "platform/crc.h"

namespace zuv {
namespace {

constexpr std::size_t kCrcChunk = 65'521;

// The whole file, at most `limit` bytes; EConfFile when it cannot be read
// or is larger.
std::string ReadWholeFile(const std::string& name, std::size_t limit) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EConfFile(TConfError::unreadable, "The file " + name + " cannot be read: " + std::strerror(errno));
  std::string data;
  std::vector<char> buf(kCrcChunk);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    // A signal arrived before any byte was read; the read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the code of the failed read is saved first.
      const int e = errno;
      ::close(fd);
      throw EConfFile(TConfError::unreadable, "The file " + name + " cannot be read: " + std::strerror(e));
    }
    if (n == 0) break;
    // Checked before appending, so data never grows past the limit; a file of exactly `limit`
    // bytes is still accepted.
    if (data.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      throw EConfFile(TConfError::tooLarge, "The file " + name + " is too large for a configuration file");
    }
    data.append(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

std::uint32_t Crc32Of(std::string_view s) {
  return Crc32Ieee(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

}  // namespace

// The result is assigned only after the last chunk, so crc keeps its old value when this throws.
// An empty file gives 0.
void FileCrc32(const std::string& fileName, std::uint32_t& crc) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw EConfFile(TConfError::unreadable, "The file " + fileName + " cannot be read: " + std::strerror(errno));
  std::vector<std::uint8_t> buf(kCrcChunk);
  std::uint32_t c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      throw EConfFile(TConfError::unreadable, "The file " + fileName + " cannot be read: " + std::strerror(e));
    }
    if (n == 0) break;
    // The CRC so far goes back in as the third argument, which makes the chunks count as one
    // continuous run of bytes.
    c = Crc32Ieee(buf.data(), static_cast<std::size_t>(n), c);
  }
  ::close(fd);
  crc = c;
}

std::string IniToConf(std::string_view iniBytes) {
  // 58 INI bytes become 80 Base64 characters: a line of 76, CR LF, then 4 more. With the CRC the
  // file has 86 bytes.
  std::string out = Base64Encode(iniBytes, 76, "\r\n");
  const std::uint32_t crc = Crc32Of(iniBytes);
  // Lowest byte first: 0x12345678 is appended as 78 56 34 12.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((crc >> (8 * i)) & 0xFF);
  return out;
}

std::string ConfToIni(std::string_view confBytes) {
  if (confBytes.size() > kMaxConfFileSize)
    throw EConfFile(TConfError::tooLarge, "The configuration file is too large");
  // Must precede the subtraction below, which is unsigned and would wrap for fewer than 4 bytes.
  if (confBytes.size() < 4) throw EConfFile(TConfError::truncated, "The configuration file is incomplete");
  const std::string_view text = confBytes.substr(0, confBytes.size() - 4);
  Base64Error err = Base64Error::none;
  std::optional<std::string> ini = Base64Decode(text, true, &err);
  if (!ini) {
    // Only text that was cut short is reported as incomplete; every other decoding error counts as
    // damage.
    if (err == Base64Error::truncated)
      throw EConfFile(TConfError::truncated, "The configuration file is incomplete");
    throw EConfFile(TConfError::badBase64, "The configuration file is damaged: it holds characters that do not belong there");
  }
  // The last four bytes, put together by shifts so that the host's byte order does not matter.
  // Each is widened first, because a byte of 0x80 or more shifted by 24 would not fit a signed
  // int.
  const auto* tail = reinterpret_cast<const std::uint8_t*>(confBytes.data() + text.size());
  const std::uint32_t stored = static_cast<std::uint32_t>(tail[0]) | (static_cast<std::uint32_t>(tail[1]) << 8) |
                               (static_cast<std::uint32_t>(tail[2]) << 16) |
                               (static_cast<std::uint32_t>(tail[3]) << 24);
  if (Crc32Of(*ini) != stored)
    throw EConfFile(TConfError::crcMismatch, "The configuration file was altered or is damaged: its checksum does not match");
  return std::move(*ini);
}

bool Ini2Conf(const std::string& iniFileName, const std::string& extension) {
  if (!CheckFileExists(iniFileName)) return false;
  const std::string target = ChangeFileExtension(iniFileName, extension);
  if (target == iniFileName) return false;
  const std::string ini = ReadWholeFile(iniFileName, kMaxConfFileSize);
  std::string error;
  // A configuration may hold WLAN keys and PINs: owner-only, like settings.
  if (!platform::WriteFileAtomically(target, IniToConf(ini), 0600, &error))
    throw EZuv("The configuration file " + target + " cannot be written: " + error);
  return CheckFileExists(target);
}

// On success *error is set to none, but *message is left as it was.
bool Conf2Ini(const std::string& confFileName, std::string& iniText, TConfError* error, std::string* message) {
  try {
    iniText = ConfToIni(ReadWholeFile(confFileName, kMaxConfFileSize));
    if (error != nullptr) *error = TConfError::none;
    return true;
  } catch (const EConfFile& e) {
    if (error != nullptr) *error = e.Kind;
    if (message != nullptr) *message = e.what();
    return false;
  }
}

void TZUVIniFile::LoadFromText(std::string_view iniText) { FIni = platform::IniDocument::Parse(iniText); }

bool TZUVIniFile::LoadFromFile(const std::string& fileName) { return FIni.Load(fileName); }

std::string TZUVIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) const {
  const std::optional<std::string> v = FIni.Get(Section, Ident);
  if (!v) return Default;
  // Only a value that was found is measured, not Default. Exactly 1,048,576 bytes still pass.
  if (v->size() > kMaxIniValue) throw std::range_error("INI value is too large");
  return *v;
}

bool TZUVIniFile::ValueExists(const std::string& Section, const std::string& Ident) const {
  return FIni.Get(Section, Ident).has_value();
}

}  // namespace zuv
