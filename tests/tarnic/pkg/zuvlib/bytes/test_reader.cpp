/*
 * Pins how the little-endian reader behaves at the end of its data: a field cut short is filled
 * with zeros and succeeds, while EOF comes when nothing is left. Reads move one shared position
 * forward, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tarnic/pkg/zuvlib/bytes/reader.h"

using tarnic::zuvlib::Reader;

namespace {

TEST(LeReader, CutOffFieldsCountAsZero) {
  Reader r({0x34, 0x12});
  auto v = r.ReadUint32();
  EXPECT_TRUE(v.err.ok());
  EXPECT_EQ(v.value, 0x1234u);
  auto e = r.ReadUint32();
  EXPECT_EQ(e.value, 0u);
  EXPECT_EQ(e.err.text(), "EOF");
}

TEST(LeReader, TypedReads) {
  // The 24-bit float holds the upper three bytes of a 32-bit one: 00 80 3F stands for 0x3F800000,
  // which is 1. The last two bytes, FF 80, give 0x80FF, or -32513 as a signed 16-bit number.
  Reader r({0x00, 0x80, 0x3F, 0x01, 0x02, 0x03, 0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x80});
  auto f = r.ReadFloat24AsFloat32();
  EXPECT_EQ(f.value, 1.0f);
  EXPECT_EQ(r.ReadXUint32(3).value, 0x030201u);
  EXPECT_EQ(r.ReadXInt32(1).value, -2);
  EXPECT_EQ(r.ReadXInt32(4).value, -2);
  // Sign extension follows n, not the bytes actually there.
  EXPECT_EQ(r.ReadXInt32(2).value, -32513);
  EXPECT_TRUE(r.ReadXUint32(0).err.ok());
  EXPECT_EQ(r.Len(), 0u);
  EXPECT_EQ(r.ReadXUint32(0).value, 0u);
}

TEST(LeReader, WideReadsTakeAtMostFourBytes) {
  Reader r({1, 2, 3, 4, 5, 6});
  // Six bytes are asked for but four are taken; the other two stay unread.
  EXPECT_EQ(r.ReadXUint32(6).value, 0x04030201u);
  EXPECT_EQ(r.Len(), 2u);
  Reader s({0x01, 0, 0, 0, 0, 0, 0, 0x80});
  EXPECT_EQ(s.ReadInt64().value, static_cast<std::int64_t>(0x8000000000000001ULL));
}

TEST(LeReader, Strings) {
  Reader r({5, 'a', 'b'});
  auto s = r.ReadPString();
  EXPECT_TRUE(s.err.ok());
  // The length byte promises five characters and two are there, so three zeros follow. The
  // explicit 5 keeps them in the expected string.
  EXPECT_EQ(s.value, std::string("ab\0\0\0", 5));
  Reader z({0});
  EXPECT_EQ(z.ReadPString().err.text(), "EOF");
  Reader n(std::vector<std::uint8_t>{});
  auto b = n.ReadNBytes(4);
  EXPECT_EQ(b.value, std::vector<std::uint8_t>(4, 0));
  EXPECT_EQ(b.err.text(), "EOF");
}

}  // namespace
