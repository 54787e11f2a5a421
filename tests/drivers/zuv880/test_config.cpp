// The ZUV880 configuration file: a saved setup loads back the same, the
// load refuses what it cannot trust and then leaves the model alone, and a
// save never leaves a temporary or half-written file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "core/ubConfConvert.h"
#include "core/ubConvert.h"
#include "drivers/zuv880/uConfigZUV880.h"
#include "drivers/zuv880/uSettingsZUV880.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;

// Saves a logger model to a configuration file, loads it into another model and compares the two,
// then repeats this with unusable setups, cancelled saves and damaged files. Each test works in a
// temporary folder of its own, whose list of names shows leftovers. NewModel gives a plain logger
// and SetupModel one with a full setup. A load takes over only the sections queued beforehand
// through enqLoad, so the tests call QueueBoth or set that flag first. Refusals arrive as
// exceptions, which CodeOf turns into a code and a text to compare.
struct TempFolder {
  std::string path;
  TempFolder() {
    // mkdtemp replaces the six X in place, so the template has to be a string that can be written
    // to.
    std::string tmpl = (fs::temp_directory_path() / "zuvcfg880-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempFolder() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  // A set, because the order in which a folder is listed is not fixed. Subfolders are named too,
  // but not entered.
  std::set<std::string> Names() const {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(path)) s.insert(e.path().filename().string());
    return s;
  }
};

// A file that cannot be opened reads as empty text, so a comparison with the old contents also
// notices a lost file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary and closes at the end of the statement, so the text is in the file
// before the next call reads it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Version 1 is the settings version the load accepts. Ring mode and the lack of port rules differ
// from SetupModel, so a load that changes nothing shows up in the comparison.
std::unique_ptr<TZUV880> NewModel() {
  auto m = std::make_unique<TZUV880>();
  RunAfterConstruction(*m);
  m->FSettingsVersion = 1;
  m->FRecordStoreMode = rsmRing;
  m->SN = 4711;
  m->ZUVNAME = "Logger";
  return m;
}

// A setup with a rule for every port but 3, which takes the default.
std::unique_ptr<TZUV880> SetupModel() {
  auto m = NewModel();
  m->FSettingsDeviceName = "Halle \xC3\x84";  // 8 bytes
  m->FVamoPortRules.Set(0, "30s");
  for (int i = 1; i < 8; ++i)
    if (i != 3) m->FVamoPortRules.Set(i, "10s");
  m->FDefaultVamoSamplePeriod = "5s";
  // This rule exists in the model only. The file carries no sensor rules, so it must be missing
  // after a load.
  m->FVamoSensorRules.Set(99, "1m");
  m->FRecordStoreMode = rsmLinearOnce;
  m->FStartAt = EncodeDateTime(2026, 3, 1, 8, 30, 0);
  return m;
}

// A section that is not queued is left out by the load even if the file has it. The load clears
// these flags again.
void QueueBoth(TZUV880& m) {
  m.ConfigSections().Device().enqLoad = true;
  m.ConfigSections().RecordSection().enqLoad = true;
}

// Only EZuv is caught; another exception type passes through and fails the test. When nothing is
// thrown, the message keeps its former text.
TZuvExceptionCode CodeOf(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const EZuv& e) {
    if (message) *message = e.what();
    return e.ExceptionCode;
  }
  return tecNO_ZUV_EXCEPTION;
}

