// The text form of the language table's source file and the checks shared by
// its build-time generator, the core and the tests.
//
// A field of core/lang/strings.tsv is UTF-8 text with C-style escapes, so
// that line breaks, tabs and blanks at either end stay visible and survive
// editors that trim lines:
//   \n line break   \r carriage return   \t tab   \\ backslash
//   \xHH one byte given by exactly two hex digits (\x20 for a blank)
// A blank at the start or end of a field must be written \x20.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::lang {

// Decodes one field into `out`. False with a message in `err` on an unknown
// or cut-off escape, a raw tab or line break, a raw blank at either end, or
// bytes that are not UTF-8.
bool DecodeField(std::string_view in, std::string& out, std::string& err);

// The field form of `text`: the inverse of DecodeField for every UTF-8 text.
std::string EncodeField(std::string_view text);

// A C++ string literal ("...") holding exactly the bytes of `text`. Bytes
// from 0x80 up are copied as they are (the sources are UTF-8); control
// characters, quotes and backslashes are escaped, octal escapes always take
// three digits so that a following digit cannot join them.
std::string CxxLiteral(std::string_view text);

bool IsValidUtf8(std::string_view s);

// The printf conversions of `text` in order, each as written ("%d", "%.2d",
// "%s"); "%%" is no conversion. A '%' that starts no valid conversion is
// listed as "%?" so that it never matches a real one.
std::vector<std::string> Placeholders(std::string_view text);

// The number of keyboard accelerators: '&' followed by anything but a
// second '&' ("&&" is a literal ampersand).
std::size_t AcceleratorCount(std::string_view text);

// ------------------------------------------------------------------------
// Header-only so that the generator, which runs before the core exists,
// can use the same code.

namespace detail {
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace detail

inline bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

inline bool DecodeField(std::string_view in, std::string& out, std::string& err) {
  out.clear();
  err.clear();
  if (!in.empty() && (in.front() == ' ' || in.back() == ' ')) {
    err = "blank at the start or end of a field (write it as \\x20)";
    return false;
  }
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '\t' || c == '\n' || c == '\r') {
      err = "raw tab or line break inside a field (write \\t, \\n or \\r)";
      return false;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 >= in.size()) {
      err = "backslash at the end of a field";
      return false;
    }
    const char e = in[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case 'x': {
        const int hi = i + 1 < in.size() ? detail::HexValue(in[i + 1]) : -1;
        const int lo = i + 2 < in.size() ? detail::HexValue(in[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          err = "\\x needs exactly two hex digits";
          return false;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        err = std::string("unknown escape \\") + e;
        return false;
    }
  }
  if (!IsValidUtf8(out)) {
    err = "text is not valid UTF-8";
    return false;
  }
  return true;
}

inline std::string EncodeField(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool edge = i == 0 || i + 1 == text.size();
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F || (c == ' ' && edge)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

inline std::string CxxLiteral(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '?') {
      // Keeps "??x" from ever reading as a trigraph under older modes.
      out += "\\?";
    } else if (c < 0x20 || c == 0x7F) {
      out += '\\';
      out += static_cast<char>('0' + ((c >> 6) & 7));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

inline std::vector<std::string> Placeholders(std::string_view text) {
  std::vector<std::string> list;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      i += 2;
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && std::string_view("-+ #0").find(text[j]) != std::string_view::npos) ++j;
    while (j < text.size() && (isDigit(text[j]) || text[j] == '*')) ++j;
    if (j < text.size() && text[j] == '.') {
      ++j;
      while (j < text.size() && (isDigit(text[j]) || text[j] == '*')) ++j;
    }
    while (j < text.size() && std::string_view("hlLqjzt").find(text[j]) != std::string_view::npos) ++j;
    if (j < text.size() && std::string_view("diouxXeEfFgGaAcspn").find(text[j]) != std::string_view::npos) {
      list.emplace_back(text.substr(i, j - i + 1));
      i = j + 1;
    } else {
      list.emplace_back("%?");
      i += 1;
    }
  }
  return list;
}

inline std::size_t AcceleratorCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    if (i + 1 < text.size()) ++n;
  }
  return n;
}

}  // namespace zuv::lang
