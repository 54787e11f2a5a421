/*
 * Exercises the atomic file writer on a real temporary folder, and the hex dump against exact
 * text. Each folder test starts in an empty directory of its own, runs Create, Write and Commit or
 * lets the handle go, then looks at the folder from outside with plain file calls. Comparing the
 * complete listing also catches a leftover temporary file without the test knowing its name.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tarnic/internal/misc/atomicfile.h"

using namespace tarnic;
using namespace tarnic::misc;

namespace {

class Dir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char t[] = "/tmp/tarnic-atomicXXXXXX";
    ASSERT_TRUE(mkdtemp(t));
    dir = t;
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so the entries go first. unlink takes a symbolic link
    // itself and leaves its target alone.
    for (const auto& n : Names()) unlink((dir + "/" + n).c_str());
    rmdir(dir.c_str());
  }
  std::vector<std::string> Names() {
    std::vector<std::string> v;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") v.push_back(n);
    }
    closedir(d);
    // readdir returns entries in no fixed order, and the tests compare whole vectors.
    std::sort(v.begin(), v.end());
    return v;
  }
  std::string Read(const std::string& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string dir;
};

TEST_F(Dir, CommitReplacesKeepingModeAndLinks) {
  const std::string target = dir + "/out.json";
  std::ofstream(target) << "old";
  chmod(target.c_str(), 0640);
  // The link target is relative, so it has to be resolved against the folder of the link and not
  // the working directory of the test.
  symlink("out.json", (dir + "/link").c_str());
  auto f = AtomicFile::Create(dir + "/link");
  ASSERT_TRUE(f) << f.err.text();
  EXPECT_TRUE(f.value->Write("new").ok());
  // Before the commit the target is untouched.
  EXPECT_EQ(Read(target), "old");
  ASSERT_TRUE(f.value->Commit().ok());
  // A Discard after a successful Commit must change nothing, which the checks below confirm.
  f.value->Discard();
  EXPECT_EQ(Read(target), "new");
  struct stat st{}, lst{};
  stat(target.c_str(), &st);
  lstat((dir + "/link").c_str(), &lst);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(Names(), (std::vector<std::string>{"link", "out.json"}));
}

TEST_F(Dir, NewFileGetsTheFoldersDefaultMode) {
  // The umask belongs to the whole process, so it is put back after the commit. Here 0666 without
  // the bits of 027 gives 0640.
  const mode_t old = umask(027);
  auto f = AtomicFile::Create(dir + "/fresh");
  ASSERT_TRUE(f);
  ASSERT_TRUE(f.value->Commit().ok());
  umask(old);
  struct stat st{};
  stat((dir + "/fresh").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Dir, DiscardLeavesNothing) {
  std::ofstream(dir + "/keep") << "keep";
  {
    auto f = AtomicFile::Create(dir + "/keep");
    ASSERT_TRUE(f);
    // Neither Commit nor Discard follows. Leaving the scope must drop the half-written data.
    f.value->Write("half");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"keep"}));
  EXPECT_EQ(Read(dir + "/keep"), "keep");
  auto bad = AtomicFile::Create(dir + "/missing/out");
  EXPECT_EQ(bad.err.text().rfind("resolve output path: ", 0), 0u);
  symlink("loop", (dir + "/loop").c_str());
  auto loop = AtomicFile::Create(dir + "/loop");
  EXPECT_NE(loop.err.text().find("too many symbolic links resolving"), std::string::npos);
}

TEST(Hexdump, Lines) {
  std::vector<std::uint8_t> b(17);
  for (int i = 0; i < 17; ++i) b[i] = static_cast<std::uint8_t>(i);
  // Bytes 0 to 15 are unprintable and show as dots, while 0x41 shows as A. The seventeenth byte
  // starts a second row at 0x1000 + 16 = 0x1010, padded so that the text column lines up.
  b[16] = 'A';
  EXPECT_EQ(Hexdump(b.data(), 16, 0),
            "00000000:  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  |................|");
  EXPECT_EQ(Hexdump(b.data(), 17, 0x1000),
            "00001000:  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  |................|\n"
            "00001010:  41                                                |A|");
  EXPECT_EQ(Hexdump(b.data(), 0, 0), "");
}

}  // namespace
