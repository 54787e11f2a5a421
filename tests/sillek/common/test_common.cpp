/*
 * Checks the helpers for ticks, marker values, file names, command line keys and version texts
 * against fixed results worked out by hand. Time zone tests switch the process-wide TZ through a
 * scope object that puts the old value back, and build their times from UTC dates. Tests that need
 * files work in a temporary folder of their own, removed afterwards. The command line is
 * process-wide as well, so its test ends by clearing it. The last test starts a child process to
 * play the second program.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <tuple>

#include "sillek/common/uTicks.h"
#include "sillek/common/uTools.h"

using namespace sillek;
namespace fs = std::filesystem;

namespace {

// Switches the time zone of the whole process for one scope. Each change is followed by tzset,
// since the C library may otherwise go on using the zone it read before.
struct TzScope {
  explicit TzScope(const char* tz) {
    const char* old = std::getenv("TZ");
    had = old != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (had) saved = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TzScope() {
    // A variable that was not set is removed again, not left as an empty string, which would be a
    // different setting.
    if (had)
      ::setenv("TZ", saved.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  bool had;
  std::string saved;
};

// Ticks from 2000-01-01 to noon UTC of the given date, with the month counted from 1. timegm
// ignores TZ, so the result is the same inside any TzScope.
std::int64_t TicksOf(int y, int mo, int d) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = 12;
  return (static_cast<std::int64_t>(::timegm(&tm)) - kUnix2000) * kTicksPerSecond;
}

TEST(CardTicks, DayConversions) {
  // 86400 s times 1024000 ticks gives 88473600000; half a day before zero gives the negative half
  // of it.
  EXPECT_EQ(DaysToTicks(1), 88'473'600'000);
  EXPECT_DOUBLE_EQ(TicksToDays(88'473'600'000), 1.0);
  EXPECT_EQ(DaysToTicks(-0.5), -44'236'800'000);
  EXPECT_DOUBLE_EQ(SecondsToDays(43200), 0.5);
  EXPECT_DOUBLE_EQ(DaysToSeconds(2), 172800);
  EXPECT_EQ(TimeAsIs(-5), -5);
}

TEST(CardTicks, LocalTimeOffsetFollowsDaylightSaving) {
  {
    TzScope tz("Europe/Berlin");
    // 7372800000 ticks are 7200 s, two hours of summer time; the January value is half of that.
    // Offsets are positive east of Greenwich.
    EXPECT_EQ(GetLocalTimeOffset(TicksOf(2024, 7, 1)), 7'372'800'000);
    EXPECT_EQ(GetLocalTimeOffset(TicksOf(2024, 1, 15)), 3'686'400'000);
  }
  {
    TzScope tz("America/New_York");
    EXPECT_EQ(GetLocalTimeOffset(TicksOf(2024, 1, 15)), -5 * 3600 * kTicksPerSecond);
  }
  TzScope tz("UTC");
  EXPECT_EQ(GetLocalTimeOffset(TicksOf(2024, 7, 1)), 0);
}

// The cache must give the same answer as the direct calculation wherever it is asked, above all on
// both sides of a clock change.
TEST(CardTicks, OffsetCacheAgreesAcrossChanges) {
  TzScope tz("Europe/Berlin");
  // Both changes of 2024, walked in 7-second steps, and back again.
  for (auto [y, m, d] : {std::tuple{2024, 3, 31}, {2024, 10, 27}}) {
    const std::int64_t noon = TicksOf(y, m, d);
    // One cache serves both walks, so the way back starts from whatever the way forward left in
    // it.
    TLocalOffsetCache cache;
    // From 23:00 UTC of the day before up to noon, which takes in the change at 01:00 UTC.
    for (std::int64_t s = -13 * 3600; s < 0; s += 7) {
      const std::int64_t t = noon + s * kTicksPerSecond;
      ASSERT_EQ(cache.Get(t), GetLocalTimeOffset(t)) << s;
    }
    for (std::int64_t s = 0; s > -13 * 3600; s -= 601) {
      const std::int64_t t = noon + s * kTicksPerSecond;
      ASSERT_EQ(cache.Get(t), GetLocalTimeOffset(t)) << s;
    }
  }
}

TEST(CardValues, MarkersAndBits) {
  EXPECT_TRUE(IsNaNValue(NoValue()));
  EXPECT_TRUE(IsNaNValue(GapValue()));
  // A NaN with its sign bit set must count as well, so the check may not depend on one bit
  // pattern.
  EXPECT_TRUE(IsNaNValue(-std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(IsNaNValue(std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(IsNaNValue(1.5f));
  // Compared as bits, because a NaN differs from everything, itself included, and a float
  // comparison would prove nothing.
  EXPECT_NE(std::bit_cast<std::uint32_t>(NoValue()), std::bit_cast<std::uint32_t>(GapValue()));

  // 0x58 has bits 3, 4 and 6 set. The second argument picks the set bit, counted from 0 at the low
  // end; 64 means there is no such bit.
  EXPECT_EQ(GetBitPos(0x58, 0), 3);
  EXPECT_EQ(GetBitPos(0x58, 1), 4);
  EXPECT_EQ(GetBitPos(0x58, 2), 6);
  EXPECT_EQ(GetBitPos(0x58, 3), 64);
  EXPECT_EQ(GetBitPos(0, 0), 64);
  EXPECT_EQ(GetBitPos(std::uint64_t{1} << 63, 0), 63);
  EXPECT_EQ(CountBits(~std::uint64_t{0}), 64);
  EXPECT_EQ(CountBits(0x58), 3);
}

class CardFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test programs running side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("sillek-common-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Touch(const std::string& n, const std::string& content = "") {
    std::ofstream(dir_ / n, std::ios::binary) << content;
  }
  fs::path dir_;
};

TEST_F(CardFiles, FileVersionText) {
  // The marker sits amid other bytes, as in a program file.
  std::string blob(70000, 'x');
  blob += std::string("ZUV-FILE-VERSION:") + '\0';  // a bare tag is no version
  blob += "ZUV-FILE-VERSION:2.3.1.2";
  blob += '\0';
  Touch("prog", blob);
  // The fourth number picks the letter, 2 giving r and 1 giving d; the second and third are padded
  // to two digits.
  EXPECT_EQ(FileVersionText((dir_ / "prog").string()), "r2.03.01");
  Touch("dbg", std::string("ZUV-FILE-VERSION:10.12.3.1") + '\0');
  EXPECT_EQ(FileVersionText((dir_ / "dbg").string()), "d10.12.03");
  Touch("none", "no version here");
  // A file without the marker and a file that does not exist give the same zero version.
  EXPECT_EQ(FileVersionText((dir_ / "none").string()), "v0.00.00");
  EXPECT_EQ(FileVersionText((dir_ / "missing").string()), "v0.00.00");
  std::uint16_t a, b, c, d;
  GetFileVersionNumbers((dir_ / "prog").string(), a, b, c, d);
  EXPECT_EQ((std::array<int, 4>{a, b, c, d}), (std::array<int, 4>{2, 3, 1, 2}));
}

TEST_F(CardFiles, UniqueNamesAndOutputFiles) {
  Touch("a.zuv");
  Touch("a_1.zuv");
  TFileNameEx f{dir_.string(), "a", "x", ".zuv"};
  ASSERT_TRUE(MakeUniqueFileName(f));
  // a and a_1 are taken, so 2 is the first free number. It goes into the name itself, and the
  // counter part "x" is emptied.
  EXPECT_EQ(f.name, "a_2");
  EXPECT_EQ(f.cnt, "");
  EXPECT_EQ(FileNameExToText(f), (dir_ / "a_2.zuv").string());

  for (int i = 2; i <= 99; ++i) Touch("a_" + std::to_string(i) + ".zuv");
  TFileNameEx g{dir_.string() + "/", "a", "", ".zuv"};
  // With 1 to 99 all taken the search gives up and leaves the name as it was.
  EXPECT_FALSE(MakeUniqueFileName(g));
  EXPECT_EQ(g.name, "a");

  TFileNameEx out{(dir_ / "sub" / "deeper").string(), "rec", "_E1", ".zuv"};
  // Missing folders are created on the way and the file starts out empty. An empty path is
  // refused, as the last check shows.
  ASSERT_TRUE(out.CreateOutputFile());
  EXPECT_TRUE(fs::is_regular_file(dir_ / "sub" / "deeper" / "rec_E1.zuv"));
  EXPECT_EQ(fs::file_size(dir_ / "sub" / "deeper" / "rec_E1.zuv"), 0u);
  EXPECT_FALSE((TFileNameEx{"", "rec", "", ".zuv"}).CreateOutputFile());
}

TEST(CardNames, FileNameParts) {
  EXPECT_EQ(ChangeFileExtension("/d/a.b.zuv", ".mat"), "/d/a.b.mat");
  // A dot in a folder name does not start an extension, so the new one is appended here.
  EXPECT_EQ(ChangeFileExtension("/d.x/a", ".mat"), "/d.x/a.mat");
  EXPECT_EQ(ChangeFileExtension("/d/a.zuv", ""), "/d/a");
  TFileNameEx f;
  ASSERT_TRUE(SplitFileName(f, "/data/card/ZUV123.zuvrec"));
  EXPECT_EQ(f.path, "/data/card/");
  EXPECT_EQ(f.name, "ZUV123");
  EXPECT_EQ(f.cnt, "");
  EXPECT_EQ(f.ext, ".zuvrec");
  // 2019-03-05 14:07:45 as a day value since 2000-01-01.
  const double days = 7003 + (14 * 3600 + 7 * 60 + 45) / 86400.0;
  // The serial number is above the signed 32-bit range and must still print as a positive number.
  EXPECT_EQ(BuildOutputFileName("ZUV", 4000000000u, "x", days), "ZUV4000000000x_190305_140745");
}

TEST(CardNames, CommandLineKeys) {
  SetCommandLine({"x", "D:3"});
  // Keys match without regard to case, and the value is whatever follows the key. A key with
  // nothing behind it yields the default, and values are cut at 1000 characters.
  EXPECT_EQ(GetCmdLineValue("d:", ""), "3");
  SetCommandLine({"d:"});
  EXPECT_EQ(GetCmdLineValue("d:", "def"), "def");
  SetCommandLine({"f:" + std::string(1500, 'a')});
  EXPECT_EQ(GetCmdLineValue("f:", "").size(), 1000u);
  const char* argv[] = {"sillek", "f:/tmp/out.txt", "d:1"};
  SetCommandLine(3, argv);
  EXPECT_EQ(GetCmdLineValue("F:", ""), "/tmp/out.txt");
  EXPECT_EQ(GetCmdLineValue("sillek", "none"), "none");  // the program name is not a parameter
  SetCommandLine({});
}

TEST(CardNames, WindowsVersionCodes) {
  struct Case {
    bool nt;
    unsigned major, minor;
    const char* sp;
    int code;
  } cases[] = {{false, 4, 0, "", 1},  {false, 4, 10, " B", 2}, {false, 4, 10, " A", 3}, {false, 4, 90, "", 5},
               {true, 4, 0, "", 4},   {true, 3, 51, "", 4},    {true, 5, 0, "", 6},     {true, 5, 1, "", 7},
               {true, 5, 2, "", 8},   {true, 6, 0, "", 9},     {true, 6, 1, "", 10},    {true, 6, 2, "", 0},
               {true, 10, 0, "", 0}};
  // For 4.10 the service pack letter decides between 2 and 3. Versions from 6.2 on, which the
  // table does not know, give 0.
  for (const auto& c : cases) EXPECT_EQ(WinVersionCode(c.nt, c.major, c.minor, c.sp), c.code) << c.major << "." << c.minor;
  EXPECT_EQ(GetWinVersion(), 0);
}

TEST(CardNames, ModelNames) {
  // The firmware version matters for this class: the name changes between 0x5FF and 0x600. Unknown
  // classes show their number in decimal, 0x1234 as 4660.
  EXPECT_EQ(ModelNameFromId(0x6601, 0x5FF), "ZUV610B");
  EXPECT_EQ(ModelNameFromId(0x6601, 0x600), "ZUV610C");
  EXPECT_EQ(ModelNameFromId(0x1234, 0), "? [4660]");
  EXPECT_EQ(ModelNameFromId(0x661D, 0), "ZUV64");
  EXPECT_EQ(ModelNameFromId(0xC801, 0), "Brenn2");
  EXPECT_EQ(ModelNameFromId(0x6628, 0), "? [26152]");  // the ZUV72 class has no name here
}

TEST(CardSingleInstance, SecondStartEndsAtOnceAndRaisesTheFirst) {
  const std::string dir = fs::temp_directory_path() / ("sillek-si-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);  // a runtime folder is private
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  std::atomic<int> raised{0};
  CheckSingleInstance("Sillek ", [&] { raised++; });
  // A second start (a child, as a second program would be) ends with 0.
  EXPECT_EXIT(CheckSingleInstance("Sillek "), ::testing::ExitedWithCode(0), "");
  // The child's request may reach the callback after the child has ended, so the count is polled.
  for (int i = 0; i < 2000 && raised == 0; ++i) ::usleep(5000);  // up to 10 s
  EXPECT_GE(raised.load(), 1);
  // The instance stays to the program's end; its folder need not.
  fs::remove_all(dir);
}

}  // namespace
