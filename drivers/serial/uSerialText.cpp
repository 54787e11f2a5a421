/*
 * Converts logger texts between one byte per character and UTF-8, where the characters from 0x80
 * to 0xFF take two bytes.
 */
#include "drivers/serial/uSerialText.h"

#include <cstdint>

#include "core/ubExceptions.h"

namespace zuv {

std::string LoggerBytesToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes 0xC3
      // 0xA9.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToLoggerBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if ((b & 0xE0) == 0xC0 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      const std::uint32_t cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      // The lower bound refuses overlong forms such as C1 81, which would decode to 0x41; the
      // upper one refuses C4 80, which is 0x100.
      if (cp >= 0x80 && cp <= 0xFF) {
        out += static_cast<char>(cp);
        i += 2;
        continue;
      }
    }
    throw EZuv("The text \"" + std::string(text) + "\" holds a character the logger cannot store.");
  }
  return out;
}

}  // namespace zuv
