/*
 * Computes checksums of 8, 16 and 32 bits and converts bytes to and from base32. The 8-bit and
 * most 16-bit sums look up one byte at a time in tables built at compile time, X-25 takes eight
 * bytes per step, and the 32-bit ones go through zlib. Nothing is remembered between calls: data
 * in pieces is continued by passing the last result back in, where a routine has a parameter for
 * it.
 */
#include "platform/crc.h"

#include <array>
#include <zlib.h>

namespace zuv {

namespace {

// Entry i is the register after the eight bits of i have left it at the low end, the polynomial
// being applied for each 1 that drops out. Entry 1 comes to 0x5E.
constexpr std::array<std::uint8_t, 256> MakeCrc8MaximTable() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint8_t c = static_cast<std::uint8_t>(i);
    for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<std::uint8_t>((c >> 1) ^ 0x8C) : static_cast<std::uint8_t>(c >> 1);
    t[i] = c;
  }
  return t;
}

// Same low-end shifting with another polynomial: 0x80 needs seven plain shifts to reach 1, and the
// eighth makes entry 0x80 equal 0xE0.
constexpr std::array<std::uint8_t, 256> MakeCrc8ModuleTable() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint8_t c = static_cast<std::uint8_t>(i);
    for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<std::uint8_t>((c >> 1) ^ 0xE0) : static_cast<std::uint8_t>(c >> 1);
    t[i] = c;
  }
  return t;
}

// Not reflected, so the byte starts in the high half and bits leave at the top: 0x0100 reaches
// 0x8000 after seven shifts, and the eighth gives entry 1 the value 0x1021.
constexpr std::array<std::uint16_t, 256> MakeCcittTable() {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t c = static_cast<std::uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? static_cast<std::uint16_t>((c << 1) ^ 0x1021) : static_cast<std::uint16_t>(c << 1);
    t[i] = c;
  }
  return t;
}

constexpr std::array<std::uint16_t, 256> MakeX25Table() {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t c = static_cast<std::uint16_t>(i);
    for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0x8408) : static_cast<std::uint16_t>(c >> 1);
    t[i] = c;
  }
  return t;
}

// Eight tables for X-25 eight bytes at a time: entry k of a byte is its
// CRC once k more zero bytes have passed (k = 0 is the table above).
constexpr std::array<std::array<std::uint16_t, 256>, 8> MakeX25Slices() {
  std::array<std::array<std::uint16_t, 256>, 8> t{};
  // Has to be filled first, as each later table is derived from the one before it and from this
  // one.
  t[0] = MakeX25Table();
  for (int k = 1; k < 8; ++k)
    for (unsigned i = 0; i < 256; ++i)
      t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
  return t;
}

constexpr auto kCrc8Maxim = MakeCrc8MaximTable();
constexpr auto kCrc8Module = MakeCrc8ModuleTable();
constexpr auto kCcitt = MakeCcittTable();
constexpr auto kX25Slices = MakeX25Slices();
// The byte-wise tail of Crc16X25 uses the same table as its eight-byte steps, so the two cannot
// drift apart.
constexpr const auto& kX25 = kX25Slices[0];
constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

}  // namespace

std::uint8_t Crc8Maxim(const std::uint8_t* data, std::size_t len, std::uint8_t init) {
  std::uint8_t c = init;
  // The register is as wide as a byte, so the lookup replaces it whole and no shifted remainder is
  // mixed in.
  for (std::size_t i = 0; i < len; ++i) c = kCrc8Maxim[c ^ data[i]];
  return c;
}

std::uint8_t Crc8ModuleFrame(const std::uint8_t* data, std::size_t len) {
  std::uint8_t c = 0xFF;
  for (std::size_t i = 0; i < len; ++i) c = kCrc8Module[c ^ data[i]];
  return static_cast<std::uint8_t>(c ^ 0xFF);
}