TEST(ConfigZUV880, SavedSetupLoadsBackTheSame) {
  TempFolder dir;
  const std::string file = dir / "setup.zuvcfg880";
  auto saved = SetupModel();
  ASSERT_TRUE(SaveConfigurationFileZUV880(file, *saved, nullptr, nullptr));
  EXPECT_EQ(dir.Names(), std::set<std::string>{"setup.zuvcfg880"});

  auto loaded = NewModel();
  // These two rules are there to be replaced: port 5 must go from 1h to the 10s of the file, and
  // the rule for sensor 7 must vanish.
  loaded->FVamoPortRules.Set(5, "1h");
  loaded->FVamoSensorRules.Set(7, "1s");
  QueueBoth(*loaded);
  ASSERT_TRUE(LoadConfigurationFileZUV880(file, *loaded, nullptr));

  // The written form of the setup: port 3 got the default, the sensor
  // rules are gone (the file carries none).
  auto expected = SetupModel();
  expected->FVamoPortRules.Set(3, "5s");
  expected->FVamoSensorRules.Clear();
  EXPECT_TRUE(loaded->SameRecordSetup(*expected));
  EXPECT_EQ(loaded->FSettingsDeviceName, saved->FSettingsDeviceName);
  EXPECT_TRUE(loaded->ConfigSections().Device().isChanged);
  EXPECT_TRUE(loaded->ConfigSections().RecordSection().isChanged);
  EXPECT_FALSE(loaded->ConfigSections().Device().enqLoad);
  EXPECT_FALSE(loaded->ConfigSections().RecordSection().enqLoad);
  // The user's file stays where it was.
  EXPECT_EQ(dir.Names(), std::set<std::string>{"setup.zuvcfg880"});

  // What the file holds: identity and one line of compact JSON per section.
  std::string ini;
  ASSERT_TRUE(Conf2Ini(file, ini));
  const auto d = platform::IniDocument::Parse(ini);
  EXPECT_EQ(d.Get("Info", "SN").value_or(""), "4711");
  EXPECT_EQ(d.Get("Info", "settings_version").value_or(""), "1");
  EXPECT_EQ(d.Get("Device configuration", "settings").value_or(""), R"({"device":{"name":"Halle \u00c4"}})");
  EXPECT_EQ(d.Get("Recording configuration", "start_at").value_or(""), "2026-03-01T08:30:00");
  const TJsonZUV880 rec = ParseSettingsJson(d.Get("Recording configuration", "settings").value_or(""));
  EXPECT_EQ(rec["device"].dump(), R"({"record_store_mode":"linear_once"})");
}

// A mode that is not known is left out of the file, and a start time of 0 likewise. The loading
// model then keeps its own mode, which is why it starts with ring.
TEST(ConfigZUV880, UnknownStoreModeWritesNoDeviceMemberAndKeepsTheLoadersMode) {
  TempFolder dir;
  const std::string file = dir / "m.zuvcfg880";
  auto m = SetupModel();
  m->FRecordStoreMode = rsmUnknown;
  m->FStartAt = 0;
  ASSERT_TRUE(SaveConfigurationFileZUV880(file, *m, nullptr, nullptr));
  std::string ini;
  ASSERT_TRUE(Conf2Ini(file, ini));
  const auto d = platform::IniDocument::Parse(ini);
  EXPECT_FALSE(ParseSettingsJson(d.Get("Recording configuration", "settings").value_or("")).contains("device"));
  EXPECT_FALSE(d.Get("Recording configuration", "start_at"));

  auto loaded = NewModel();  // ring
  QueueBoth(*loaded);
  ASSERT_TRUE(LoadConfigurationFileZUV880(file, *loaded, nullptr));
  EXPECT_EQ(loaded->FRecordStoreMode, rsmRing);
  EXPECT_EQ(loaded->FStartAt, 0);
}

