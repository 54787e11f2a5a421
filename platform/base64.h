// RFC 4648 base64 (standard alphabet, "=" padding), the one routine of the
// programs for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// lineLength > 0 breaks the text into lines of that many characters joined
// by lineBreak (none after the last line).
std::string Base64Encode(const std::uint8_t* data, std::size_t len, std::size_t lineLength = 0,
                         std::string_view lineBreak = "\r\n");
inline std::string Base64Encode(std::string_view bytes, std::size_t lineLength = 0,
                                std::string_view lineBreak = "\r\n") {
  return Base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), lineLength, lineBreak);
}

enum class Base64Error {
  none,
  badCharacter,  // a character outside the alphabet (or a misplaced "=")
  truncated,     // the text ends inside a group of four characters
};

// Strict decoding: padding only at the end, every group complete. With
// skipLineBreaks, CR and LF anywhere are ignored. nullopt on an error, whose
// kind goes to *error when given.
std::optional<std::string> Base64Decode(std::string_view text, bool skipLineBreaks = false,
                                        Base64Error* error = nullptr);

}  // namespace zuv
