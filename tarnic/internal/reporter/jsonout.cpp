/*
 * Turns a JSON tree into compact, indented or coloured text. FormatJson chooses the form and ends
 * it with a line feed, while EncodeJson gives the bare compact text. The forms share QuoteJson and
 * Number, so a value is spelled the same in each, and colour is added around finished text by
 * Paint. The one piece of shared state is the atomic no-colour flag, which overrides a caller's
 * wish for colour in FormatJson.
 */
#include "tarnic/internal/reporter/jsonout.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <fmt/format.h>

namespace tarnic::reporter {

namespace {

// Set once from the environment when the program starts; a NO_COLOR that is present but empty does
// not count.
std::atomic<bool> g_noColorEnv{[] {
  const char* v = std::getenv("NO_COLOR");
  return v && *v;
}()};

const char* kKey = "\x1b[1;34m";
const char* kStr = "\x1b[32m";
const char* kNum = "\x1b[33m";
const char* kLit = "\x1b[35m";
const char* kOff = "\x1b[0m";

// Length of the UTF-8 sequence at s[i], or 0 when it is not valid.
std::size_t Utf8Len(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  std::uint32_t cp;
  if (c < 0x80) return 1;
  // The high bits of the first byte give the length, and its low bits start the code point.
  // Following bytes add six bits each: E2 82 AC gives 2, then 0x82, then 0x20AC.
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not valid, and this test keeps the loop below
  // inside the string.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Refuses code points written longer than needed and those above 0x10FFFF. C0 AF, for one, would
  // decode to 0x2F, which belongs in a single byte.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  // Surrogate halves are not characters of their own in UTF-8.
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

// Unsigned is tested first because is_number_integer is true for unsigned values too, and one
// above the int64 maximum would come out wrong through int64_t.
std::string Number(const Json& j) {
  if (j.is_number_unsigned()) return std::to_string(j.get<std::uint64_t>());
  if (j.is_number_integer()) return std::to_string(j.get<std::int64_t>());
  const double d = j.get<double>();
  // JSON has no spelling for NaN or infinity.
  if (!std::isfinite(d)) return "null";
  char buf[64];
  const double a = std::fabs(d);
  // The exponent form is used below 1e-6 and from 1e21 on, as in JavaScript; 0 is kept out of it
  // and printed as "0". to_chars gives the shortest digits that read back as the same double.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // e-07 -> e-7, as JavaScript numbers are written.
    auto e = s.find('e');
    // to_chars writes at least two exponent digits. In "1e-07" the 'e' is at 1, so the '0' at 3
    // goes and "1e-7" is left; "1e-10" stays as it is.
    if (e != std::string::npos && e + 3 < s.size() + 1 && s[e + 2] == '0') s.erase(e + 2, 1);
    return s;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

void Encode(const Json& j, std::string& out) {
  switch (j.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += QuoteJson(it.key());
        out += ':';
        Encode(it.value(), out);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& v : j) {
        if (!first) out += ',';
        first = false;
        Encode(v, out);
      }
      out += ']';
      break;
    }
    case Json::value_t::string:
      out += QuoteJson(j.get<std::string>());
      break;
    case Json::value_t::boolean:
      out += j.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out += Number(j);
      break;
    // Null lands here, and so does a kind of value that JSON text cannot express.
    default:
      out += "null";
  }
}

std::string Paint(const std::string& text, const char* c, bool color) {
  return color ? std::string(c) + text + kOff : text;
}

std::string Scalar(const Json& j, bool color) {
  if (j.is_string()) return Paint(QuoteJson(j.get<std::string>()), kStr, color);
  if (j.is_number()) return Paint(Number(j), kNum, color);
  std::string s;
  Encode(j, s);
  return Paint(s, kLit, color);
}

// Arrays of scalars that fit the line are kept on it.
bool OneLine(const Json& a, std::size_t column, std::string& line, bool color) {
  // Two versions are built side by side: the plain one is measured, since colour codes take up
  // bytes but no columns, and the painted one is returned.
  std::string plain = "[";
  std::string painted = "[";
  bool first = true;
  for (const auto& v : a) {
    // A nested array or object with content forces the broken form; empty ones are short enough to
    // stay.
    if (v.is_structured() && !v.empty()) return false;
    if (!first) {
      plain += ", ";
      painted += ", ";
    }
    first = false;
    std::string s;
    Encode(v, s);
    plain += s;
    painted += v.is_structured() ? s : Scalar(v, color);
  }
  plain += "]";
  painted += "]";
  // `column` is where the array starts, so at column 10 an array of 70 bytes stays and one of 71
  // is broken up. A comma after it is not counted, and `line` is left untouched on false.
  if (column + plain.size() > 80) return false;
  line = painted;
  return true;
}

// `indent` is the nesting level that sets the padding, and `column` is where the value begins on
// its current line. The caller has already written what stands before the value.
void Pretty(const Json& j, int indent, std::size_t column, std::string& out, bool color) {
  const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
  if (j.is_object()) {
    if (j.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    std::size_t i = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++i) {
      const std::string key = QuoteJson(it.key());
      out += pad + "  " + Paint(key, kKey, color) + ": ";
      // The column counts the padding, two spaces, the quoted key and ": ". At the top level the
      // key "a" takes three characters with its quotes, so its value starts at 0 + 2 + 3 + 2 = 7.
      Pretty(it.value(), indent + 1, pad.size() + 2 + key.size() + 2, out, color);
      out += i + 1 < j.size() ? ",\n" : "\n";
    }
    out += pad + "}";
    return;
  }
  if (j.is_array()) {
    if (j.empty()) {
      out += "[]";
      return;
    }
    std::string line;
    if (OneLine(j, column, line, color)) {
      out += line;
      return;
    }
    out += "[\n";
    std::size_t i = 0;
    for (const auto& v : j) {
      out += pad + "  ";
      Pretty(v, indent + 1, pad.size() + 2, out, color);
      out += ++i < j.size() ? ",\n" : "\n";
    }
    out += pad + "]";
    return;
  }
  out += Scalar(j, color);
}

}  // namespace

void SetNoColorEnv(bool on) { g_noColorEnv = on; }
bool NoColorEnv() { return g_noColorEnv; }

// The result is valid UTF-8 whatever the input holds. Besides what JSON demands, <, > and & are
// escaped, so the text cannot close a script element when it is placed in HTML.
std::string QuoteJson(const std::string& s) {
  std::string o = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        case '<': o += "\\u003c"; break;
        case '>': o += "\\u003e"; break;
        case '&': o += "\\u0026"; break;
        default:
          if (c < 0x20) o += fmt::format("\\u{:04x}", c);
          else o += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const std::size_t n = Utf8Len(s, i);
    if (n == 0) {
      // Just one byte is skipped, so the bytes FF FE before an "A" give two replacement characters
      // and the "A" survives.
      o += "\\ufffd";
      ++i;
      continue;
    }
    // E2 80 A8 and E2 80 A9 are U+2028 and U+2029, which JSON allows in strings but older
    // JavaScript treats as line ends.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      o += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    } else {
      o.append(s, i, n);
    }
    i += n;
  }
  o += '"';
  return o;
}

std::string EncodeJson(const Json& j) {
  std::string out;
  Encode(j, out);
  return out;
}

std::string FormatJson(const Json& j, bool pretty, bool color) {
  // The caller's choice can be turned off here but not on.
  color = color && !NoColorEnv();
  std::string out;
  if (pretty) {
    Pretty(j, 0, 0, out, color);
    return out + "\n";
  }
  if (!color) return EncodeJson(j) + "\n";
  // Compact but coloured.
  std::function<void(const Json&)> rec = [&](const Json& v) {
    if (v.is_object()) {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += Paint(QuoteJson(it.key()), kKey, true) + ":";
        rec(it.value());
      }
      out += '}';
    } else if (v.is_array()) {
      out += '[';
      bool first = true;
      for (const auto& x : v) {
        if (!first) out += ',';
        first = false;
        rec(x);
      }
      out += ']';
    } else {
      out += Scalar(v, true);
    }
  };
  // The walk writes the same separators as Encode, so without the colour codes the text equals
  // that of EncodeJson.
  rec(j);
  return out + "\n";
}

}  // namespace tarnic::reporter