TEST(ConfigZUV880, FailedSavesLeaveTheOldFileAndNoTemporaryOne) {
  TempFolder dir;
  const std::string file = dir / "keep.zuvcfg880";
  WriteText(file, "old contents");

  // A port without any period: refused through the caller's error box.
  auto incomplete = SetupModel();
  // Port 3 has no rule and lives on the default, so clearing the default leaves exactly that port
  // without a period.
  incomplete->FDefaultVamoSamplePeriod.clear();
  std::string shown;
  TZuvExceptionCode shownCode = tecNO_ZUV_EXCEPTION;
  std::string message;
  EXPECT_EQ(CodeOf([&] {
              SaveConfigurationFileZUV880(file, *incomplete, nullptr, [&](const std::string& t, TZuvExceptionCode c) {
                shown = t;
                shownCode = c;
              });
            }, &message),
            tecSETUP_WRITE_FAILED);
  EXPECT_EQ(shown, "Choose a sampling rate for each Vamo port.");
  EXPECT_EQ(shownCode, tecSETUP_WRITE_FAILED);
  // The caller's box and the exception carry the same text, so it makes no difference to the user
  // which of them is shown.
  EXPECT_EQ(message, shown);

  // Cancelled before and after writing.
  auto good = SetupModel();
  int asked = 0;
  EXPECT_EQ(CodeOf([&] { SaveConfigurationFileZUV880(file, *good, [&] { return true; }, nullptr); }), tecCANCEL);
  // The first question gets no and the second yes, which cancels after the writing. The count of 2
  // also shows that nothing is asked after the cancel.
  EXPECT_EQ(CodeOf([&] { SaveConfigurationFileZUV880(file, *good, [&] { return ++asked == 2; }, nullptr); }),
            tecCANCEL);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ReadAll(file), "old contents");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"keep.zuvcfg880"});

  // The move fails (a folder stands at the target): the system's reason.
  fs::create_directory(dir / "taken.zuvcfg880");
  // The code itself is not fixed here, as the reason comes from the system. If nothing were
  // thrown, this line would still pass, but the message would keep the earlier text about sampling
  // rates and the search for the file name below would fail.
  EXPECT_NE(CodeOf([&] { SaveConfigurationFileZUV880(dir / "taken.zuvcfg880", *good, nullptr, nullptr); }, &message),
            tecCANCEL);
  EXPECT_NE(message.find("taken.zuvcfg880"), std::string::npos) << message;
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"keep.zuvcfg880", "taken.zuvcfg880"}));

  // A save that succeeds replaces the old file whole.
  ASSERT_TRUE(SaveConfigurationFileZUV880(file, *good, nullptr, nullptr));
  std::string ini;
  EXPECT_TRUE(Conf2Ini(file, ini));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"keep.zuvcfg880", "taken.zuvcfg880"}));
}

