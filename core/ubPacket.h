// One packet of the serial logger protocol: a byte buffer whose length is
// the packet length, with accessors that name their byte order (HL = most
// significant byte first, LH = least significant byte first).
//
// Addresses count from 0 (byte 0 is the command byte). Reads outside the
// packet give 0 and writes outside it are dropped, so a caller that
// miscounts corrupts nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuv {

class TPacket {
 public:
  explicit TPacket(std::size_t Size = 0) : Data(Size, 0) {}
  explicit TPacket(std::vector<std::uint8_t> data) : Data(std::move(data)) {}

  std::vector<std::uint8_t> Data;

  std::size_t size() const { return Data.size(); }
  void Clear();
  // New bytes are 0.
  void setSize(std::size_t Size) { Data.resize(Size, 0); }
  void CopyFrom(const TPacket& source) { Data = source.Data; }

  std::uint8_t GetByte(std::size_t Address) const { return Address < Data.size() ? Data[Address] : 0; }
  void SetByte(std::size_t Address, std::uint8_t Value) {
    if (Address < Data.size()) Data[Address] = Value;
  }
  std::uint16_t GetWordHL(std::size_t Address) const;
  void SetWordHL(std::size_t Address, std::uint16_t Value);
  std::uint16_t GetWordLH(std::size_t Address) const;
  void SetWordLH(std::size_t Address, std::uint16_t Value);
  std::uint32_t GetDWordHL(std::size_t Address) const;
  void SetDWordHL(std::size_t Address, std::uint32_t Value);
  std::uint32_t GetDWordLH(std::size_t Address) const;
  void SetDWordLH(std::size_t Address, std::uint32_t Value);
  char GetChar(std::size_t Address) const { return static_cast<char>(GetByte(Address)); }
  // Byte 1, the first byte after the command byte (nullptr for a packet of
  // fewer than two bytes).
  std::uint8_t* GetPointer() { return Data.size() > 1 ? Data.data() + 1 : nullptr; }
  const std::uint8_t* GetPointer() const { return Data.size() > 1 ? Data.data() + 1 : nullptr; }
};

}  // namespace zuv
