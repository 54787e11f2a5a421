/*
 * Tests an INI document of sections and keys, and a registry-like tree of typed values kept in a
 * store file. Most checks write through one object and read through another, so that they see what
 * reached the file and not what an object remembers. Files go to scratch folders, and the one test
 * that changes the environment puts it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/IniFile.h"
#include "platform/Registry.h"

namespace fs = std::filesystem;
using zuv::platform::ERegistryException;
using zuv::platform::IniDocument;
using zuv::platform::TRegDataType;
using zuv::platform::TRegistry;

namespace {

// Tests declare this first, so it is destroyed last, after the objects that use files in the
// folder.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zuvini.XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(IniDocument, AnyTextRoundTripsThroughAFile) {
  TempDir dir;
  // Each awkward entry holds something a plain INI line could lose or misread: line breaks, outer
  // blanks, an equals sign in the key, brackets, comment marks or a backslash at the end.
  const struct { const char* key; const char* value; } cases[] = {
      {"notice", "Line one\r\nLine two\nLast line"},
      {"path", "C:\\data\\new\\"},
      {"blanks", "  padded  "},
      {"key=with=eq", "a=b"},
      {"[bracket]", "; not a comment"},
      {";semicolon", "#hash"},
      {"umlaut", "Grüße – 温度"},
      {"tab", "a\tb\x01"},
      {"empty", ""},
  };
  IniDocument doc;
  // The section name is awkward too: its bracket could end the header early and its line feed
  // could split it.
  for (const auto& c : cases) doc.Set("Sect]ion\nX", c.key, c.value);
  const std::string file = dir / "a.ini";
  ASSERT_TRUE(doc.Save(file));
  IniDocument back;
  ASSERT_TRUE(back.Load(file));
  for (const auto& c : cases) EXPECT_EQ(back.Get("Sect]ion\nX", c.key).value_or("<missing>"), c.value) << c.key;
  // An equal count shows that no entry was split into several keys.
  EXPECT_EQ(back.KeyNames("Sect]ion\nX").size(), std::size(cases));
}

TEST(IniDocument, ReadsHandWrittenFiles) {
  // Covers a byte order mark, a key before any section, blanks around key and value, and a line
  // without an equals sign. The backslash ending FileDir must not join the next line to it.
  const auto doc = IniDocument::Parse(
      "\xEF\xBB\xBF"
      "orphan=dropped\r\n"
      "[Settings]\r\n"
      "  Installation = 5 \r\n"
      "; comment\r\n"
      "FileDir=C:\\Data\\Dovrane\\\r\n"
      "installation=6\r\n"
      "garbage line\r\n"
      "[settings]\r\n"
      "Language=9\r\n");
  // [Settings] and [settings] merge into one section, which is why Language is found below.
  ASSERT_EQ(doc.SectionNames().size(), 1u);
  EXPECT_EQ(doc.Get("SETTINGS", "installation"), "5");  // first value counts, any case
  EXPECT_EQ(doc.Get("Settings", "FileDir"), "C:\\Data\\Dovrane\\");
  EXPECT_EQ(doc.Get("Settings", "Language"), "9");
  EXPECT_FALSE(doc.Get("Settings", "orphan"));
}

TEST(IniDocument, FailedSaveLeavesTargetAndNoTemporaryFile) {
  TempDir dir;
  const std::string file = dir / "keep.ini";
  { std::ofstream(file) << "[A]\nx=1\n"; }
  IniDocument doc;
  doc.Set("A", "x", "2");
  std::string err;
  EXPECT_FALSE(doc.Save(dir / "missing-folder/keep.ini", &err));
  EXPECT_FALSE(err.empty());
  ASSERT_TRUE(doc.Save(file));
  // The document was never loaded from the file, so saving replaces the old text as a whole.
  EXPECT_EQ(ReadAll(file), "[A]\nx=2\n");
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only keep.ini may remain, so neither the failed nor the successful save left a temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Registry, TypedValuesUnderCaseInsensitiveKeys) {
  TempDir dir;
  // The folder "reg" does not exist yet; writing has to create it.
  const std::string store = dir / "reg/registry.ini";
  {
    TRegistry reg(store);
    // Opening read-only does not create a missing key; the true passed in the next call does.
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\Software\\Zuvotec\\Dovrane"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Zuvotec\\Dovrane", true));
    reg.WriteInteger("Language", 9);
    reg.WriteString("FileDir", "/home/u/data/");
    reg.WriteString("LocDate", "7");  // a string where an integer is expected
    reg.WriteBool("Flag", true);
    reg.WriteInteger("Negative", -5);
    // Without a leading backslash the path continues from the open key; with one it starts at the
    // root.
    ASSERT_TRUE(reg.OpenKey("zuv2csv", true));  // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\Zuvotec\\Dovrane\\zuv2csv");
    reg.WriteInteger("iTimeColumn", 3);
  }
  TRegistry reg(store);
  // Differs from the written path in case and by a trailing backslash, and still finds the key.
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\zuvotec\\dovrane\\"));
  EXPECT_EQ(reg.ReadInteger("language"), 9);
  EXPECT_EQ(reg.ReadString("FILEDIR"), "/home/u/data/");
  EXPECT_EQ(reg.GetDataType("LocDate"), TRegDataType::rdString);
  // Types are strict both ways: the string "7" is not converted to a number, nor the integer 9 to
  // text.
  EXPECT_THROW(reg.ReadInteger("LocDate"), ERegistryException);
  EXPECT_THROW(reg.ReadString("Language"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
  EXPECT_TRUE(reg.ReadBool("Flag"));
  EXPECT_EQ(reg.ReadInteger("Negative"), -5);
  EXPECT_THROW(reg.WriteInteger("x", 1), ERegistryException);  // opened read-only
  std::vector<std::string> names;
  reg.GetKeyNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"zuv2csv"});
  reg.GetValueNames(names);
  // Language, FileDir, LocDate, Flag and Negative make five. iTimeColumn belongs to the subkey,
  // and the "zuv2csv" already in names was replaced, not added to.
  EXPECT_EQ(names.size(), 5u);
  EXPECT_TRUE(reg.KeyExists("zuv2csv"));
  // A key on the way to a deeper one exists although it was never opened itself.
  EXPECT_TRUE(reg.KeyExists("\\Software\\Zuvotec"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Velmorant"));
  ASSERT_TRUE(reg.OpenKeyReadOnly("zuv2csv"));
  EXPECT_EQ(reg.ReadInteger("iTimeColumn"), 3);
}

TEST(Registry, WritersOfTwoProgramsDoNotDropEachOthersValues) {
  TempDir dir;
  const std::string store = dir / "registry.ini";
  // Both objects are set up on one store before the threads write. If either wrote back its own
  // earlier view of the file, values of the other would vanish and a count below would fall short
  // of 50.
  TRegistry a(store), b(store);
  ASSERT_TRUE(a.OpenKey("\\Software\\Zuvotec\\Dovrane", true));
  ASSERT_TRUE(b.OpenKey("\\Software\\Velmorant\\ZUV\\reader", true));
  std::thread ta([&] { for (int i = 0; i < 50; ++i) a.WriteInteger("A" + std::to_string(i), i); });
  std::thread tb([&] { for (int i = 0; i < 50; ++i) b.WriteInteger("B" + std::to_string(i), i); });
  ta.join();
  tb.join();
  TRegistry r(store);
  ASSERT_TRUE(r.OpenKeyReadOnly("\\Software\\Zuvotec\\Dovrane"));
  std::vector<std::string> names;
  r.GetValueNames(names);
  EXPECT_EQ(names.size(), 50u);
  ASSERT_TRUE(r.OpenKeyReadOnly("\\Software\\Velmorant\\ZUV\\reader"));
  r.GetValueNames(names);
  EXPECT_EQ(names.size(), 50u);
  // Deletes the key with all keys below it and leaves the neighbouring branch alone.
  EXPECT_TRUE(r.DeleteKey("\\Software\\Velmorant"));
  EXPECT_FALSE(r.KeyExists("\\Software\\Velmorant\\ZUV"));
  EXPECT_TRUE(r.KeyExists("\\Software\\Zuvotec\\Dovrane"));
}

TEST(Registry, StoreFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer from getenv. old still tells unset from
  // empty, so the last line restores the right state.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/some/where", 1);
  EXPECT_EQ(TRegistry::DefaultStorePath(), "/some/where/zuv/registry.ini");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  // rfind with position 0 gives 0 only when the text starts with "relative".
  EXPECT_NE(TRegistry::DefaultStorePath().rfind("relative", 0), 0u);
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

TEST(Registry, StoreWithoutHomeStaysInAPrivateFolder) {
  // The process id keeps parallel runs apart; the removal clears what an earlier run with the same
  // id may have left.
  const std::string tmp = (fs::temp_directory_path() / ("zuv-store-" + std::to_string(::getpid()))).string();
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  const std::string mine = tmp + "/zuv-" + std::to_string(::getuid());
  EXPECT_EQ(TRegistry::FallbackStoreFolder(tmp), mine);
  struct stat st {};
  ASSERT_EQ(::stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Another user's folder under our name (here: one open to all, with a
  // planted store) is not used; a new private one is.
  ASSERT_EQ(::chmod(mine.c_str(), 0777), 0);
  std::ofstream(mine + "/registry.ini") << "[Software\\Zuvotec]\nDataFolder=/planted\n";
  const std::string other = TRegistry::FallbackStoreFolder(tmp);
  EXPECT_NE(other, mine);
  EXPECT_EQ(other.rfind(tmp + "/zuv-store-", 0), 0u) << other;
  ASSERT_EQ(::stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  // With no folder to create the store in, the call throws instead of returning an unusable path.
  EXPECT_THROW(TRegistry::FallbackStoreFolder(tmp + "/missing"), ERegistryException);
  fs::remove_all(tmp);
}

}  // namespace
