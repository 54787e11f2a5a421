/*
 * Checks the single instance lock, the version marker of the program, and the rules for private
 * folders. A folder counts as private when it belongs to the user and has mode 0700, and callers
 * can choose to refuse symbolic links as well. The PrivateFolders fixture gives each test an empty
 * root in which folders of a chosen mode and owner are made. The later tests go from that basic
 * check to the folders built on it: the user's temporary folder, the runtime folder and its
 * fallback in the cache, where the lock file ends up.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/FileVersion.h"
#include "platform/SingleInstance.h"
#include "platform/XdgDirs.h"

namespace fs = std::filesystem;

namespace {

TEST(SingleInstance, OneOwnerPerNameAndRaiseRequests) {
  // The process id in the name keeps test runs going on at the same time from taking each other's
  // locks.
  const std::string dir = fs::temp_directory_path() / ("zuv-si-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    zuv::TSingleInstance first("My App ", dir);
    ASSERT_TRUE(first.Owned());
    zuv::TSingleInstance second("My App ", dir);
    EXPECT_FALSE(second.Owned());
    zuv::TSingleInstance other("Other", dir);
    EXPECT_TRUE(other.Owned());
    EXPECT_FALSE(second.RequestRaise());  // nobody listens yet

    std::atomic<int> raised{0};
    first.ListenForRaise([&] { raised++; });
    EXPECT_TRUE(second.RequestRaise());
    // The callback need not have run when RequestRaise returns, so the counter is polled; the loop
    // ends as soon as it changes.
    for (int i = 0; i < 2000 && raised == 0; ++i) ::usleep(5000);  // up to 10 s
    EXPECT_EQ(raised.load(), 1);
  }
  // Released with its owner.
  zuv::TSingleInstance again("My App ", dir);
  EXPECT_TRUE(again.Owned());
  fs::remove_all(dir);
}

TEST(SingleInstance, NamesCannotLeaveTheFolder) {
  // Slashes and spaces become underscores while dots stay, so "../x/y z" turns into one plain file
  // name.
  EXPECT_EQ(zuv::RuntimeFileName("../x/y z"), ".._x_y_z");
  // With its dots kept, this name would still mean the parent folder, hence the underscore in
  // front. An empty name becomes "_", as it would otherwise name the folder itself.
  EXPECT_EQ(zuv::RuntimeFileName(".."), "_..");
  EXPECT_EQ(zuv::RuntimeFileName(""), "_");
}

TEST(FileVersion, OwnProgramCarriesItsMarker) {
  const auto v = zuv::ReadFileVersion(zuv::OwnProgramFile());
  EXPECT_EQ(std::string(zuv::OwnVersionMarker()),
            "ZUV-FILE-VERSION:" + std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) +
                "." + std::to_string(v[3]));
}

// A folder in a temporary place with the given mode, owner and kind.
class PrivateFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zuv-private-" + std::to_string(::getpid()));
    // Process ids are reused, so a run that was cut short may have left a folder of this name.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Make(const std::string& name, mode_t mode, uid_t owner) {
    const std::string p = (root_ / name).string();
    fs::create_directories(p);
    // The mode is set in a step of its own because the umask limits what create_directories gives;
    // 0777 would usually come out as 0755.
    EXPECT_EQ(::chmod(p.c_str(), mode), 0);
    if (owner != ::getuid()) {
      // A group of -1 leaves the group unchanged.
      EXPECT_EQ(::chown(p.c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    return p;
  }
  fs::path root_;
};

TEST_F(PrivateFolders, OnlyOurOwn0700FoldersCount) {
  const uid_t me = ::getuid();
  const std::string ours = Make("ours", 0700, me);
  EXPECT_TRUE(zuv::platform::IsPrivateFolder(ours, true));
  struct Case {
    std::string dir;
    // The whole reason is compared, so the wording of these messages is part of what the test
    // fixes.
    const char* why;
  };
  std::vector<Case> cases = {
      {Make("open", 0755, me), "its mode is 0755, not 0700"},
      {Make("group", 0770, me), "its mode is 0770, not 0700"},
      {Make("sticky", 01777, me), "its mode is 1777, not 0700"},
      {(root_ / "missing").string(), "No such file or directory"},
  };
  // Only root can give a folder away; as anyone else the case is left out.
  if (me == 0) cases.push_back({Make("theirs", 0700, 65534), "it belongs to user id 65534"});
  fs::create_directory_symlink(ours, root_ / "link");
  for (const auto& c : cases) {
    std::string why;
    // With false as second argument links are followed; these folders must fail for their own
    // mode, owner or absence.
    EXPECT_FALSE(zuv::platform::IsPrivateFolder(c.dir, false, &why)) << c.dir;
    EXPECT_EQ(why, c.why) << c.dir;
  }
  std::string why;
  // The link leads to a private folder, so it is refused with true for being a link and accepted
  // with false for what it points to.
  EXPECT_FALSE(zuv::platform::IsPrivateFolder((root_ / "link").string(), true, &why));
  EXPECT_EQ(why, "it is a symbolic link");
  EXPECT_TRUE(zuv::platform::IsPrivateFolder((root_ / "link").string(), false));
}

TEST_F(PrivateFolders, UserTmpFolderIsMadePrivateAndRefusedWhenPlanted) {
  const std::string tmp = root_.string();
  const std::string mine = tmp + "/zuv-" + std::to_string(::getuid());
  // The slash at the end must not show up as a double slash in the result.
  EXPECT_EQ(zuv::platform::UserTmpFolder(tmp + "/"), mine);
  struct stat st {};
  ASSERT_EQ(::stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(zuv::platform::UserTmpFolder(tmp), mine);  // found again

  // Someone made it first, open to all: refused with the folder and the reason.
  ASSERT_EQ(::chmod(mine.c_str(), 0777), 0);
  try {
    zuv::platform::UserTmpFolder(tmp);
    ADD_FAILURE() << "a folder open to others was taken";
  } catch (const std::system_error& e) {
    // The text searched for stops right after the mode, leaving the rest of the message open.
    EXPECT_NE(std::string(e.what()).find("the folder " + mine + " is not private to this user (its mode is 0777"),
              std::string::npos)
        << e.what();
  }
  // A link planted under our name is refused even when it points to a private folder.
  fs::remove(mine);
  fs::create_directory_symlink(Make("elsewhere", 0700, ::getuid()), mine);
  EXPECT_THROW(zuv::platform::UserTmpFolder(tmp), std::system_error);
}

// Saves an environment variable and puts it back when the scope ends.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  ~ScopedEnv() {
    // An empty optional means the variable was not set, which differs from set but empty, so it is
    // removed again instead of being set to "".
    if (saved_) ::setenv(name_, saved_->c_str(), 1); else ::unsetenv(name_);
  }
 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST_F(PrivateFolders, RuntimeFolderIgnoresASharedXdgRuntimeDirAndFallsBackToTheCache) {
  // Both are saved before the first setenv, so the old values return even if an assertion ends the
  // test early.
  ScopedEnv run("XDG_RUNTIME_DIR"), cache("XDG_CACHE_HOME");
  const std::string cacheDir = Make("cache", 0700, ::getuid());
  ::setenv("XDG_CACHE_HOME", cacheDir.c_str(), 1);
  const std::string ok = Make("run-ok", 0700, ::getuid());
  ::setenv("XDG_RUNTIME_DIR", ok.c_str(), 1);
  EXPECT_EQ(zuv::RuntimeFolder(), ok + "/");
  const std::string fallback = cacheDir + "/zuv-runtime/";
  // One folder of our own with the wrong mode, one shared by all users, and one path that is not
  // absolute: each must lead to the cache fallback, not to an error.
  for (const std::string& bad : {Make("run-open", 0755, ::getuid()), std::string("/tmp"), std::string("relative")}) {
    ::setenv("XDG_RUNTIME_DIR", bad.c_str(), 1);
    EXPECT_EQ(zuv::RuntimeFolder(), fallback) << bad;
  }
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(zuv::RuntimeFolder(), fallback);
  struct stat st {};
  ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The lock of a single instance lives there.
  zuv::TSingleInstance guard("Some App");
  EXPECT_TRUE(guard.Owned());
  // The guard was given no folder, so finding its file here shows that it used the runtime folder;
  // the space in the name became an underscore.
  EXPECT_TRUE(fs::exists(fallback + "Some_App.lock"));
}

TEST_F(PrivateFolders, CacheRuntimeFolderIsRefusedWhereOthersCouldPlantIt) {
  const std::string cacheDir = (root_ / "fresh" / "cache").string();
  // Only the parent is made, so that the cache folder itself is missing at the first call.
  fs::create_directories(root_ / "fresh");
  // A missing cache folder is made, private, and the same folder is found again.
  const std::string dir = zuv::platform::UserCacheRuntimeFolder(cacheDir + "/");
  EXPECT_EQ(dir, cacheDir + "/zuv-runtime");
  EXPECT_EQ(zuv::platform::UserCacheRuntimeFolder(cacheDir), dir);
  EXPECT_TRUE(zuv::platform::IsPrivateFolder(dir, true));

  // A cache folder others may write, and a link in place of the folder, are refused.
  const std::string open = Make("open-cache", 0777, ::getuid());
  EXPECT_THROW(zuv::platform::UserCacheRuntimeFolder(open), std::system_error);
  // This cache folder is private itself, which leaves the link inside it as the only reason to
  // refuse.
  const std::string linked = Make("linked-cache", 0700, ::getuid());
  fs::create_directory_symlink(Make("elsewhere", 0700, ::getuid()), linked + "/zuv-runtime");
  try {
    zuv::platform::UserCacheRuntimeFolder(linked);
    ADD_FAILURE() << "a planted link was taken";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("it is a symbolic link"), std::string::npos) << e.what();
  }
  EXPECT_THROW(zuv::platform::UserCacheRuntimeFolder("relative"), std::system_error);
}

}  // namespace
