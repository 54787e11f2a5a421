/*
 * Checks the handling of file names, the version text found in a program file, unique names and
 * the program's fixed folders. The folder helpers take their paths from the environment and create
 * what they return, so each test runs with HOME pointing to a new temporary folder. Tests change
 * XDG variables step by step to show which source wins, and the order of those steps matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/ubExceptions.h"
#include "core/ubFileUtils.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;

// A private HOME with no XDG variables, so the folder helpers only touch it.
class FileUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zuv-fileutils-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // getenv gives null for a missing variable, which a std::string must not be built from.
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir_.c_str(), 1);
    // These would take precedence over HOME and lead the helpers out of the temporary folder.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) unsetenv(v);
  }
  void TearDown() override {
    setenv("HOME", saved_home_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  void touch(const std::string& p) { std::ofstream(p).put('x'); }

  std::string dir_;
  std::string saved_home_;
};

TEST_F(FileUtils, NamesAndExtensions) {
  EXPECT_EQ(GetFileExtensionNoDot("a.b.cfg"), "cfg");
  EXPECT_EQ(GetFileExtension("/x/a.b.cfg"), ".cfg");
  // A dot in a folder name does not start an extension; ChangeFileExtension below keeps to the
  // same rule.
  EXPECT_EQ(GetFileExtension("/x.d/name"), "");
  EXPECT_EQ(GetFileFolder("/x/y/a.txt"), "/x/y/");
  EXPECT_EQ(GetFileFolder("a.txt"), "");
  EXPECT_EQ(GetFileNameOnly("/x/y/a.txt"), "a.txt");
  EXPECT_EQ(AddPathDelimiter("/x"), "/x/");
  EXPECT_EQ(AddPathDelimiter("/x/"), "/x/");
  EXPECT_EQ(RemovePathDelimiter("/x/"), "/x");
  EXPECT_EQ(ChangeFileExtension("/x/a.ini", ".zuvcfg610c"), "/x/a.zuvcfg610c");
  EXPECT_EQ(ChangeFileExtension("/x.y/a", ".ini"), "/x.y/a.ini");
  EXPECT_EQ(GetStampedFileName("SN", 123, "", EncodeDateTime(2019, 3, 5, 14, 7, 45)), "SN123_20190305_140745");
  // Minor and patch numbers are padded to two digits, the major number is not.
  EXPECT_EQ(FormatFileVersion(12, 1, 7), "12.01.07");
  EXPECT_EQ(FormatFileVersion(1, 5, 3), "1.05.03");
  EXPECT_EQ(FormatFileVersion(2, 10, 0), "2.10.00");
}

TEST_F(FileUtils, VersionOfAProgramFile) {
  // The literal is split after \x7f because the E would otherwise be read as another hex digit.
  // The version text sits amid other bytes and ends at the null byte; its fourth number, 99, is
  // not shown.
  std::ofstream(dir_ + "/prog", std::ios::binary) << std::string("\x7f" "ELF junk ZUV-FILE-VERSION:12.1.7.99") << '\0'
                                                  << "tail";
  EXPECT_EQ(GetFileVersionString(dir_ + "/prog"), "12.01.07");
  std::uint16_t a, b, c;
  GetFileVersion(dir_ + "/missing", a, b, c);
  // The variables start uninitialised, so a sum of 0 needs all three to be set even when the file
  // is missing.
  EXPECT_EQ(a + b + c, 0);
}

TEST_F(FileUtils, UniqueNamesSkipTakenOnes) {
  const std::string base = dir_ + "/SN1_20190101_000000";
  EXPECT_EQ(GetUniqueFileName(base, ".zuvrec"), base + ".zuvrec");
  touch(base + ".zuvrec");
  touch(base + "_1.zuvrec");
  // The plain name and _1 are both taken, so counting goes on to _2.
  EXPECT_EQ(GetUniqueFileName(base, ".zuvrec"), base + "_2.zuvrec");
  EXPECT_TRUE(CheckFileExists(base + ".zuvrec"));
  EXPECT_FALSE(CheckDirectoryExists(base + ".zuvrec"));
  EXPECT_TRUE(CreateFolder(dir_ + "/a/b/c"));
  EXPECT_TRUE(CheckDirectoryExists(dir_ + "/a/b/c"));
  // A file stands where a parent folder is needed, which gives false rather than an exception.
  EXPECT_FALSE(CreateFolder(base + ".zuvrec/sub"));
}

TEST_F(FileUtils, FixedFoldersAreCreatedUnderTheXdgFolders) {
  EXPECT_EQ(GetAppDataFolder(), dir_ + "/.local/share/Zuvotec/Dovrane/");
  EXPECT_TRUE(CheckDirectoryExists(dir_ + "/.local/share/Zuvotec/Dovrane"));
  EXPECT_EQ(GetExportFolder(), dir_ + "/Documents/Dovrane/export/");
  EXPECT_EQ(GetLoggerConfigFolder(), dir_ + "/Documents/Dovrane/logger-config/");

  // The Documents folder of user-dirs.dirs, then $XDG_DOCUMENTS_DIR, win.
  fs::create_directories(dir_ + "/.config");
  std::ofstream(dir_ + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                     "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  // The same call now gives another folder, so the result is not kept from the first call; $HOME
  // in the entry is expanded.
  EXPECT_EQ(GetExportFolder(), dir_ + "/Dokumente/Dovrane/export/");
  setenv("XDG_DOCUMENTS_DIR", (dir_ + "/docs").c_str(), 1);
  EXPECT_EQ(GetLoggerConfigFolder(), dir_ + "/docs/Dovrane/logger-config/");
  // A relative XDG value is not used.
  setenv("XDG_DATA_HOME", "relative", 1);
  // Falls back to the default under HOME, as if the variable were not set.
  EXPECT_EQ(GetAppDataFolder(), dir_ + "/.local/share/Zuvotec/Dovrane/");
  unsetenv("XDG_DOCUMENTS_DIR");
  unsetenv("XDG_DATA_HOME");
}

TEST_F(FileUtils, AFolderThatCannotBeMadeIsAnError) {
  touch(dir_ + "/blocker");
  // A plain file as parent makes creation fail whatever rights the test runs with.
  setenv("XDG_DATA_HOME", (dir_ + "/blocker").c_str(), 1);
  try {
    GetAppDataFolder();
    FAIL() << "no error";
  } catch (const EZuv& e) {
    // The error is caught by hand because its text must name the folder that could not be made.
    EXPECT_NE(std::string(e.what()).find("/blocker/Zuvotec/Dovrane"), std::string::npos) << e.what();
  }
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace zuv
