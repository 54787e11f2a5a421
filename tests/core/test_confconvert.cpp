/*
 * Checks the conversion of INI text to a Base64 form with a CRC at its end and back again,
 * together with the file CRC and the size cap on INI values. The fixture gives each test a fresh
 * temporary directory, where inputs are written as raw bytes and results read back the same way.
 * Because nothing else writes there, a count of its entries shows whether a conversion left an
 * extra file behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ubConfConvert.h"
#include "platform/crc.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;

class ConfConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zuv-conf-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Put(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before a
    // converter opens it.
    std::ofstream(dir_ + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Get(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::size_t FileCount() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  // 100 bytes of INI text.
  static std::string Ini100() {
    // These three lines take 33 bytes, so 67 fill characters follow. The layout test's offsets
    // depend on the total of 100.
    std::string s = "[Device]\r\nName=Lab 1\r\nRate=1024\r\n";
    while (s.size() < 100) s += 'x';
    return s;
  }

  std::string dir_;
};

TEST_F(ConfConvert, LayoutAndByteForByteRoundTrip) {
  Put("a.ini", Ini100());
  ASSERT_TRUE(Ini2Conf(dir_ + "/a.ini", ".zuvcfg610c"));
  const std::string conf = Get("a.zuvcfg610c");
  // 100 bytes encode to 136 Base64 characters: 76, a two-byte line break, then 60, which makes
  // 138. The four CRC bytes follow at 138 to 141.
  ASSERT_EQ(conf.size(), 142u);
  EXPECT_EQ(conf.substr(76, 2), "\r\n");
  EXPECT_EQ(conf.find('\r', 78), std::string::npos);  // no break after the last line
  std::uint32_t crc = 0;
  FileCrc32(dir_ + "/a.ini", crc);
  // The CRC is stored low byte first: 0xCBF43926 would end the file as 26 39 F4 CB.
  EXPECT_EQ(static_cast<unsigned char>(conf[138]), crc & 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(conf[141]), crc >> 24);

  std::string ini;
  ASSERT_TRUE(Conf2Ini(dir_ + "/a.zuvcfg610c", ini));
  EXPECT_EQ(ini, Ini100());
  EXPECT_EQ(IniToConf(ini), conf);
  EXPECT_EQ(FileCount(), 2u);  // reading wrote nothing beside the file

  // An empty INI is just the CRC of nothing.
  Put("empty.ini", "");
  ASSERT_TRUE(Ini2Conf(dir_ + "/empty.ini", ".zuvcfg610"));
  EXPECT_EQ(Get("empty.zuvcfg610"), std::string(4, '\0'));
  ASSERT_TRUE(Conf2Ini(dir_ + "/empty.zuvcfg610", ini));
  EXPECT_EQ(ini, "");

  // Nothing is written over the INI file itself or from a missing one.
  EXPECT_FALSE(Ini2Conf(dir_ + "/a.ini", ".ini"));
  EXPECT_EQ(Get("a.ini"), Ini100());
  EXPECT_FALSE(Ini2Conf(dir_ + "/missing.ini", ".zuvcfg610"));
  EXPECT_FALSE(fs::exists(dir_ + "/missing.zuvcfg610"));
}

TEST_F(ConfConvert, DamageIsDetectedWithItsKind) {
  const std::string conf = IniToConf(Ini100());
  std::string flipped = conf;
  // Picks a different letter whatever stood there, so the text stays valid Base64 and only the CRC
  // can tell.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  std::string badChar = conf;
  badChar[10] = '!';
  std::string crc = conf;
  // Offset 140 lies in the CRC at the end, so the encoded text itself stays intact.
  crc[140] ^= 0x01;
  const struct {
    const char* what;
    std::string bytes;
    TConfError kind;
  } cases[] = {
      {"one Base64 character changed", flipped, TConfError::crcMismatch},
      {"CRC changed", crc, TConfError::crcMismatch},
      {"not Base64", badChar, TConfError::badBase64},
      {"cut short", conf.substr(0, conf.size() - 1), TConfError::truncated},
      {"shorter than the CRC", "abc", TConfError::truncated},
  };
  for (const auto& c : cases) {
    Put("x.zuvcfg610", c.bytes);
    // A preset value shows that a failed conversion leaves the caller's string alone.
    std::string ini = "untouched";
    TConfError kind = TConfError::none;
    std::string message;
    EXPECT_FALSE(Conf2Ini(dir_ + "/x.zuvcfg610", ini, &kind, &message)) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(ini, "untouched");
    EXPECT_EQ(FileCount(), 1u) << c.what;  // no INI file appears or stays
  }
  std::string ini;
  TConfError kind = TConfError::none;
  EXPECT_FALSE(Conf2Ini(dir_ + "/missing.zuvcfg610", ini, &kind));
  EXPECT_EQ(kind, TConfError::unreadable);
  try {
    // One byte over the limit. Unlike Conf2Ini, which returns false and fills in the kind, this
    // call reports by exception.
    ConfToIni(std::string(kMaxConfFileSize + 1, 'A'));
    // Reached only if nothing was thrown.
    FAIL();
  } catch (const EConfFile& e) {
    EXPECT_EQ(e.Kind, TConfError::tooLarge);
  }
}

TEST_F(ConfConvert, FileCrc32CheckValueAndUnreadableFile) {
  Put("check", "123456789");
  std::uint32_t crc = 0;
  FileCrc32(dir_ + "/check", crc);
  EXPECT_EQ(crc, 0xCBF43926u);
  // Larger than one chunk, so the chunks are chained.
  Put("big", std::string(200'000, 'z'));
  FileCrc32(dir_ + "/big", crc);
  EXPECT_EQ(crc, Crc32Ieee(std::string(200'000, 'z')));
  try {
    FileCrc32(dir_ + "/missing", crc);
    FAIL();
  } catch (const EConfFile& e) {
    EXPECT_EQ(e.Kind, TConfError::unreadable);
  }
}

TEST_F(ConfConvert, IniValuesAreReadWholeUpToTheCap) {
  const std::string longValue(25'000, 'v');
  // The second value is one character over the cap. Construction must still succeed, since only
  // reading that value throws.
  TZUVIniFile ini("[Channels]\nlist=" + longValue + "\nshort=1\n[Huge]\nv=" +
                  std::string(TZUVIniFile::kMaxIniValue + 1, 'h') + "\n");
  EXPECT_EQ(ini.ReadString("Channels", "list", ""), longValue);
  // Section and key names match regardless of case.
  EXPECT_EQ(ini.ReadString("channels", "SHORT", ""), "1");
  EXPECT_EQ(ini.ReadString("Channels", "none", "dflt"), "dflt");
  EXPECT_TRUE(ini.SectionExists("Huge"));
  try {
    ini.ReadString("Huge", "v", "");
    FAIL();
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "INI value is too large");
  }
}

}  // namespace
}  // namespace zuv
