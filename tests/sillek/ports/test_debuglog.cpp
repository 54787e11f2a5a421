/*
 * Runs the debug log against a folder of its own and reads the resulting CSV files back as lines.
 * SetDebugMode opens the file for a mode, DebugLogCluster adds records, and DebugLogClose ends the
 * file and turns the mode off, so a test closes the log before it reads lines. The mode is global
 * state, which is why teardown closes the log as well.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "sillek/ports/uDebugLog.h"

using namespace sillek;
namespace fs = std::filesystem;

namespace {

class DebugLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs side by side from sharing a folder.
    dir_ = fs::temp_directory_path() / ("sillek-log-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    DebugLogClose();
    fs::remove_all(dir_);
  }
  std::vector<std::string> Lines(const std::string& name) {
    // Binary mode keeps the CR, and getline removes just the LF, so the CR can be checked and then
    // dropped.
    std::ifstream f(DebugLogFolder() + name, std::ios::binary);
    std::vector<std::string> out;
    std::string l;
    while (std::getline(f, l)) {
      EXPECT_FALSE(l.empty());
      EXPECT_EQ(l.back(), '\r') << "lines end with CR LF";
      l.pop_back();
      out.push_back(l);
    }
    return out;
  }
  fs::path dir_;
};

TEST_F(DebugLog, DirModeWritesStartsAndOneLinePerRunOfErrors) {
  SetDebugMode(dbm_dir);
  EXPECT_EQ(GetDebugMode(), dbm_dir);
  // The words are read low byte first from offsets 6, 8, 10 and 12: 0x34, 0x12 at 8 gives 0x1234,
  // logged as 4660.
  std::vector<std::uint8_t> cl(1536, 0);
  cl[6] = 1;
  cl[8] = 0x34;
  cl[9] = 0x12;
  cl[12] = 0xFF;
  cl[13] = 0xFF;
  DebugLogCluster(0, dck_new, 17, 1, cl.data(), cl.size());
  DebugLogCluster(1, dck_continue, 18, 0, cl.data(), cl.size());
  // Five errors in a row give one line, for cluster 2. It shows 18, the number from the continue
  // record before it, not the 0 passed here; the continue record itself writes no line.
  for (int i = 2; i < 7; ++i) DebugLogCluster(i, dck_error, 0, -4, cl.data(), cl.size());
  DebugLogCluster(7, dck_new, 3, 9, cl.data(), 4);  // too short for the words: zeros
  DebugLogCluster(8, dck_error, 0, -1, nullptr, 0);
  DebugLogClose();
  EXPECT_EQ(GetDebugMode(), dbm_off);

  const auto lines = Lines("dbm_dir_0.csv");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 2), "1;");
  EXPECT_EQ(lines[1], "0;new;17;1;1;4660;0;65535");
  EXPECT_EQ(lines[2], "2;error;18;-4");
  EXPECT_EQ(lines[3], "7;new;3;9;0;0;0;0");
  EXPECT_EQ(lines[4], "8;error;3;-1");
}

TEST_F(DebugLog, OtherModesWriteTheFirstLineOnly) {
  for (std::uint8_t mode : {dbm_page, dbm_fastdata, dbm_time, dbm_dt}) {
    SetDebugMode(mode);
    DebugLogCluster(0, dck_new, 1, 1, nullptr, 0);
    DebugLogCluster(1, dck_error, 1, -1, nullptr, 0);
    DebugLogClose();
    const auto lines = Lines(DebugModeName(mode) + "_0.csv");
    ASSERT_EQ(lines.size(), 1u) << int(mode);
    EXPECT_EQ(lines[0].substr(0, 2), std::to_string(mode) + ";");
  }
}

TEST_F(DebugLog, NamesAndUnknownModes) {
  EXPECT_EQ(DebugModeName(0), "");
  EXPECT_EQ(DebugModeName(1), "dbm_dir");
  EXPECT_EQ(DebugModeName(5), "dbm_dt");
  EXPECT_EQ(DebugModeName(6), "");
  // An unknown mode is still stored and opens a file; its empty name leaves "_0.csv".
  SetDebugMode(6);
  EXPECT_TRUE(fs::exists(DebugLogFolder() + "_0.csv"));
  EXPECT_EQ(GetDebugMode(), 6);
  DebugLogClose();
  SetDebugMode(0);  // off opens nothing
  EXPECT_EQ(GetDebugMode(), dbm_off);
  EXPECT_EQ(DebugLogFolder(), dir_.string() + "/Velmorant/Sillek/");
}

TEST_F(DebugLog, UnwritableFolderIsAnError) {
  // A plain file where the folder should be.
  std::ofstream(dir_ / "Velmorant") << "x";
  EXPECT_THROW(SetDebugMode(dbm_dir), std::system_error);
  EXPECT_EQ(GetDebugMode(), dbm_off);
}

}  // namespace
