#include "platform/crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const std::uint8_t* Check() { return reinterpret_cast<const std::uint8_t*>("123456789"); }

TEST(Crc, StandardCheckValues) {
  EXPECT_EQ(zuv::Crc8Maxim(Check(), 9), 0xA1);
  EXPECT_EQ(zuv::Crc8ModuleFrame(Check(), 9), 0x2F);
  // Without the final inversion it is CRC-8/ROHC (check value 0xD0).
  EXPECT_EQ(zuv::Crc8ModuleFrame(Check(), 9) ^ 0xFF, 0xD0);
  EXPECT_EQ(zuv::Crc16CcittFalse(Check(), 9), 0x29B1);
  EXPECT_EQ(zuv::Crc16X25(Check(), 9), 0x906E);
  EXPECT_EQ(zuv::Crc16Modbus(Check(), 9), 0x4B37);
  EXPECT_EQ(zuv::Crc32Ieee(Check(), 9), 0xCBF43926u);
}

TEST(Crc, X25OfLongFramesIsTheBitwiseCrc) {
  // Bit by bit, as the polynomial defines it, over every length up to a
  // long frame's, so every mix of whole steps and a tail is covered.
  auto bitwise = [](const std::uint8_t* d, std::size_t n) {
    std::uint16_t c = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
      c ^= d[i];
      for (int b = 0; b < 8; ++b) c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0x8408) : c >> 1;
    }
    return static_cast<std::uint16_t>(c ^ 0xFFFF);
  };
  std::vector<std::uint8_t> data(1505);
  std::uint32_t x = 12345;
  for (auto& b : data) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  for (std::size_t n = 0; n <= data.size(); ++n) ASSERT_EQ(zuv::Crc16X25(data.data(), n), bitwise(data.data(), n)) << n;
}

TEST(Crc, RegisterIsCrc32WithoutInversions) {
  // The bare register started at all ones, inverted at the end, is CRC-32.
  EXPECT_EQ(~zuv::Crc32Register(0xFFFFFFFFu, Check(), 9), 0xCBF43926u);
  // Continuing in two pieces gives the same register as one pass.
  const std::uint32_t a = zuv::Crc32Register(0xFFFFFFFFu, Check(), 4);
  EXPECT_EQ(zuv::Crc32Register(a, Check() + 4, 5), zuv::Crc32Register(0xFFFFFFFFu, Check(), 9));
}

TEST(Base32, Rfc4648VectorsWithoutPadding) {
  const struct { const char* in; const char* out; } cases[] = {
      {"", ""}, {"f", "MY"}, {"fo", "MZXQ"}, {"foo", "MZXW6"},
      {"foob", "MZXW6YQ"}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI"},
  };
  for (const auto& c : cases) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.in);
    EXPECT_EQ(zuv::Base32Encode(p, std::strlen(c.in)), c.out);
    auto back = zuv::Base32Decode(c.out);
    ASSERT_TRUE(back) << c.out;
    EXPECT_EQ(std::string(back->begin(), back->end()), c.in);
  }
  EXPECT_TRUE(zuv::Base32Decode("mzxw6ytboi======"));
  EXPECT_FALSE(zuv::Base32Decode("MZXW1"));
  EXPECT_FALSE(zuv::Base32Decode("M"));
}

}  // namespace
