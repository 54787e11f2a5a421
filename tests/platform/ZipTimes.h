// Blanks the DOS time and date of every local and central header of a zip
// held in memory, so that tests can pin the bytes of an archive written at
// any time. Returns the number of local headers walked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ziptimes {

inline std::size_t BlankTimes(std::string& zip) {
  auto le = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | std::uint8_t(zip[at + std::size_t(i)]);
    return v;
  };
  std::size_t entries = 0;
  for (std::size_t p = 0; p + 46 <= zip.size();) {
    const std::uint32_t sig = le(p, 4);
    if (sig == 0x04034b50) {  // local header: time and date at 10
      for (int i = 10; i < 14; ++i) zip[p + std::size_t(i)] = 0;
      p += 30 + le(p + 18, 4) + le(p + 26, 2) + le(p + 28, 2);
      ++entries;
    } else if (sig == 0x02014b50) {  // central header: time and date at 12
      for (int i = 12; i < 16; ++i) zip[p + std::size_t(i)] = 0;
      p += 46 + le(p + 28, 2) + le(p + 30, 2) + le(p + 32, 2);
    } else {
      break;
    }
  }
  return entries;
}

}  // namespace ziptimes
