/*
 * Exercises a writer that fills a temporary file beside a target and puts it in place by renaming
 * it on commit. The fixture gives each test a new folder, and every test ends by comparing the
 * folder's complete listing with the names it expects, so a leftover temporary file fails the test
 * even when the contents are right. The cases go through commit, cancel, plain destruction, failed
 * renames, moves between writers and a commit that refuses to replace.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/AtomicFile.h"

namespace fs = std::filesystem;
using zuv::platform::AtomicFile;
using zuv::platform::WriteFileAtomically;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zuvatomic.XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the mutable buffer of
    // tmpl, and dir_ is set only once the folder exists.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  // Runs after a failed ASSERT in the test body too, so the folder goes either way.
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // A file that cannot be opened reads as an empty string, so an expected "" proves nothing about
  // existence; the empty fresh.txt is therefore checked with stat.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Truncates an existing file. The unnamed stream is closed at the end of the statement, so the
  // bytes can be read by the next line of the caller.
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Lists one level, files and folders alike: "busy" appears, "busy/inner" does not.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  std::string dir_;
};

TEST_F(AtomicFileTest, ReplacesTheTargetWithTheModeAndLeavesNothingElse) {
  const std::string target = Path("settings.ini");
  Put(target, "old contents that are longer than the new ones");
  // The umask belongs to the whole process. Fixing it at 022 keeps the expected modes independent
  // of the caller's setting: 0644 & ~022 is still 0644, while a mask of 077 could turn it into
  // 0600.
  const mode_t old_mask = ::umask(022);
  std::string error;
  // The length is passed because the text holds a zero byte: 3 + 1 + 5 = 9 bytes, where a plain C
  // string would end after "new".
  ASSERT_TRUE(WriteFileAtomically(target, std::string("new\0bytes", 9), 0600, &error)) << error;
  EXPECT_TRUE(WriteFileAtomically(Path("fresh.txt"), "", 0644, &error)) << error;
  ::umask(old_mask);

  EXPECT_EQ(Read(target), std::string("new\0bytes", 9));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(Path("fresh.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"settings.ini", "fresh.txt"}));
}

TEST_F(AtomicFileTest, UncommittedWritesNeverReachTheTarget) {
  const std::string target = Path("report.pdf");
  Put(target, "kept");
  std::string error;
  std::string cancelled_temp;
  {
    auto file = AtomicFile::Create(target, 0644, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->Write("half", 4, &error)) << error;
    // Copied out because the path is still needed when the writer no longer has a file.
    cancelled_temp = file->tempPath();
    file->Cancel();
    EXPECT_FALSE(fs::exists(cancelled_temp));
    EXPECT_EQ(file->fd(), -1);
    // Cancelling is final: the descriptor is gone and a later Commit fails instead of creating an
    // empty target.
    EXPECT_FALSE(file->Commit(&error));
    EXPECT_FALSE(file->committed());
  }
  std::string dropped_temp;
  {
    // This writer is neither cancelled nor committed, so only its destructor at the closing brace
    // can remove the file.
    auto file = AtomicFile::Create(target, 0644, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->Write("half", 4, &error)) << error;
    dropped_temp = file->tempPath();
    EXPECT_TRUE(fs::exists(dropped_temp));
  }
  EXPECT_FALSE(fs::exists(dropped_temp));
  EXPECT_EQ(Read(target), "kept");
  EXPECT_EQ(Names(), std::set<std::string>{"report.pdf"});
}

TEST_F(AtomicFileTest, TemporaryNamesAreFreshBesideTheTargetAndTheLastCommitWins) {
  const std::string target = Path("a.zuvrec");
  std::string error;
  auto first = AtomicFile::Create(target, 0644, &error);
  // Both writers exist before either commits, so their temporary files lie in the folder together
  // and need different names.
  auto second = AtomicFile::Create(target, 0644, &error);
  ASSERT_TRUE(first && second) << error;
  EXPECT_NE(first->tempPath(), second->tempPath());
  for (const AtomicFile* f : {&*first, &*second}) {
    // The temporary file must share the target's folder because rename works only within one file
    // system.
    EXPECT_EQ(fs::path(f->tempPath()).parent_path(), fs::path(dir_));
    EXPECT_EQ(f->target(), target);
    // Close-on-exec keeps the descriptor from leaking into programs started while the file is
    // being written.
    EXPECT_NE(::fcntl(f->fd(), F_GETFD) & FD_CLOEXEC, 0);
  }
  ASSERT_TRUE(first->Write("first", 5, &error));
  ASSERT_TRUE(second->Write("second", 6, &error));
  ASSERT_TRUE(first->Commit(&error)) << error;
  ASSERT_TRUE(second->Commit(&error)) << error;
  EXPECT_TRUE(first->committed());
  EXPECT_EQ(Read(target), "second");
  EXPECT_EQ(Names(), std::set<std::string>{"a.zuvrec"});
}

TEST_F(AtomicFileTest, FailuresNameTheCauseAndLeaveNoTemporaryFile) {
  std::string error;
  EXPECT_FALSE(AtomicFile::Create(Path("missing/x.ini"), 0600, &error));
  EXPECT_NE(error.find("cannot create a temporary file beside " + Path("missing/x.ini")), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;

  // Cleared so that the text checked next comes from this call and not from the failed Create
  // above.
  error.clear();
  EXPECT_FALSE(WriteFileAtomically(Path("missing/x.ini"), "x", 0600, &error));
  EXPECT_FALSE(error.empty());

  // A rename that cannot happen (the target is a folder that is not empty)
  // removes the temporary file and keeps the folder.
  fs::create_directories(Path("busy/inner"));
  // Create succeeds because the temporary file is placed beside the folder, not in it; the
  // conflict shows up only at the rename.
  auto file = AtomicFile::Create(Path("busy"), 0644, &error);
  ASSERT_TRUE(file) << error;
  const std::string temp = file->tempPath();
  ASSERT_TRUE(file->Write("x", 1, &error));
  EXPECT_FALSE(file->Commit(&error));
  EXPECT_NE(error.find("cannot rename " + temp + " to " + Path("busy")), std::string::npos) << error;
  // The writer is still in scope here, so the failed Commit itself removed the file, not the
  // destructor.
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_FALSE(file->committed());
  EXPECT_TRUE(fs::is_directory(Path("busy/inner")));
  EXPECT_EQ(Names(), std::set<std::string>{"busy"});
}

TEST_F(AtomicFileTest, MovingHandsOverTheTemporaryFile) {
  const std::string target = Path("moved.txt");
  std::string error;
  auto made = AtomicFile::Create(target, 0644, &error);
  ASSERT_TRUE(made) << error;
  AtomicFile owner = std::move(*made);
  made.reset();  // the moved-from writer must not remove the file
  ASSERT_TRUE(owner.Write("moved", 5, &error)) << error;

  auto other = AtomicFile::Create(Path("other.txt"), 0644, &error);
  ASSERT_TRUE(other) << error;
  const std::string other_temp = other->tempPath();
  *other = std::move(owner);  // drops the other writer's temporary file
  EXPECT_FALSE(fs::exists(other_temp));
  // The target travels with the temporary file: this commits to moved.txt, and other.txt, for
  // which the writer was made, never appears.
  ASSERT_TRUE(other->Commit(&error)) << error;
  EXPECT_EQ(Read(target), "moved");
  EXPECT_EQ(Names(), std::set<std::string>{"moved.txt"});
}

TEST_F(AtomicFileTest, AFileFilledByItsPathIsCommittedAsItStands) {
  // A writer that works on paths (libzip) replaces the temporary file by
  // renaming its own copy onto it; Commit must take that file, not the
  // descriptor of the one it replaced.
  const std::string target = Path("archive.zip");
  std::string error;
  auto file = AtomicFile::Create(target, 0644, &error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(file->CloseDescriptor(&error)) << error;
  // A descriptor of -1 does not by itself stop a commit: here the temporary file is still owned,
  // unlike after Cancel.
  EXPECT_EQ(file->fd(), -1);
  Put(Path("side"), "by path");
  ASSERT_EQ(::rename(Path("side").c_str(), file->tempPath().c_str()), 0);
  ASSERT_TRUE(file->Commit(&error)) << error;
  EXPECT_EQ(Read(target), "by path");
  EXPECT_EQ(Names(), std::set<std::string>{"archive.zip"});
}

}  // namespace

namespace {

TEST_F(AtomicFileTest, CommitNoReplaceLeavesATakenNameAndMayTryAnother) {
  const std::string taken = Path("SN1.zuvrec");
  Put(taken, "someone else's");
  std::string error;
  auto file = AtomicFile::Create(taken, 0644, &error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(file->Write("mine", 4, &error));
  // The name to commit to is an argument, independent of the target given to Create. A taken name
  // keeps the temporary file, so the retry below needs no second Write.
  EXPECT_FALSE(file->CommitNoReplace(taken, &error));
  // Read straight after the call, before other library calls can change errno.
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(fs::exists(file->tempPath()));
  ASSERT_TRUE(file->CommitNoReplace(Path("SN1_1.zuvrec"), &error)) << error;
  EXPECT_EQ(Read(taken), "someone else's");
  EXPECT_EQ(Read(Path("SN1_1.zuvrec")), "mine");
  EXPECT_EQ(Names(), (std::set<std::string>{"SN1.zuvrec", "SN1_1.zuvrec"}));

  // Any other failure drops the temporary file.
  auto lost = AtomicFile::Create(taken, 0644, &error);
  ASSERT_TRUE(lost) << error;
  EXPECT_FALSE(lost->CommitNoReplace(Path("missing/x"), &error));
  EXPECT_EQ(errno, ENOENT);
  // lost is still alive at this point, so the failed call must have removed its file.
  EXPECT_EQ(Names(), (std::set<std::string>{"SN1.zuvrec", "SN1_1.zuvrec"}));
}

}  // namespace
