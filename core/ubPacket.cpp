/*
 * Assembles 16- and 32-bit values from single packet bytes in either byte order. The 32-bit
 * accessors build on the 16-bit ones, and those on GetByte and SetByte, so the bounds check there
 * applies to each byte separately.
 */
#include "core/ubPacket.h"

#include <algorithm>

namespace zuv {

// The packet keeps its length; only the contents become 0.
void TPacket::Clear() { std::fill(Data.begin(), Data.end(), 0); }

std::uint16_t TPacket::GetWordHL(std::size_t Address) const {
  // A word that straddles the end is read in part: with 0x12 as the last byte, this gives 0x1200
  // and GetWordLH gives 0x0012.
  return static_cast<std::uint16_t>((GetByte(Address) << 8) | GetByte(Address + 1));
}

void TPacket::SetWordHL(std::size_t Address, std::uint16_t Value) {
  SetByte(Address, static_cast<std::uint8_t>(Value >> 8));
  SetByte(Address + 1, static_cast<std::uint8_t>(Value));
}

std::uint16_t TPacket::GetWordLH(std::size_t Address) const {
  return static_cast<std::uint16_t>(GetByte(Address) | (GetByte(Address + 1) << 8));
}

void TPacket::SetWordLH(std::size_t Address, std::uint16_t Value) {
  SetByte(Address, static_cast<std::uint8_t>(Value));
  SetByte(Address + 1, static_cast<std::uint8_t>(Value >> 8));
}

std::uint32_t TPacket::GetDWordHL(std::size_t Address) const {
  return (static_cast<std::uint32_t>(GetWordHL(Address)) << 16) | GetWordHL(Address + 2);
}

void TPacket::SetDWordHL(std::size_t Address, std::uint32_t Value) {
  // 0x12345678 is stored as 12 34 56 78; SetDWordLH stores 78 56 34 12.
  SetWordHL(Address, static_cast<std::uint16_t>(Value >> 16));
  SetWordHL(Address + 2, static_cast<std::uint16_t>(Value));
}

std::uint32_t TPacket::GetDWordLH(std::size_t Address) const {
  return GetWordLH(Address) | (static_cast<std::uint32_t>(GetWordLH(Address + 2)) << 16);
}

void TPacket::SetDWordLH(std::size_t Address, std::uint32_t Value) {
  SetWordLH(Address, static_cast<std::uint16_t>(Value));
  SetWordLH(Address + 2, static_cast<std::uint16_t>(Value >> 16));
}

}  // namespace zuv