// Each case changes one thing in a copy of a good file, or the version of the logger. Code, text
// and untouched model must be the same for all of them, so a partial load is noticed wherever the
// refusal happens.
TEST(ConfigZUV880, LoadRefusesWhatItCannotTrustAndLeavesTheModelAlone) {
  const platform::IniDocument good = BuildConfigIniZUV880(*SetupModel(), "1.0.0", nullptr);
  const std::string dev = "Device configuration", rec = "Recording configuration";
  struct Case {
    const char* what;
    std::function<void(platform::IniDocument&)> edit;
    std::uint32_t loggerVersion;
  } cases[] = {
      {"file of settings version 2", [](auto& d) { d.Set("Info", "settings_version", "2"); }, 1},
      {"file without settings version", [](auto& d) { d.Erase("Info", "settings_version"); }, 1},
      {"logger of settings version 2", [](auto&) {}, 2},
      {"damaged JSON", [&](auto& d) { d.Set(rec, "settings", "{\"vamo_port\":"); }, 1},
      {"name of 17 bytes", [&](auto& d) { d.Set(dev, "settings", R"({"device":{"name":"ABCDEFGHIJKLMNOPQ"}})"); }, 1},
      {"name not a text", [&](auto& d) { d.Set(dev, "settings", R"({"device":{"name":5}})"); }, 1},
      {"seven ports", [&](auto& d) {
         // Port 7 is taken out of the parsed JSON and the rest written back, which leaves valid
         // JSON with seven of the eight ports.
         TJsonZUV880 j = ParseSettingsJson(*d.Get(rec, "settings"));
         j["vamo_port"].erase("7");
         d.Set(rec, "settings", CompactSettingsJson(j));
       }, 1},
      {"start not zero-padded", [&](auto& d) { d.Set(rec, "start_at", "2026-3-1T8:30:00"); }, 1},
      {"start on no calendar day", [&](auto& d) { d.Set(rec, "start_at", "2026-02-30T08:30:00"); }, 1},
      {"only the device section", [&](auto& d) { d.EraseSection(rec); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    platform::IniDocument d = good;
    c.edit(d);
    // This is the plain INI text, so the load reads it without the check value that a finished
    // configuration file has.
    const std::string ini = dir / "unwrapped.tmpini";
    WriteText(ini, d.Serialize());

    auto m = NewModel();
    m->FSettingsVersion = c.loggerVersion;
    // Name and rule differ from those in the file, so a section that was applied before the
    // refusal would be seen.
    m->FSettingsDeviceName = "before";
    m->FVamoPortRules.Set(2, "1h");
    QueueBoth(*m);
    // createCopy returns a pointer to a base type. release gives up its ownership and the new
    // pointer takes it over at once, so the copy is freed exactly once.
    auto before = std::unique_ptr<TZUV880>(static_cast<TZUV880*>(m->createCopy().release()));
    std::string message;
    EXPECT_EQ(CodeOf([&] { LoadConfigurationFileZUV880(ini, *m, nullptr); }, &message), tecSETUP_READ_FAILED);
    EXPECT_EQ(message,
              "The configuration file cannot be loaded. It is damaged, or it belongs to a settings version other "
              "than 1.");
    EXPECT_TRUE(m->SameRecordSetup(*before));
    EXPECT_EQ(m->FSettingsDeviceName, "before");
    EXPECT_FALSE(m->ConfigSections().Device().isChanged);
    EXPECT_FALSE(m->ConfigSections().RecordSection().isChanged);
    // The unwrapped INI is consumed, refused or not.
    EXPECT_TRUE(dir.Names().empty());
  }
}

// Section names depend on the language of the program that wrote the file, while the keys inside
// stay the same. The test renames one section and leaves its entries alone.
TEST(ConfigZUV880, LoadFindsSectionsInAnyLanguageAndRefusesADamagedFile) {
  TempFolder dir;
  platform::IniDocument d = BuildConfigIniZUV880(*SetupModel(), "1.0.0", nullptr);
  platform::IniDocument german;
  for (const auto& s : d.Sections()) {
    const std::string name = s.name == "Device configuration" ? "Ger\xC3\xA4tekonfiguration" : s.name;
    for (const auto& e : s.entries) german.Set(name, e.key, e.value);
  }
  WriteText(dir / "g.tmpini", german.Serialize());
  auto m = NewModel();
  // Just this section is queued, so the recording section must stay unchanged although the file
  // has it.
  m->ConfigSections().Device().enqLoad = true;
  ASSERT_TRUE(LoadConfigurationFileZUV880(dir / "g.tmpini", *m, nullptr));
  EXPECT_EQ(m->FSettingsDeviceName, "Halle \xC3\x84");
  EXPECT_FALSE(m->ConfigSections().RecordSection().isChanged);

  // A configuration file whose check value no longer matches.
  const std::string file = dir / "bad.zuvcfg880";
  ASSERT_TRUE(SaveConfigurationFileZUV880(file, *SetupModel(), nullptr, nullptr));
  std::string bytes = ReadAll(file);
  // Picks a letter that differs from the present one, so the byte surely changes whatever the file
  // holds there.
  bytes[3] = bytes[3] == 'A' ? 'B' : 'A';
  WriteText(file, bytes);
  auto n = NewModel();
  QueueBoth(*n);
  EXPECT_EQ(CodeOf([&] { LoadConfigurationFileZUV880(file, *n, nullptr); }), tecSETUP_READ_FAILED);
  EXPECT_EQ(n->FVamoPortRules.Count(), 0);
  // The user's own file outlives a refused load, unlike an unwrapped INI, which is consumed.
  EXPECT_TRUE(fs::exists(file));

  // A missing file gives false and no exception, so callers have to look at the result as well as
  // catch errors.
  EXPECT_FALSE(LoadConfigurationFileZUV880(dir / "missing.tmpini", *n, nullptr));
}

}  // namespace
}  // namespace zuv
