/*
 * Converts between Latin-1 bytes and UTF-8 and counts UTF-8 characters. The strict decoding is in
 * TryUtf8ToLatin1(); Utf8ToLatin1() calls it and turns a refusal into an exception.
 */
#include "platform/LoggerText.h"

#include <cstdint>
#include <cstdio>

namespace zuv {

namespace {

// Pads to at least four digits, so 0x20AC gives "U+20AC"; the largest code point, U+10FFFF, fits
// the buffer easily.
std::string codePointText(std::uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

}  // namespace

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      // Two bytes suffice up to 0xFF: 0xE4 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x24 = 0xA4.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Builds the result in a local string, so `out` keeps its old content when the text is refused.
bool TryUtf8ToLatin1(std::string_view text, std::string& out, std::string* error) {
  std::string bytes;
  bytes.reserve(text.size());
  // The first character a logger cannot store; reported only once the whole
  // text is known to be UTF-8, so the message itself is always valid text.
  std::size_t wideAt = std::string_view::npos, wideLen = 0;
  std::uint32_t wide = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x80) {
      bytes += static_cast<char>(u);
      ++i;
      continue;
    }
    // The length of the sequence and the smallest code point it may carry
    // (shorter forms are overlong and refused).
    std::size_t len = 0;
    std::uint32_t cp = 0, least = 0;
    if ((u & 0xE0) == 0xC0) {
      len = 2, cp = u & 0x1F, least = 0x80;
    } else if ((u & 0xF0) == 0xE0) {
      len = 3, cp = u & 0x0F, least = 0x800;
    } else if ((u & 0xF8) == 0xF0) {
      len = 4, cp = u & 0x07, least = 0x10000;
    }
    // A length of 0 means the byte cannot start a sequence. Comparing with the bytes left catches
    // a sequence cut off at the end before anything is read past it.
    bool ok = len != 0 && len <= text.size() - i;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // C1 81 would decode to 0x41, below the least value 0x80, and is refused as overlong.
    // Surrogates and values above U+10FFFF are no characters either.
    if (ok && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      if (error) *error = "The text of " + std::to_string(text.size()) + " bytes is not valid UTF-8 (byte " +
                          std::to_string(i + 1) + ").";
      return false;
    }
    // Only the first such character is noted and the loop goes on, because malformed UTF-8 further
    // on takes precedence in the message.
    if (cp > 0xFF && wideAt == std::string_view::npos) wideAt = i, wideLen = len, wide = cp;
    // For a wide character this byte is meaningless, but then `bytes` is discarded below.
    bytes += static_cast<char>(cp & 0xFF);
    i += len;
  }
  if (wideAt != std::string_view::npos) {
    if (error)
      *error = "The text \"" + std::string(text) + "\" holds the character \"" +
               std::string(text.substr(wideAt, wideLen)) + "\" (" + codePointText(wide) +
               "), which a logger cannot store: loggers take characters up to U+00FF only.";
    return false;
  }
  out = std::move(bytes);
  return true;
}

std::string Utf8ToLatin1(std::string_view text) {
  std::string out, error;
  if (!TryUtf8ToLatin1(text, out, &error)) throw ELoggerText(error);
  return out;
}

// The bytes C2 B0 43 count as 2, since B0 has the continuation pattern 10xxxxxx.
std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace zuv
