// Checksums and the base32 text form used across the programs. Each routine
// is the standard one of its name, so the check values of the catalogue of
// CRC algorithms hold for them (see the tests).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// CRC-8/MAXIM (Dallas 1-Wire): poly 0x31 reflected, init 0, no final xor.
std::uint8_t Crc8Maxim(const std::uint8_t* data, std::size_t len, std::uint8_t init = 0);

// CRC-8 of the communication-module frames: poly 0x07 reflected (0xE0),
// init 0xFF, final xor 0xFF (CRC-8/ROHC with an inverted result).
std::uint8_t Crc8ModuleFrame(const std::uint8_t* data, std::size_t len);

// CRC-16/CCITT-FALSE: poly 0x1021, init 0xFFFF, not reflected, no final xor.
std::uint16_t Crc16CcittFalse(const std::uint8_t* data, std::size_t len, std::uint16_t init = 0xFFFF);

// CRC-16/X-25: poly 0x1021 reflected, init 0xFFFF, final xor 0xFFFF.
std::uint16_t Crc16X25(const std::uint8_t* data, std::size_t len);

// CRC-16/MODBUS: poly 0x8005 reflected (0xA001), init 0xFFFF, no final xor.
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t len);

// The bare reflected CRC-32 register step (poly 0xEDB88320): no inversion on
// the way in or out. The caller chooses the initial register.
std::uint32_t Crc32Register(std::uint32_t reg, const std::uint8_t* data, std::size_t len);

// CRC-32 (IEEE 802.3, as zip and zlib use it): init 0xFFFFFFFF, final
// inversion. `crc` continues an earlier result (0 to start).
std::uint32_t Crc32Ieee(const std::uint8_t* data, std::size_t len, std::uint32_t crc = 0);

inline std::uint32_t Crc32Ieee(std::string_view s) {
  return Crc32Ieee(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// RFC 4648 base32 (A-Z, 2-7) without padding.
std::string Base32Encode(const std::uint8_t* data, std::size_t len);
// Accepts upper or lower case, with or without '=' padding; nullopt on any
// other character or an impossible length.
std::optional<std::vector<std::uint8_t>> Base32Decode(std::string_view text);

}  // namespace zuv