std::uint16_t Crc16CcittFalse(const std::uint8_t* data, std::size_t len, std::uint16_t init) {
  std::uint16_t c = init;
  // The operands are promoted to int; the cast drops the bits shifted out above 16.
  for (std::size_t i = 0; i < len; ++i) c = static_cast<std::uint16_t>((c << 8) ^ kCcitt[((c >> 8) ^ data[i]) & 0xFF]);
  return c;
}

std::uint16_t Crc16X25(const std::uint8_t* data, std::size_t len) {
  std::uint16_t c = 0xFFFF;
  // The module's long frames carry 1.5 kB: eight bytes per step, each
  // through its own table, instead of one.
  const auto& t = kX25Slices;
  for (; len >= 8; data += 8, len -= 8) {
    // The register overlaps only the first two bytes, low byte first. data[0] has seven bytes
    // after it in the step and so uses table 7; data[7] has none and uses table 0.
    const unsigned x = c ^ (data[0] | (data[1] << 8));
    c = static_cast<std::uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^
                                   t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
  }
  // Takes the 0 to 7 bytes left over: 1500 bytes are 187 steps and 4 bytes here.
  for (std::size_t i = 0; i < len; ++i) c = static_cast<std::uint16_t>((c >> 8) ^ kX25[(c ^ data[i]) & 0xFF]);
  return static_cast<std::uint16_t>(c ^ 0xFFFF);
}

std::uint32_t Crc32Ieee(const std::uint8_t* data, std::size_t len, std::uint32_t crc) {
  // zlib's crc32 takes a length of uInt; feed huge buffers in pieces.
  while (len > 0) {
    // With len 0 the loop is skipped and crc comes back unchanged, whereas zlib itself answers 0
    // for a null buffer.
    const std::size_t n = len > (1u << 30) ? (1u << 30) : len;
    crc = static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(n)));
    data += n;
    len -= n;
  }
  return crc;
}

// Starting from 0xFFFFFFFF hands zlib a 0, so the result is the complement of Crc32Ieee over the
// same bytes. With len 0 it returns reg.
std::uint32_t Crc32Register(std::uint32_t reg, const std::uint8_t* data, std::size_t len) {
  // zlib inverts on entry and exit; undo both to get the bare register.
  return ~Crc32Ieee(data, len, ~reg);
}

std::string Base32Encode(const std::uint8_t* data, std::size_t len) {
  std::string out;
  out.reserve((len * 8 + 4) / 5);
  std::uint32_t buf = 0;
  int bits = 0;
  for (std::size_t i = 0; i < len; ++i) {
    // Bits already written stay above the pending ones and finally fall off the top; the mask with
    // 31 keeps them out of the output.
    buf = (buf << 8) | data[i];
    bits += 8;
    while (bits >= 5) {
      out.push_back(kBase32Alphabet[(buf >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  // Fills the last character with zero bits: 0x66 gives 12, then its last three bits 110 become
  // 11000, so "MY".
  if (bits > 0) out.push_back(kBase32Alphabet[(buf << (5 - bits)) & 31]);
  return out;
}

std::optional<std::vector<std::uint8_t>> Base32Decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Lengths 1, 3 and 6 (mod 8) cannot come from whole bytes.
  const std::size_t rem = text.size() % 8;
  if (rem == 1 || rem == 3 || rem == 6) return std::nullopt;
  std::vector<std::uint8_t> out;
  // Rounded down, this is the exact size: 2 characters make 1 byte, 7 make 4.
  out.reserve(text.size() * 5 / 8);
  std::uint32_t buf = 0;
  int bits = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a';
    else if (ch >= '2' && ch <= '7') v = ch - '2' + 26;
    else return std::nullopt;
    buf = (buf << 5) | static_cast<std::uint32_t>(v);
    bits += 5;
    if (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>((buf >> (bits - 8)) & 0xFF));
      bits -= 8;
    }
  }
  // Fewer than eight bits can remain, the encoder's filling, and they are dropped: "MY" holds 10
  // bits, one byte and two spare.
  return out;
}

// Works bit by bit without a table: each byte is folded into the low half, then shifted out in
// eight rounds. No data gives 0xFFFF.
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t len) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < len; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ data[i]);
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

}  // namespace zuv
