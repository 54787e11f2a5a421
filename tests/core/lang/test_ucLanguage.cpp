// The language table and the language switch.
#include "core/ucLanguage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/lang/LangCodec.h"

using namespace zuv;

namespace {

constexpr const char* kLanguageNames[] = {"German", "English", "Spanish", "French", "Italian"};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  std::string cur;
  for (const char c : s) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// The rows of the source file as the build saw them, decoded with the
// generator's own field reader.
struct SourceRow {
  int line;
  std::vector<std::string> cells;
};

std::vector<SourceRow> ReadSourceRows() {
  std::vector<SourceRow> rows;
  const auto lines = SplitLines(ReadFile(std::string(ZUV_SOURCE_DIR) + "/core/lang/strings.tsv"));
  bool header = false;
  int n = 0;
  for (const auto& l : lines) {
    ++n;
    if (l.empty() || l[0] == '#') continue;
    if (!header) {
      header = true;
      continue;
    }
    SourceRow row{n, {}};
    std::size_t start = 0;
    for (;;) {
      const auto tab = l.find('\t', start);
      std::string out, err;
      EXPECT_TRUE(lang::DecodeField(l.substr(start, tab == std::string::npos ? std::string::npos : tab - start), out,
                                    err))
          << "line " << n << ": " << err;
      row.cells.push_back(out);
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

// Items of a quoted list text such as "never","like alarm","always", which
// the code splits into the entries of a drop-down list; -1 when the text is
// no such list.
int QuotedListItems(std::string_view s) {
  if (s.empty() || s.front() != '"') return -1;
  int items = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '"') return -1;
    const auto close = s.find('"', i + 1);
    if (close == std::string_view::npos) return -1;
    ++items;
    i = close + 1;
    if (i == s.size()) return items;
    if (s[i] != ',') return -1;
    ++i;
  }
  return -1;
}

}  // namespace

TEST(LangCodec, FieldsRoundTrip) {
  const std::string cases[] = {
      "Basic settings",
      "Device configuration ",
      " leading and trailing ",
      " ",
      "line one\nline two\n\nline four",
      "tab\there",
      "back\\slash\\",
      "literal \\x20 and \\n stay text",
      "\xE2\x80\x9C" "typographic" "\xE2\x80\x9D" " logger\xE2\x80\x99s \xE2\x80\xA6",
      "\r\n",
      std::string("nul\0byte", 8),
      "bell\x07",
      "",
  };
  for (const auto& text : cases) {
    const std::string field = lang::EncodeField(text);
    EXPECT_EQ(field.find('\t'), std::string::npos) << field;
    EXPECT_EQ(field.find('\n'), std::string::npos) << field;
    if (!field.empty()) {
      EXPECT_NE(field.front(), ' ') << field;
      EXPECT_NE(field.back(), ' ') << field;
    }
    std::string back, err;
    ASSERT_TRUE(lang::DecodeField(field, back, err)) << field << ": " << err;
    EXPECT_EQ(back, text) << field;
  }
}

TEST(LangCodec, BadFieldsAreRefused) {
  const char* cases[] = {
      "trailing blank ", " leading blank", "raw\ttab", "unknown \\q escape", "cut \\x4", "bad \\xZZ digits",
      "ends in backslash\\", "not utf-8 \xC3\x28", "overlong \xC0\xAF", "escaped bad utf-8 \\xFF",
  };
  for (const char* c : cases) {
    std::string out, err;
    EXPECT_FALSE(lang::DecodeField(c, out, err)) << c;
    EXPECT_FALSE(err.empty()) << c;
  }
}

TEST(LangCodec, Placeholders) {
  using V = std::vector<std::string>;
  EXPECT_EQ(lang::Placeholders("Version %d.%.2d.%.2d"), (V{"%d", "%.2d", "%.2d"}));
  EXPECT_EQ(lang::Placeholders("SN%d - The \"%s\" command"), (V{"%d", "%s"}));
  EXPECT_EQ(lang::Placeholders("100%% done"), V{});
  EXPECT_EQ(lang::Placeholders("%-5s|%05.1f|%lld|%x"), (V{"%-5s", "%05.1f", "%lld", "%x"}));
  EXPECT_EQ(lang::Placeholders("stray % sign"), (V{"% s"}));
  EXPECT_EQ(lang::Placeholders("stray %"), (V{"%?"}));
  EXPECT_EQ(lang::Placeholders("50 %!"), (V{"%?"}));
  EXPECT_EQ(lang::AcceleratorCount("&Cancel"), 1u);
  EXPECT_EQ(lang::AcceleratorCount("Help && FAQ"), 0u);
  EXPECT_EQ(lang::AcceleratorCount("Clear &all"), 1u);
}

TEST(LangCodec, CxxLiteralKeepsEveryByte) {
  EXPECT_EQ(lang::CxxLiteral("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
  // An octal escape followed by a digit must not swallow it.
  EXPECT_EQ(lang::CxxLiteral(std::string("\x01" "7", 2)), "\"\\0017\"");
  // g++ warns about "??=" in a literal, so the generated code must not have one.
  EXPECT_EQ(lang::CxxLiteral("?\?="), "\"\\?\\?=\"");
}

// The compiled table holds exactly what the source file says, row by row:
// this catches a generator that mangles a text on its way into C++.
TEST(LanguageTable, CompiledTableEqualsSourceFile) {
  const auto rows = ReadSourceRows();
  ASSERT_EQ(rows.size(), kLangStringCount);
  std::set<std::string> keys;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    ASSERT_EQ(r.cells.size(), 7u) << "line " << r.line;
    const auto rec = static_cast<TLangString>(i);
    EXPECT_TRUE(keys.insert(r.cells[0]).second) << "key used twice: " << r.cells[0];
    EXPECT_EQ(LangStringKey(rec), r.cells[0]);
    for (std::size_t l = 0; l < 5; ++l) {
      if (r.cells[2 + l].empty()) continue;
      EXPECT_EQ(LangStringIn(rec, kLanguageIds[l]), r.cells[2 + l]) << r.cells[0] << " " << kLanguageNames[l];
    }
  }
}

// Every row has its own text in all five languages.
TEST(LanguageTable, EveryRowHasAllFiveTexts) {
  for (const auto& r : ReadSourceRows()) {
    for (std::size_t l = 0; l < 5; ++l) {
      EXPECT_FALSE(r.cells[2 + l].empty()) << r.cells[0] << ": no " << kLanguageNames[l] << " text";
    }
  }
}

// What code relies on in a translation: the printf conversions (checked
// again at run time), the & accelerator, the number of entries of a quoted
// list and of '|'-separated parts, which code splits.
TEST(LanguageTable, TranslationsKeepPlaceholdersAndStructure) {
  for (std::size_t i = 0; i < kLangStringCount; ++i) {
    const auto rec = static_cast<TLangString>(i);
    const std::string_view en = LangStringIn(rec, LANG_ENGLISH);
    for (std::size_t l = 0; l < 5; ++l) {
      const std::string_view t = LangStringIn(rec, kLanguageIds[l]);
      const auto where = std::string(LangStringKey(rec)) + " " + kLanguageNames[l];
      EXPECT_EQ(lang::Placeholders(t), lang::Placeholders(en)) << where;
      EXPECT_EQ(lang::AcceleratorCount(t), lang::AcceleratorCount(en)) << where;
      EXPECT_EQ(QuotedListItems(t), QuotedListItems(en)) << where;
      EXPECT_EQ(std::count(t.begin(), t.end(), '|'), std::count(en.begin(), en.end(), '|')) << where;
      EXPECT_EQ(t.find("TO-DO"), std::string_view::npos) << where;
    }
  }
}

// The English column is the list of English texts of the program's user
// texts (one line per distinct text, a line break shown as " ⏎ "), except
// for two rows that list a stand-in instead of a text and one extra row
// with the support address.
TEST(LanguageTable, EnglishTextsEqualTheTextList) {
  const std::map<std::string, TLangString> standIns = {
      {"TO-DO: SExValidationFailed", rsSExValidationFailed},
      {"(the identifier of the maker's help video; its value is a setting left to the implementer)",
       rsHelpVideoAddress},
  };
  std::multiset<std::string> expected;
  std::set<std::string> lines;
  for (auto line : SplitLines(ReadFile(std::string(ZUV_SOURCE_DIR) + "/tests/fixtures/lang/english_rows.txt"))) {
    lines.insert(line);
    if (standIns.count(line)) continue;
    std::string text;
    for (std::size_t p = 0;;) {
      const auto at = line.find(" \xE2\x8F\x8E ", p);
      text += line.substr(p, at == std::string::npos ? std::string::npos : at - p);
      if (at == std::string::npos) break;
      text += '\n';
      p = at + 5;
    }
    expected.insert(text);
  }
  // The list holds 721 distinct texts, the last being the short "If you do
  // not select an option, ..." text: a list that lost a line fails here
  // rather than letting the table lose the row with it.
  ASSERT_EQ(lines.size(), 721u);
  ASSERT_EQ(expected.size(), 719u);
  EXPECT_EQ(expected.count("If you do not select an option, the configuration will be stored temporarily and "
                           "displayed in the software. You can apply it to the data logger or save it as a file "
                           "later."),
            1u);
  // Rows the program adds beyond the list: the error texts of failed
  // read-outs and orders of the Dataloggers view, the button that changes
  // the data folder, the Data Files view's, and the texts below.
  const std::set<TLangString> added = {
      rsSNReadoutFailed, rsSNReadoutNotStarted, rsNotAllDataFilesRead, rsSNCommandFailed, rsErrCommunication,
      rsErrPortOpen, rsErrCanceled, rsErrNoRecordingSelected, rsErrRecordingActive, rsErrSetupRead,
      rsErrSetupWrite, rsErrFormat, rsErrLoggerLocked, rsErrCode, rsChangeDataFolder,
      // And of the Data Files view: skipped files, buttons, the cancel of an export.
      rsDataFileNoLongerExists, rsDataFileCannotBeRead, rsSkippedDataFiles, rsGroupByNone, rsGroupBySN, rsExportCSV,
      rsExportXLSX, rsSelectAllRows, rsExportSelectedFilesXLSX, rsCancelExport, rsCancelExportShort,
      rsSelectedRangeSatisfactory, rsTimeRangeControl, rsInternDebug, rsDebugOutput,
      // And of its filter builder: the names of a condition's parts and the clear button.
      rsFilterMatch, rsFilterColumn, rsFilterOperator, rsFilterValue, rsFilterSecondValue, rsClearFilter,
      // The Setup view's preview states, hints and file texts, and the
      // channel format dialog's device-quantity texts.
      rsThePDFPreviewIsNotAvailable, rsGeneratingPDFPreview, rsUnableToGeneratePDFPreview,
      rsZUVLoggerConfigurationFiles, rsConfigurationFileCannotBeLoaded, rsApplyTheCurrentConfigurationHint,
      rsSaveTheCurrentConfigurationHint, rsLoadAConfigurationFileHint, rsPrintAConfigurationReportHint,
      rsChangeDeviceQuantityOfChannel, rsNewQuantityGroup, rsGainAndOffsetMustBeNumbers, rsSetupReportPreview,
      // A wizard's Finish while an order of its logger runs.
      rsWizardLoggerBusy,
      // The viewer's export choices and its warning of a file not loaded completely.
      rsExportImage, rsExportHTML, rsExportXML, rsExportJSON, rsViewerFileNotLoaded,
      // The live export's refusal of a file chosen for two loggers.
      rsRealtimeExportPathTaken,
      // The device wizard's inactive custom quantity and its logger-name check.
      rsDisabled, rsLoggerNameTooLong,
      // A number field of a wizard or the calibration dialog that does not read, named.
      rsFieldHoldsNoNumber,
      // The ZUV610C tile's memory-card icon.
      rsMemoryCard,
      // The calibration dialog's Measure while the logger is busy.
      rsMeasureLoggerBusy,
      // The spoken name of the channel grids' edit-button columns.
      rsEdit,
      // The ZUV880 configuration file's refusal of a damaged file or another settings version.
      rsConfigurationFileDamagedOrOtherSettingsVersion,
      // The ZUV6x0WxD tile's module and PIN icons.
      rsWiFiModule, rsBLEModule, rsPINProtection,
      // The WLAN wizard's refusal of a network key of the wrong length.
      rsTheNetworkKeyMustHave,
      // The spoken name and tip of the BLE wizard's eye button.
      rsShowPassword,
      // The ZUV6x0WxD report's daylight-saving scheme beyond the list.
      rsErr};
  std::multiset<std::string> actual;
  for (std::size_t i = 0; i < kLangStringCount; ++i) {
    const auto rec = static_cast<TLangString>(i);
    if (added.count(rec)) continue;
    bool standIn = rec == rsSupportEmailAddress;
    for (const auto& [_, r] : standIns) standIn = standIn || r == rec;
    if (!standIn) actual.insert(std::string(LangStringIn(rec, LANG_ENGLISH)));
  }
  EXPECT_EQ(actual, expected);
  for (const auto& [line, rec] : standIns) {
    EXPECT_NE(LangStringIn(rec, LANG_ENGLISH), line);
    EXPECT_FALSE(LangStringIn(rec, LANG_ENGLISH).empty());
  }
  EXPECT_NE(LangStringIn(rsSupportEmailAddress, LANG_ENGLISH).find('@'), std::string_view::npos);
}

TEST(LanguageTable, EnglishTextsExactly) {
  struct Case {
    TLangString rec;
    std::string_view text;
  } cases[] = {
      {rsDeviceConfigurationCaption, "Device configuration "},
      {rsDeviceConfiguration, "Device configuration"},
      {rsCancelingDots, "Canceling..."},
      {rsCanceling, "Canceling\xE2\x80\xA6"},
      {rsCancelAccel, "&Cancel"},
      {rsDoYouReallyWantTo,
       "Do you really want to format the memory?\nThis process must not be interrupted!"},
      {rsBecauseAWiFiConnection,
       "Because a Wi-Fi connection requires comparatively more energy, you can optimize battery consumption with a "
       "configuration adapted to your use case.\n\nImmediate transmission of every reading via Wi-Fi is not possible. "
       "Typically, only full memory pages are transferred. With the \xE2\x80\x9C" "Every full hour\xE2\x80\x9D option, "
       "however, all new readings are transferred even if the memory page is not yet full."},
      {rsTheBLEModuleCanBe,
       "The BLE module can be switched on and off using the logger\xE2\x80\x99s blue button or via [activate] and "
       "[deactivate]. During operation, [time-controlled connection] under [BLE -> data transfer] should be turned "
       "off."},
      {rsVersion, "Version %d.%.2d.%.2d"},
      {rsListDstSchemes, "\"off\",\"2000/84/EG\""},
  };
  for (const auto& c : cases) EXPECT_EQ(LangStringIn(c.rec, LANG_ENGLISH), c.text) << LangStringKey(c.rec);
}

// Needs a process in which nothing has switched the language yet: ctest
// runs every test alone, and when the whole program runs this test comes
// before the others that switch (this program holds no other tests).
TEST(LanguageSwitch, DefaultTextsUntilSwitched) {
  EXPECT_EQ(GetCurrentLanguage(), 7);
  EXPECT_EQ(LoadLangString(rsModel), "Typ");
  EXPECT_EQ(LoadLangString(rsBasicSettings), "Basic settings");
}

// Nested scopes each put back the language of the one around them, and the
// outer one the texts it found: run alone (as ctest does), the default
// texts, which no language id names.
TEST(LanguageSwitch, AScopePutsBackTheTextsItFound) {
  const int language = GetCurrentLanguage();
  const std::string_view basic = LoadLangString(rsBasicSettings);
  {
    const TLanguageScope english(LANG_ENGLISH);
    EXPECT_EQ(LoadLangString(rsModel), "Model");
    {
      const TLanguageScope french(LANG_FRENCH);
      EXPECT_EQ(GetCurrentLanguage(), LANG_FRENCH);
      EXPECT_EQ(LoadLangString(rsBasicSettings), "Param\xC3\xA8tres de base");
    }
    EXPECT_EQ(GetCurrentLanguage(), LANG_ENGLISH);
    EXPECT_EQ(LoadLangString(rsModel), "Model");
  }
  EXPECT_EQ(GetCurrentLanguage(), language);
  EXPECT_EQ(LoadLangString(rsBasicSettings), basic);
}

TEST(LanguageSwitch, IdsAndFallBacks) {
  EXPECT_EQ(GetDefaultLanguage(), 7);
  EXPECT_EQ(SetLanguage(11), 7);
  EXPECT_EQ(GetCurrentLanguage(), 7);
  EXPECT_EQ(SetLanguage(9), 9);
  EXPECT_EQ(GetCurrentLanguage(), 9);
  EXPECT_EQ(LoadLangString(rsModel), "Model");
  EXPECT_EQ(SetLanguage(0), 7);
  EXPECT_EQ(SetLanguage(-1), 7);
  struct Case {
    int id, checked, index;
    const char* code;
  } cases[] = {{7, 7, 0, "de"},  {9, 9, 1, "en"},  {10, 10, 2, "es"}, {12, 12, 3, "fr"},
               {16, 16, 4, "it"}, {99, 7, 0, "de"}, {11, 7, 0, "de"},  {0, 7, 0, "de"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CheckLanguage(c.id), c.checked) << c.id;
    EXPECT_EQ(GetLanguageIndex(c.id), c.index) << c.id;
    EXPECT_EQ(GetLanguageCode(c.id), c.code) << c.id;
  }
}

TEST(LanguageSwitch, SameRowInAllFiveLanguages) {
  struct Case {
    TLangString rec;
    std::string_view texts[5];
  } cases[] = {
      {rsDeviceConfiguration,
       {"Ger\xC3\xA4tekonfiguration", "Device configuration", "Configuraci\xC3\xB3n del dispositivo",
        "Configuration de l\xE2\x80\x99" "appareil", "Configurazione del dispositivo"}},
      {rsRecordingConfiguration,
       {"Aufzeichnungskonfiguration", "Recording configuration", "Configuraci\xC3\xB3n del registro",
        "Configuration de l\xE2\x80\x99" "enregistrement", "Configurazione della registrazione"}},
      {rsPortAdded,
       {"Anschluss hinzugef\xC3\xBCgt: %s", "Port added: %s", "Puerto a\xC3\xB1" "adido: %s",
        "Port ajout\xC3\xA9 : %s", "Porta aggiunta: %s"}},
      {rsBasicSettings,
       {"Grundeinstellungen", "Basic settings", "Configuraci\xC3\xB3n b\xC3\xA1sica", "Param\xC3\xA8tres de base",
        "Impostazioni di base"}},
      {rsModel, {"Modell", "Model", "Modelo", "Mod\xC3\xA8le", "Modello"}},
  };
  for (std::size_t l = 0; l < 5; ++l) {
    ASSERT_EQ(SetLanguage(kLanguageIds[l]), kLanguageIds[l]);
    for (const auto& c : cases) {
      EXPECT_EQ(LoadLangString(c.rec), c.texts[l]) << LangStringKey(c.rec) << " " << kLanguageNames[l];
      EXPECT_TRUE(IsLangStringText(c.rec, c.texts[l]));
    }
  }
  EXPECT_FALSE(IsLangStringText(rsDeviceConfiguration, "Device configuration "));
  EXPECT_FALSE(IsLangStringText(rsDeviceConfiguration, "device configuration"));
}

TEST(LanguageFormat, ChecksConversionsAndArguments) {
  // A translation whose conversions differ in number, order or form is
  // replaced by the English text.
  struct Case {
    std::string_view translated, english, chosen;
  } cases[] = {
      {"Anschluss %s", "Port %s", "Anschluss %s"},
      {"Anschluss %d", "Port %s", "Port %s"},
      {"Anschluss", "Port %s", "Port %s"},
      {"%s %s", "Port %s", "Port %s"},
      {"am %s um %s", "on %s at %s", "am %s um %s"},
      {"v%d.%d.%d", "v%d.%.2d.%.2d", "v%d.%.2d.%.2d"},
      {"100 % fertig", "100%% done", "100%% done"},
      {"100 %% fertig", "100%% done", "100 %% fertig"},
      {"%n", "%d", "%d"},
  };
  for (const auto& c : cases) EXPECT_EQ(SelectFormatText(c.translated, c.english), c.chosen) << c.translated;

  SetLanguage(LANG_ENGLISH);
  EXPECT_EQ(FormatLangString(rsVersion, 1, 2, 3), "Version 1.02.03");
  EXPECT_EQ(FormatLangString(rsUnknownDataLogger, 610, 3, 12345), "Unknown data logger: ID 610, v3, SN12345");
  EXPECT_EQ(FormatLangString(rsPortAdded, std::string("/dev/ttyUSB0")), "Port added: /dev/ttyUSB0");
  // Arguments that do not fit: the text as it stands, never a crash.
  EXPECT_EQ(FormatLangString(rsPortAdded), "Port added: %s");
  EXPECT_EQ(FormatLangString(rsPortAdded, "a", "b"), "Port added: %s");
  EXPECT_EQ(FormatLangString(rsVersion, "x", 2, 3), "Version %d.%.2d.%.2d");
  for (const int id : kLanguageIds) {
    SetLanguage(id);
    EXPECT_NE(FormatLangString(rsPortAdded, "COM3").find("COM3"), std::string::npos) << id;
  }
}
