/*
 * Checks how settings persist in two stores: the registry file inside the sandbox fixture, and the
 * ini file that TApplicationSettings writes. The tests plant values in a store, load them through
 * the code under test and compare the result with the globals RegistrySettings,
 * RegistryExportOptions and RegistryVersion or with the settings objects. Those globals outlive a
 * single test, so the fixture's SetUp has to run before each one. In the ini tests the closing
 * brace of a block matters, because destroying a TApplicationSettings saves it unless
 * SaveOnDestroy is false.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/IniFile.h"
#include "shell/settings/ubApplicationSettings.h"
#include "shell/settings/ubRegistry.h"
#include "tests/shell/settings/registry_sandbox.h"

namespace fs = std::filesystem;
using namespace zuv::shell;

namespace {

class SettingsStore : public RegistrySandbox {
 protected:
  SettingsStore() : RegistrySandbox("zuvshell") {}
  // Plants the version and installation number of an earlier run. The registry object is local, so
  // it is gone before the caller reads the store again. A failing ASSERT_TRUE leaves just this
  // helper, not the calling test.
  void StoreVersion(const char* version, int installation) {
    TZUVRegistry reg(RegistryContext.storePath);
    ASSERT_TRUE(reg.OpenKeyWrite(""));
    reg.WriteS("Version", version);
    reg.WriteI("Installation", installation);
  }
  // The temporary stream truncates an older file and closes at the end of the statement, so the
  // text is on disk before the next call reads it. The file lies in the folder of the program path
  // set by the fixture.
  void InstallIni(const char* text) { std::ofstream(dir + "/bin/Dovrane_install.ini") << text; }
};

TEST_F(SettingsStore, StartModeFromStoredVersionAndInstallIni) {
  EXPECT_EQ(GetStartMode(), 2);  // first start
  EXPECT_EQ(RegistryVersion.sVersion, "1.05.03");
  // With no install ini there is no language to take over, which reads as -1.
  EXPECT_EQ(RegistryVersion.iInstallLanguage, -1);

  // The stored pair is held against the program version 1.05.03 and the number in the install ini.
  // A different version or a different number gives mode 1, as with 4 stored and 5 in the file. A
  // missing file, the number 0 or the unreadable "five" leaves a matching version at mode 0.
  const struct { const char* stored; int storedInst; const char* ini; int mode; } cases[] = {
      {"1.05.03", 0, nullptr, 0},
      {"1.05.03", 4, "[Settings]\r\nInstallation=5\r\nLanguage=9\r\n", 1},
      {"1.05.03", 5, "[Settings]\r\nInstallation=5\r\n", 0},
      {"1.05.03", 5, "[Settings]\r\nInstallation=0\r\n", 0},
      {"1.04.00", 5, "[Settings]\r\nInstallation=5\r\n", 1},
      {"1.05.03", 5, "[Settings]\r\nInstallation=five\r\n", 0},
  };
  for (const auto& c : cases) {
    // The previous case's file must go first, because a null ini stands for a missing install
    // file.
    fs::remove(dir + "/bin/Dovrane_install.ini");
    if (c.ini) InstallIni(c.ini);
    StoreVersion(c.stored, c.storedInst);
    EXPECT_EQ(GetStartMode(), c.mode) << c.stored << " " << c.storedInst << " " << (c.ini ? c.ini : "-");
  }
  // The last case left installation 5 in the store, so 6 counts as a new one.
  InstallIni("[Settings]\nInstallation=6\nLanguage=12\n");
  EXPECT_EQ(GetStartMode(), 1);
  EXPECT_EQ(RegistryVersion.iInstallation, 6);
  EXPECT_EQ(RegistryVersion.iInstallLanguage, 12);
  StoreRegistry(true, false);
  EXPECT_EQ(GetStartMode(), 0);  // the new installation is stored now
}

TEST_F(SettingsStore, LoadFallsBackToDefaultsAndSaveRoundTrips) {
  {
    TZUVRegistry reg(RegistryContext.storePath);
    ASSERT_TRUE(reg.OpenKeyWrite(""));
    reg.WriteS("Language", "9");  // wrong type: the default applies
    // This folder does not exist, so loading must replace it with the default data folder.
    reg.WriteS("FileDir", dir + "/deleted-folder/");
    reg.WriteI("intern", 3);
  }
  LoadRegistrySettings();
  EXPECT_EQ(RegistrySettings.iRegLanguage, 7);
  EXPECT_EQ(RegistrySettings.iRegIntern, 3);
  EXPECT_EQ(RegistrySettings.sRegFileDir, dir + "/Documents/Dovrane/data/");
  // The fixture makes just Documents; the Dovrane/data folder below it has to come from the load.
  EXPECT_TRUE(fs::is_directory(RegistrySettings.sRegFileDir));

  fs::create_directories(dir + "/mine");
  RegistrySettings.sRegFileDir = dir + "/mine";
  RegistrySettings.iRegLanguage = 12;
  // Changed in memory to show that saving skips this value: the 3 planted above must still be read
  // back.
  RegistrySettings.iRegIntern = 99;
  RegistrySettings.iRegLocDate = 1;
  RegistrySettings.iRegLocDecimalSeparator = 2;
  RegistryExportOptions.iTimeColumn = 4;
  RegistryExportOptions.iDateFormat = -1;
  RegistryExportOptions.sDateFormat = "yyyy-mm-dd";
  RegistryExportOptions.sFileExt = "txt";
  RegistryExportOptions.iRegCsvFormat = 5;
  SaveRegistrySettings();

  // Wipes the values in memory, so that what the checks below see comes from the store.
  ClearRegistrySettings();
  LoadRegistrySettings();
  EXPECT_EQ(RegistrySettings.sRegFileDir, dir + "/mine/");  // completed with a separator
  EXPECT_EQ(RegistrySettings.iRegLanguage, 12);
  EXPECT_EQ(RegistrySettings.iRegIntern, 3);  // never written
  EXPECT_EQ(RegistrySettings.iRegLocDate, 1);
  EXPECT_EQ(RegistrySettings.iRegLocDecimalSeparator, 2);
  EXPECT_EQ(RegistryExportOptions.iTimeColumn, 4);
  EXPECT_EQ(RegistryExportOptions.iDateFormat, -1);
  EXPECT_EQ(RegistryExportOptions.sDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(RegistryExportOptions.sFileExt, "txt");
  EXPECT_EQ(RegistryExportOptions.iRegCsvFormat, 0);  // not stored

  // A reset returns to the default folder even though the stored folder "mine" still exists.
  ResetRegistrySettings();
  EXPECT_EQ(RegistrySettings.iRegLanguage, 7);
  EXPECT_EQ(RegistrySettings.sRegFileDir, dir + "/Documents/Dovrane/data/");
}

TEST_F(SettingsStore, MissingKeyReadsDefaults) {
  // No registry file has been written here, so even the root key is absent and each read hands
  // back the default passed to it.
  TZUVRegistry reg(RegistryContext.storePath);
  EXPECT_FALSE(reg.OpenKeyRead("\\zuv2csv"));
  EXPECT_EQ(reg.ReadI("iTimeColumn", 42), 42);
  EXPECT_EQ(reg.ReadS("sFileExt", "csv"), "csv");
  EXPECT_FALSE(reg.KeyExists(""));
  reg.WriteI("x", 1);  // no key open: ignored, no throw
}

// Stands in for the main window: it hands out a placement when settings are saved and records in
// applied whether a restore reached it.
class FakeWindow : public IPlacementWindow {
 public:
  bool HasWindow() const override { return true; }
  bool IsVisible() const override { return visible; }
  bool IsMaximized() const override { return maximized; }
  TWindowPlacement GetPlacement() const override { return placement; }
  void SetMaximized(bool m) override { maximized = m; }
  void ApplyPlacement(const TWindowPlacement& p) override { placement = p; applied = true; }
  bool visible = true, maximized = false, applied = false;
  TWindowPlacement placement;
};

// The second monitor starts at x = 1920, where the first one ends. The fields appear in the layout
// key in the order written here.
const std::vector<TMonitorInfo> kTwoMonitors = {{96, true, 0, 0, 1920, 1080}, {144, false, 1920, 0, 2560, 1440}};
const std::vector<TMonitorInfo> kOneMonitor = {{96, true, 0, 0, 1920, 1080}};

TEST_F(SettingsStore, SettingsIniRoundTripsValuesAndPlacementPerMonitorLayout) {
  EXPECT_EQ(MonitorLayoutKey(kTwoMonitors), "0=96DPI(True,0,0,1920,1080):1=144DPI(False,1920,0,2560,1440)");
  // The file name is the program's name without folder and extension, plus "-settings.ini".
  const std::string ini = SettingsIniPath(dir + "/appdata/", "/opt/x/dovrane.bin");
  EXPECT_EQ(ini, dir + "/appdata/dovrane-settings.ini");
  fs::create_directories(dir + "/appdata");
  RegistrySettings.sRegFileDir = "/data/here/";
  // Mixes both kinds of line end, an empty line, leading blanks, an equals sign and a literal
  // backslash followed by n. An ini value is one line, so each of these must be escaped and
  // restored without being confused with another.
  const std::string notice = "Important:\r\nLine two\n\n  indented = yes\\n";
  FakeWindow win;
  win.placement.showCmd = 1;
  win.placement.rcNormalPosition = {100, 50, 900, 650};
  {
    // The window is declared before this block because the settings object still reads it while
    // being destroyed. That is how maximized, set in the last statement, reaches the file.
    TApplicationSettings s({ini, "1.05.03", kTwoMonitors, &win});
    EXPECT_EQ(s.Settings().size(), 21u);
    EXPECT_FALSE(s.HasSavedWindowPlacement());
    EXPECT_EQ(s.FUserDataFolder->AsString(), "/data/here/");
    EXPECT_EQ(s.FShowDataFileRangeSelectionForCount->AsInteger(), 5000000);
    EXPECT_EQ(s.generateApplicationTitle(), "Dovrane v1.05.03");
    s.FLatestImportantMessageSign->Value = notice;
    s.FUseInternet->Value = false;
    s.FChartLegendWidth->Value = std::int64_t{-20};
    win.maximized = true;
  }  // saved here
  // Differs from the folder saved above, so the check on FUserDataFolder shows that the ini value
  // wins over the registry value.
  RegistrySettings.sRegFileDir = "/other/";
  {
    TApplicationSettings s({ini, "1.05.03", kTwoMonitors, nullptr});
    // Keeps this reader from rewriting the file that the later blocks depend on.
    s.SaveOnDestroy = false;
    EXPECT_EQ(s.FLatestImportantMessageSign->AsString(), notice);
    EXPECT_FALSE(s.FUseInternet->AsBool());
    EXPECT_EQ(s.FChartLegendWidth->AsInteger(), -20);
    EXPECT_EQ(s.FUserDataFolder->AsString(), "/data/here/");
    ASSERT_TRUE(s.HasSavedWindowPlacement());
    FakeWindow target;
    s.RestoreWindowPlacement(target);
    EXPECT_TRUE(target.applied);
    EXPECT_TRUE(target.maximized);
    EXPECT_EQ(target.placement.rcNormalPosition.left, 100);
    EXPECT_EQ(target.placement.rcNormalPosition.bottom, 650);
  }
  {
    TApplicationSettings s({ini, "1.05.03", kOneMonitor, nullptr});
    s.SaveOnDestroy = false;
    EXPECT_FALSE(s.HasSavedWindowPlacement());  // that placement belongs to two monitors
    FakeWindow target;
    s.RestoreWindowPlacement(target);
    EXPECT_FALSE(target.applied);
  }
  // A zero width makes the stored placement invalid.
  zuv::platform::IniDocument doc;
  ASSERT_TRUE(doc.Load(ini));
  // The placement is kept in a section named after the monitor layout, so the same key finds it
  // here.
  doc.Set(MonitorLayoutKey(kTwoMonitors), "Width", "0");
  ASSERT_TRUE(doc.Save(ini));
  TApplicationSettings s({ini, "1.05.03", kTwoMonitors, nullptr});
  s.SaveOnDestroy = false;
  EXPECT_FALSE(s.HasSavedWindowPlacement());
}

TEST_F(SettingsStore, GroupsAreWrittenInEnglishAndReadInAnyLanguage) {
  const std::string ini = dir + "/s.ini";
  std::ofstream(ini) << "[Allgemeine Optionen]\nshow_con_log=1\nuse_internet=0\n"
                        "[General options]\nuse_internet=1\n"
                        "[Anzeigeoptionen]\nlegend_width=abc\n";
  const auto saved = SettingsGroupNames;
  // Replaces the global lookup of section names. The English name comes first in the list, and
  // this order decides which section wins, not the order in the file: use_internet is 0 in the
  // earlier German section, yet 1 is read.
  SettingsGroupNames = [](const std::string& english) {
    std::vector<std::string> names{english};
    if (english == kGroupGeneralOptions) names.push_back("Allgemeine Optionen");
    if (english == kGroupViewerOptions) names.push_back("Anzeigeoptionen");
    return names;
  };
  {
    // Saving on destruction stays on here, as the checks after the block read what was written.
    TApplicationSettings s({ini, "1", {}, nullptr});
    EXPECT_TRUE(s.FShowConnectionLog->AsBool());      // from the German section
    EXPECT_TRUE(s.FUseInternet->AsBool());            // the English section comes first
    EXPECT_EQ(s.FChartLegendWidth->AsInteger(), 550);  // not a number: the default
  }
  // Restored after the block, so that the save also ran with the replaced lookup.
  SettingsGroupNames = saved;
  zuv::platform::IniDocument doc;
  ASSERT_TRUE(doc.Load(ini));
  EXPECT_EQ(doc.Get("General options", "show_con_log"), "1");
  // The unreadable "abc" was replaced by the default, which is written under the English group
  // name.
  EXPECT_EQ(doc.Get("Viewer options", "legend_width"), "550");
  EXPECT_EQ(doc.Get("Data files view options", "record_group_index"), "2");
}

TEST_F(SettingsStore, WithoutAFolderTheSettingsStayInMemory) {
  const auto before = fs::current_path();
  // A file written to a relative path would land in the sandbox, where the last check looks for
  // it.
  fs::current_path(dir);
  {
    TApplicationSettings s({"", "1", {}, nullptr});
    EXPECT_TRUE(s.FUseInternet->AsBool());
    EXPECT_FALSE(s.saveSettingsToIniFile());
  }
  // Goes back before the fixture removes the folder that is the current one.
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(dir + "/-settings.ini"));
}

// Exponents 0 to 63 fit the 64-bit result. Outside that range a plain shift would be undefined in
// C++, and the function answers 1.
TEST(PowerOfTwo, RangeAndOutliers) {
  EXPECT_EQ(PowerOfTwo(10), 1024u);
  EXPECT_EQ(PowerOfTwo(0), 1u);
  EXPECT_EQ(PowerOfTwo(63), 0x8000000000000000ull);
  EXPECT_EQ(PowerOfTwo(64), 1u);
  EXPECT_EQ(PowerOfTwo(-1), 1u);
}

}  // namespace
