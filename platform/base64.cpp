/*
 * Turns bytes into base64 text and back. Both directions share kAlphabet: encoding indexes it
 * directly, decoding goes through kDecode, its inverse built at compile time. Three bytes and four
 * characters meet in one 24-bit group, and nothing is kept between calls.
 */
#include "platform/base64.h"

#include <array>

namespace zuv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  // Stops before the alphabet's terminating NUL. That byte and "=" keep -1, so the decoder has to
  // treat padding before it looks here.
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kDecode = MakeDecodeTable();

}  // namespace

std::string Base64Encode(const std::uint8_t* data, std::size_t len, std::size_t lineLength,
                         std::string_view lineBreak) {
  std::string plain;
  plain.reserve((len + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= len; i += 3) {
    const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    plain += kAlphabet[(v >> 18) & 63];
    plain += kAlphabet[(v >> 12) & 63];
    plain += kAlphabet[(v >> 6) & 63];
    plain += kAlphabet[v & 63];
  }
  if (i < len) {
    const bool two = len - i == 2;
    // The missing bytes count as zero bits: the single byte 0x4D gives indexes 19 and 16, so
    // "TQ==".
    const std::uint32_t v = (data[i] << 16) | (two ? data[i + 1] << 8 : 0);
    plain += kAlphabet[(v >> 18) & 63];
    plain += kAlphabet[(v >> 12) & 63];
    plain += two ? kAlphabet[(v >> 6) & 63] : '=';
    plain += '=';
  }
  if (lineLength == 0 || plain.size() <= lineLength) return plain;
  std::string out;
  out.reserve(plain.size() + plain.size() / lineLength * lineBreak.size());
  for (std::size_t p = 0; p < plain.size(); p += lineLength) {
    if (p > 0) out += lineBreak;
    out.append(plain, p, lineLength);
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text, bool skipLineBreaks, Base64Error* error) {
  auto fail = [&](Base64Error e) -> std::optional<std::string> {
    if (error != nullptr) *error = e;
    return std::nullopt;
  };
  if (error != nullptr) *error = Base64Error::none;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int count = 0;    // characters in the current group
  int padding = 0;  // "=" seen in the current group
  bool ended = false;
  for (const char ch : text) {
    // Runs before the check for ended, so a line break after the padded last group still passes.
    if (skipLineBreaks && (ch == '\r' || ch == '\n')) continue;
    if (ended) return fail(Base64Error::badCharacter);  // anything after a padded group
    if (ch == '=') {
      // A byte needs two characters, so "=" can only be the third or fourth of a group.
      if (count < 2) return fail(Base64Error::badCharacter);
      ++padding;
      ++count;
    } else {
      const int v = kDecode[static_cast<unsigned char>(ch)];
      if (v < 0 || padding > 0) return fail(Base64Error::badCharacter);
      group = (group << 6) | static_cast<std::uint32_t>(v);
      ++count;
    }
    if (count == 4) {
      // Moves the bits to where a full group has them: "TQ==" holds 1232, shifted by 12 it is
      // 0x4D0000, and only the top byte is written.
      group <<= 6 * padding;
      out += static_cast<char>((group >> 16) & 0xFF);
      if (padding < 2) out += static_cast<char>((group >> 8) & 0xFF);
      if (padding < 1) out += static_cast<char>(group & 0xFF);
      ended = padding > 0;
      group = 0;
      count = 0;
      padding = 0;
    }
  }
  // Unpadded text such as "TQ" ends here; empty text gives an empty string.
  if (count != 0) return fail(Base64Error::truncated);
  return out;
}

}  // namespace zuv
