// Configuration files of the device families: the INI text of a logger's
// configuration, stored as Base64 in lines of 76 characters (CR LF between
// lines, none after the last) followed by the 4-byte little-endian CRC-32
// of the INI bytes. The wrapping shows any hand edit.
//
// Reading decodes in memory and never writes or deletes a file beside the
// user's file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ubExceptions.h"
#include "platform/IniFile.h"

namespace zuv {

// What is wrong with a configuration file.
enum class TConfError {
  none,
  unreadable,   // missing or cannot be read
  tooLarge,     // larger than any configuration can be
  truncated,    // shorter than the CRC, or cut inside the Base64 text
  badBase64,    // a character that Base64 does not have
  crcMismatch,  // decodes, but the CRC-32 differs: altered or damaged
};

class EConfFile : public EZuv {
 public:
  EConfFile(TConfError kind, const std::string& message) : EZuv(message), Kind(kind) {}
  TConfError Kind;
};

// Configuration files larger than this are refused before they are read.
inline constexpr std::size_t kMaxConfFileSize = 16u << 20;

// The CRC-32 (IEEE, with the final inversion) of a whole file, read in
// chunks of 65,521 bytes. A file that cannot be read raises EConfFile
// (unreadable).
void FileCrc32(const std::string& fileName, std::uint32_t& crc);

// The configuration-file bytes of an INI text.
std::string IniToConf(std::string_view iniBytes);
// The INI text of configuration-file bytes; EConfFile on damage.
std::string ConfToIni(std::string_view confBytes);

// Writes the configuration file beside the INI file: its name with the
// extension replaced by `extension` (with its dot). False, writing nothing,
// when the INI file does not exist or the target would be the INI file
// itself. Written to a temporary file and renamed; errors raise EZuv.
bool Ini2Conf(const std::string& iniFileName, const std::string& extension);

// Decodes a configuration file into iniText. False, with the reason in
// *error when given, when the file is missing, unreadable or damaged;
// iniText is then unchanged.
bool Conf2Ini(const std::string& confFileName, std::string& iniText, TConfError* error = nullptr,
              std::string* message = nullptr);

// The INI reader of configuration files. Its values may be longer than a
// profile-string buffer, up to kMaxIniValue; a longer one raises
// std::range_error "INI value is too large" so a crafted file cannot make
// the program take any amount of memory.
class TZUVIniFile {
 public:
  static constexpr std::size_t kMaxIniValue = 1u << 20;

  TZUVIniFile() = default;
  explicit TZUVIniFile(std::string_view iniText) { LoadFromText(iniText); }

  void LoadFromText(std::string_view iniText);
  // False when the file cannot be read.
  bool LoadFromFile(const std::string& fileName);

  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
  bool SectionExists(const std::string& Section) const { return FIni.HasSection(Section); }
  bool ValueExists(const std::string& Section, const std::string& Ident) const;
  const platform::IniDocument& Document() const { return FIni; }

 private:
  platform::IniDocument FIni;
};

}  // namespace zuv
