/*
 * Converts UTF-8 text to single-byte code page 1252. ToAnsi walks the input once, decodes each
 * multi-byte sequence and hands the code point to FromCodePoint; ASCII and malformed bytes are
 * copied through unchanged.
 */
#include "sillek/writers/uAnsi.h"

#include <cstdint>

namespace sillek {

namespace {
// Code points of 0x80..0x9F in code page 1252 (0 where the page has none).
constexpr std::uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char FromCodePoint(std::uint32_t cp) {
  // These ranges have the same numbers in Unicode and in the code page, so a cast is enough:
  // U+00E4 becomes byte 0xE4.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp && cp != 0) return static_cast<char>(0x80 + i);
  return '?';
}
}  // namespace

std::string ToAnsi(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int len = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    }
    // A sequence cut off by the end of the text fails here, before the loop below could read past
    // it.
    bool ok = len != 0 && i + static_cast<std::size_t>(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Only the lead byte is used up, so the bytes after it are examined afresh.
    if (!ok) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += FromCodePoint(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

}  // namespace sillek
