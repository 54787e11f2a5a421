// Little-endian stores and loads of the file and page encodings. On a
// little-endian machine each is a plain copy, which the compiler folds
// into one move; the byte loop of the general case would cost more than
// the value's conversion in the per-sample loops.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace sillek {

template <class T>
inline void PutLE(std::uint8_t* p, T v) {
  static_assert(std::is_integral_v<T> || std::is_floating_point_v<T>);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof(T));
  } else if constexpr (std::is_floating_point_v<T>) {
    using U = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    PutLE(p, std::bit_cast<U>(v));
  } else {
    using U = std::make_unsigned_t<T>;
    const U u = static_cast<U>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
  }
}

// The unsigned little-endian value of the n = sizeof(T) bytes at p.
template <class T>
inline T GetLE(const std::uint8_t* p) {
  static_assert(std::is_unsigned_v<T>);
  T v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, sizeof(T));
  } else {
    for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<T>(v << 8 | p[i]);
  }
  return v;
}

}  // namespace sillek
