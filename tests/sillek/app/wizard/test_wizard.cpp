/*
 * Checks the wizard's logic without opening a window: page changes, titles, the time window, the
 * recording tree, proposed file names, input filters, language choice and settings. Most tests
 * feed small tables or hand-built records to free functions and compare the returned values. The
 * language and settings tests also touch shared state, namely environment variables, the global
 * format settings and files under the temporary folder. Their steps therefore depend on order,
 * since later checks read what earlier calls left behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/ubConvert.h"
#include "platform/Registry.h"
#include "sillek/app/uLanguage.h"
#include "sillek/app/wizard/uFormats.h"
#include "sillek/app/wizard/uSettings.h"
#include "sillek/app/wizard/uWizard.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uExtCard.h"
#include "sillek/card/uRecInfo.h"

using namespace sillek;
namespace fs = std::filesystem;
using E = TWizardEvent;

TEST(WizardFlow, TransitionTable) {
  // The initialisers are positional, so the order of the members in TWizardState matters. shock
  // and kestrom differ only in the second flag, which sends ShockNext to the options page instead
  // of the channels. none spells out three false values and is refused Next on the channel page,
  // whereas plain with its defaults is let through.
  const TWizardState plain{}, shock{true, false, true}, kestrom{true, true, true}, none{false, false, false};
  struct Row {
    TWizardPage from;
    E ev;
    TWizardState st;
    int to;  // -1: the page stays
  };
  const Row rows[] = {
      {wpStart, E::Start, plain, wpProgress},       {wpStart, E::Report, plain, wpReport},
      {wpStart, E::Next, plain, -1},                {wpReport, E::ReportOK, plain, wpStart},
      {wpProgress, E::ScanDone, plain, wpInfo},     {wpProgress, E::DecodeDone, plain, wpChannels},
      {wpProgress, E::DecodeDone, shock, wpShock},  {wpProgress, E::WorkerFailed, plain, wpStart},
      {wpProgress, E::Next, plain, -1},             {wpInfo, E::InfoNext, plain, wpProgress},
      {wpInfo, E::ReadNewly, plain, wpStart},       {wpShock, E::ShockNext, kestrom, wpOptions},
      {wpShock, E::ShockNext, shock, wpChannels},   {wpShock, E::Directory, shock, wpInfo},
      {wpChannels, E::Next, plain, wpTime},         {wpChannels, E::Next, none, -1},
      {wpChannels, E::Directory, plain, wpInfo},    {wpChannels, E::Back, plain, -1},
      {wpChannels, E::Back, shock, wpShock},        {wpTime, E::Next, plain, wpSave},
      {wpTime, E::Back, plain, wpChannels},         {wpOptions, E::Next, kestrom, wpSave},
      {wpOptions, E::Back, kestrom, wpShock},       {wpSave, E::SaveDone, plain, wpFinish},
      {wpSave, E::WorkerFailed, plain, wpStart},    {wpSave, E::Back, plain, -1},
      {wpFinish, E::Repeat, plain, wpChannels},     {wpFinish, E::Repeat, shock, wpShock},
      {wpFinish, E::Directory, plain, wpInfo},      {wpFinish, E::WorkerFailed, plain, -1},
  };
  for (const Row& r : rows) {
    // NextPage only computes a page from its three arguments, so the rows are independent and can
    // stand in any order. An empty result means that the event has no effect on that page.
    const auto got = NextPage(r.from, r.ev, r.st);
    SCOPED_TRACE(testing::Message() << "page " << r.from << " event " << static_cast<int>(r.ev));
    if (r.to < 0)
      EXPECT_FALSE(got.has_value());
    else
      EXPECT_EQ(got.value_or(wpStart), r.to);
  }
}

// Both conditions must hold: 0x6606 with the flag is a shock recording, 0x6606 without it is not,
// and 0x6601 is not even with the flag.
TEST(WizardFlow, OnlyTheShockFamiliesTakeTheShockPath) {
  struct Row {
    std::uint16_t cls;
    bool flag, shock;
  };
  // The ZUV610C and the channel-list families set the same page bit for an
  // extended header; they have no shock data.
  const Row rows[] = {{0x6606, true, true},   {0x6607, true, true},   {0x6628, true, true},
                      {0x6606, false, false}, {0x6601, true, false},  {0x6615, true, false},
                      {0x6617, true, false},  {0x661D, true, false},  {0x6626, true, false}};
  for (const Row& r : rows) EXPECT_EQ(IsShockRecording(r.cls, r.flag), r.shock) << std::hex << r.cls << " " << r.flag;
}

TEST(WizardTitles, CaptionAndProgressTitle) {
  const std::string t = ProgramTitle("ZUV", "r2.03.01");
  EXPECT_EQ(t, "ZUV Sillek r2.03.01");
  EXPECT_EQ(CaptionText(t, true, ""), "ZUV Sillek r2.03.01 [64]  ");
  // The blanks are part of the expected text: two follow "[64]" in either case, and a false second
  // argument adds " *" after them. A name given as third argument follows in brackets.
  EXPECT_EQ(CaptionText(t, false, ""), "ZUV Sillek r2.03.01 [64]   *");
  EXPECT_EQ(CaptionText(t, false, "dbm_dir"), "ZUV Sillek r2.03.01 [64]   * [dbm_dir]");
  EXPECT_EQ(ProgressTitle(0), "0 %");
  EXPECT_EQ(ProgressTitle(100), "100 %");
  // Only 0 to 100 gives a title; outside that range the result is empty instead of being clamped.
  EXPECT_EQ(ProgressTitle(-1), std::nullopt);
  EXPECT_EQ(ProgressTitle(101), std::nullopt);
}

TEST(WizardFlow, TimeWindowClamps) {
  // Limits are in ticks, while the rows give seconds counted from first. Here first is second 1000
  // and last is second 1100, so the recording is 100 seconds long.
  const std::int64_t first = 1000 * kTicksPerSecond, last = first + 100 * kTicksPerSecond;
  struct Row {
    double b, e;
    bool on;
    std::int64_t start, end;
  };
  // A window that covers the whole recording is switched off and its limits are 0: -5 to 100 still
  // covers everything. Otherwise both ends are kept inside the recording and the end never lies
  // before the start: 30 to 20 becomes 30 to 30, and 200 to 300 collapses to last.
  const Row rows[] = {
      {0, 100.001, false, 0, 0},
      {0, 500, false, 0, 0},
      {-5, 100, false, 0, 0},
      {10, 20, true, first + 10 * kTicksPerSecond, first + 20 * kTicksPerSecond},
      {30, 20, true, first + 30 * kTicksPerSecond, first + 30 * kTicksPerSecond},
      {0, 50, true, first, first + 50 * kTicksPerSecond},
      {200, 300, true, last, last},
  };
  for (const Row& r : rows) {
    const TTimeWindow w = ClampTimeWindow(r.b, r.e, first, last);
    SCOPED_TRACE(testing::Message() << r.b << " .. " << r.e);
    EXPECT_EQ(w.on, r.on);
    EXPECT_EQ(w.start, r.start);
    EXPECT_EQ(w.end, r.end);
  }
  // The proposed end is one millisecond past the 100 second span. Fed back unchanged it is the
  // first row of the table, so a window nobody edited stays off.
  EXPECT_NEAR(InitialEndSeconds(first, last), 100.001, 1e-9);
}

namespace {
// Builds a record of ten pages, 10 to 19 with both ends included. Start and end time are the same
// t, because these tests need only the order and the identity of the records.
std::unique_ptr<TCardRecord> Rec(std::uint32_t sn, std::uint16_t cls, std::int64_t t) {
  auto r = std::make_unique<TCardRecord>();
  r->SN_CARD = sn;
  r->Info.ZUV_CLASS = cls;
  r->SetInfo(10, 19, 10, t, t, false);
  r->FirstPos = {0, 10};
  r->LastPos = {0, 19};
  // Counted from 0; the tree shows it counted from 1, hence the "5" expected below.
  r->Pos = 4;
  return r;
}
}  // namespace

TEST(WizardRecordTree, RowsPerLoggerAllSerialNumbersAndUndecodable) {
  TRecInfoList list;
  list.Add(Rec(0xFFFFFFFFu, 0x6601, 0));
  list.Add(Rec(0xFFFFFFFFu, 0x6601, kTicksPerDay));
  list.Add(Rec(7, 0x6603, kTicksPerDay));
  list.Add(Rec(7, 0x6601, 2 * kTicksPerDay));
  // The cast is valid because this list was filled only by Rec, which makes TCardRecord objects.
  // The list owns the record, so the pointer must not be used after the list is gone.
  auto* wrapped = static_cast<TCardRecord*>(list.GetItem(3));
  // A recording that wraps round has a second page range. Pages 0 to 4 add five to the ten of the
  // first range, which gives the 15 expected in row 7.
  wrapped->bMemoryCirculation = true;
  wrapped->FirstPos2 = {0, 0};
  wrapped->LastPos2 = {0, 4};
  TExtCard card;
  const auto rows = BuildRecordTreeRows(list, card, "Select all", "(?)");
  // Two loggers with two recordings each: logger row, select-all row and two recordings make four
  // rows per logger. Rows 0 to 3 belong to the first serial number and rows 4 to 7 to serial
  // number 7.
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].kind, TTreeRow::Logger);
  // The largest 32-bit serial number has to print unsigned; a signed conversion would give -1.
  EXPECT_EQ(rows[0].Caption, "ZUV4294967295");
  EXPECT_EQ(rows[1].kind, TTreeRow::SelectAll);
  EXPECT_EQ(rows[2].Caption, "1");
  EXPECT_EQ(rows[3].Caption, "2");
  EXPECT_EQ(rows[3].parent, 1);
  EXPECT_EQ(rows[2].pages, "10");
  EXPECT_EQ(rows[2].pos, "5");
  EXPECT_EQ(rows[4].Caption, "ZUV7");
  // Row 6 is the record of class 0x6603. It stays in the tree with the mark after its number, so
  // that the numbering of the other recordings has no gap.
  EXPECT_FALSE(rows[6].decodable);
  EXPECT_EQ(rows[6].Caption, "3 (?)");
  EXPECT_EQ(rows[7].pages, "15");  // both parts of a recording that wraps round

  // Only recordings give a line, so eight rows become four lines. The unreadable one is listed as
  // well: lines[2] is row 6, the first recording of ZUV7.
  const auto lines = DirectoryListLines(rows);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2].substr(0, 5), "ZUV7;");

  // Only the checked, readable records of the chosen logger are selected.
  std::vector<bool> checked(rows.size(), true);
  // The third argument is the row index of the logger, not its position among the loggers, so the
  // second one is 4. The checked vector runs parallel to rows.
  EXPECT_TRUE(SelectRecords(list, rows, 0, checked));
  EXPECT_TRUE(list.GetItem(0)->Selected && list.GetItem(1)->Selected);
  EXPECT_FALSE(list.GetItem(2)->Selected);
  EXPECT_TRUE(SelectRecords(list, rows, 4, checked));
  // Each call replaces the earlier selection: the first logger's records are dropped, and record 2
  // stays out although its row is checked, because it cannot be decoded.
  EXPECT_FALSE(list.GetItem(0)->Selected || list.GetItem(2)->Selected);
  EXPECT_TRUE(list.GetItem(3)->Selected);
  checked[7] = false;
  EXPECT_FALSE(SelectRecords(list, rows, 4, checked));  // only the unreadable one is checked
  // A row index of -1 means that no logger is chosen. The call fails, and no earlier selection is
  // left standing.
  EXPECT_FALSE(SelectRecords(list, rows, -1, checked));
  EXPECT_FALSE(list.GetItem(0)->Selected);
}

TEST(WizardOutput, ProposalIsUniqueAndCreatesNothing) {
  // The process number keeps parallel test runs out of each other's folder. It is removed first
  // because the test has to begin with a folder that does not exist.
  const fs::path dir = fs::temp_directory_path() / ("sillek-propose-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  TRecInfoList list;
  list.Add(Rec(1, 0x6601, kTicksPerDay));
  // Without a selected record there is nothing to name a file after, so no proposal is made.
  EXPECT_FALSE(ProposeOutputFile(cftZuvRec, 0, list, 42, false, dir.string(), "ZUV").has_value());
  list.GetItem(0)->Selected = true;
  auto p = ProposeOutputFile(cftZuvRec, 0, list, 42, false, dir.string(), "ZUV");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ext, ".zuvrec");
  EXPECT_EQ(p->path, dir.string() + "/");
  EXPECT_NE(p->name.find("42"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir));  // neither folder nor file
  fs::create_directories(dir);
  // Takes the proposed name on disk. Only now does the second proposal have to give way, with "_1"
  // added to the name and the extension left alone.
  std::ofstream(FileNameExToText(*p)).put('x');
  auto q = ProposeOutputFile(cftZuvRec, 0, list, 42, false, dir.string(), "ZUV");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->name, p->name + "_1");
  auto x = ProposeOutputFile(cftZuvShock, 0, list, 42, true, dir.string(), "ZUV");
  EXPECT_EQ(x->ext, ".zuvshock");
  EXPECT_NE(x->name, p->name);
  fs::remove_all(dir);
  for (int t = 0; t <= 6; ++t) EXPECT_FALSE(OutputExtension(t).empty());
  EXPECT_EQ(OutputExtension(4), ".bin2");
}

// The values of the rows are added up and the limit itself is still allowed: 5,000,000 + 5,000,000
// gives no hint, one value more does.
TEST(WizardChannels, BigDataHintAboveTenMillion) {
  std::vector<TChannelRow> rows(2);
  rows[0].values = 5'000'000;
  rows[1].values = 5'000'000;
  EXPECT_FALSE(ShowBigDataHint(rows));
  rows[1].values = 5'000'001;
  EXPECT_TRUE(ShowBigDataHint(rows));
}

TEST(ValidateEdit, KeyFilterAndValidity) {
  // Either decimal key is turned into the separator in force, so a numeric keypad works in both
  // settings. An empty result means that the key is swallowed.
  EXPECT_EQ(FilterKey(TValidateMode::vmFloat, '.', ','), ',');
  EXPECT_EQ(FilterKey(TValidateMode::vmFloat, ',', '.'), '.');
  EXPECT_FALSE(FilterKey(TValidateMode::vmFloat, 'x', '.'));
  EXPECT_EQ(FilterKey(TValidateMode::vmFloat, 'E', '.'), 'E');
  EXPECT_FALSE(FilterKey(TValidateMode::vmFloat, 13, '.'));
  EXPECT_FALSE(FilterKey(TValidateMode::vmSigned, 'e', '.'));
  EXPECT_EQ(FilterKey(TValidateMode::vmSigned, '-', '.'), '-');
  EXPECT_FALSE(FilterKey(TValidateMode::vmUnsigned, '-', '.'));
  EXPECT_EQ(FilterKey(TValidateMode::vmString, 13, '.'), 13);

  EXPECT_TRUE(IsValidText(TValidateMode::vmFloat, "1e3", '.'));
  EXPECT_TRUE(IsValidText(TValidateMode::vmFloat, "12,5", ','));
  // Unlike FilterKey, the check of a whole text converts nothing: with a comma as separator, a
  // point makes the number invalid.
  EXPECT_FALSE(IsValidText(TValidateMode::vmFloat, "12.5", ','));
  EXPECT_FALSE(IsValidText(TValidateMode::vmFloat, "abc", '.'));
  EXPECT_FALSE(IsValidText(TValidateMode::vmFloat, "1e999", '.'));  // not finite
  EXPECT_FALSE(IsValidText(TValidateMode::vmFloat, "", '.'));
  EXPECT_TRUE(IsValidText(TValidateMode::vmSigned, "-3", '.'));
  EXPECT_FALSE(IsValidText(TValidateMode::vmUnsigned, "-3", '.'));
  EXPECT_TRUE(IsValidText(TValidateMode::vmString, "", '.'));
  EXPECT_EQ(FloatToText(12.5, ','), "12,5");
  EXPECT_EQ(FloatToText(12.5, '.'), "12.5");
  EXPECT_EQ(TextToFloat("abc", '.').value_or(0), 0);
}

TEST(DateTimeDialog, SplitAndJoin) {
  const double start = zuv::EncodeDateTime(2020, 5, 1, 10, 0, 0, 0);
  // 90.25 seconds after 10:00:00 is 10:01:30.250. JoinDialogTime must undo the split exactly, to
  // the millisecond.
  const TDateTimeParts p = SplitDialogTime(start, 90.25);
  EXPECT_EQ(p.hour, 10);
  EXPECT_EQ(p.minute, 1);
  EXPECT_EQ(p.second, 30);
  EXPECT_EQ(p.msec, 250);
  EXPECT_DOUBLE_EQ(JoinDialogTime(start, p).value(), 90.25);
  TDateTimeParts before = p;
  // 30 April is one day before the start, so the offset is 90.25 - 86400 = -86309.75 seconds. A
  // valid date too early is thus returned as a negative number, while month 13 gives no value at
  // all.
  before.day = 30;
  before.month = 4;
  EXPECT_LT(JoinDialogTime(start, before).value(), 0);
  TDateTimeParts bad = p;
  bad.month = 13;
  EXPECT_FALSE(JoinDialogTime(start, bad));
}

TEST(Languages, FromSettingAndFromLocale) {
  const char* old = std::getenv("LANG");
  // Copied at once, because the pointer from getenv may not outlive the setenv calls below. LC_ALL
  // and LC_MESSAGES are removed since both take precedence over LANG and would hide the rows'
  // values.
  const std::string keep = old ? old : "";
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  struct Row {
    int setting;
    const char* lang;
    int want;
  };
  // 0 to 2 are taken as they stand, whatever the locale. -1 asks the locale, and so does the
  // out-of-range 7. There "de" gives 0, "fr" gives 2, and other or empty names give 1.
  const Row rows[] = {{0, "fr_FR.UTF-8", 0}, {1, "de_DE", 1}, {2, "C", 2},         {-1, "de_DE.UTF-8", 0},
                      {-1, "fr_CA", 2},      {-1, "ja_JP", 1}, {-1, "", 1}, {7, "fr_FR", 2}};
  for (const Row& r : rows) {
    ::setenv("LANG", r.lang, 1);
    EXPECT_EQ(ResolveLanguage(r.setting), r.want) << r.setting << " " << r.lang;
  }
  EXPECT_EQ(SelectLanguage(2, 0, true, 0, 0), kLangEnglish);
  EXPECT_EQ(SelectLanguage(2, 0, false, 0, 1), kLangFrench);
  // LoadLangString takes no language, so it reads the one left by the last SelectLanguage call.
  // Moving these checks past the next call would change their result.
  EXPECT_EQ(LoadLangString(rsDirectory), "R\xC3\xA9pertoire");
  EXPECT_EQ(zuv::FormatSettings.DecimalSeparator, ',');
  EXPECT_EQ(SelectLanguage(0, 2, false, 0, 0), kLangEnglish);
  EXPECT_EQ(LoadLangString(rsDirectory), "Directory");
  // Day and month differ on purpose: 4 March shows whether a format puts the month or the day
  // first.
  const double d = zuv::EncodeDateTime(2021, 3, 4);
  ApplyFormatSettings(9, 0);
  EXPECT_EQ(zuv::FormatDateTime(zuv::FormatSettings.ShortDateFormat, d), "2021-03-04");
  ApplyFormatSettings(3, 0);
  EXPECT_EQ(zuv::FormatDateTime(zuv::FormatSettings.ShortDateFormat, d), "04.03.2021");
  ApplyFormatSettings(2, 0);
  EXPECT_EQ(zuv::FormatDateTime(zuv::FormatSettings.ShortDateFormat, d), "03/04/2021");
  ::setenv("LANG", keep.c_str(), 1);
}

// Keeps the settings file and the Documents folder inside a temporary folder of this process, so
// the user's own are not touched. The cfg folder is made but the store file is not, which lets a
// test see whether reading alone creates it.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("sillek-settings-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "cfg");
    ::setenv("XDG_DOCUMENTS_DIR", (home / "docs").c_str(), 1);
    store = (home / "cfg" / "registry.ini").string();
  }
  void TearDown() override { fs::remove_all(home); }
  fs::path home;
  std::string store;
};

TEST_F(SettingsTest, OwnKeyThenDovraneKeyAndTheDataFoldersAreMade) {
  zuv::platform::TRegistry reg(store);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Velmorant\\ZUV\\reader", true));
  reg.WriteBool("Report", true);
  reg.WriteInteger("OutputMode", 3);
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("\\Software\\Velmorant\\ZUV", true));
  // Written to the parent key only, not to "reader". It still has to reach the settings, and false
  // differs from the default, so the check below cannot pass by accident.
  reg.WriteBool("CheckRange", false);
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey(kDovraneKey, true));
  reg.WriteInteger("Language", 12);
  reg.WriteInteger("LocDecimalSeparator", 1);
  reg.WriteString("FileDir", (home / "missing").string());
  reg.CloseKey();

  TSillekSettings s;
  TZUVRegistry zr(reg);
  // The order matters: both calls set FileDir, and the desktop settings have to come second to
  // win.
  LoadSettings(s, zr, "reader");
  LoadDesktopSettings(s, reg);
  EXPECT_TRUE(s.Report);
  EXPECT_EQ(s.OutputMode, 3);
  EXPECT_FALSE(s.CheckRange);
  // The stored 12 is not a language index of this program; it is translated to French, as
  // LanguageFromDesktop does at the end of the next test.
  EXPECT_EQ(s.Language, kLangFrench);
  EXPECT_EQ(s.LocDecimalSeparator, 1);
  // A folder in Dovrane's key that does not exist gives Dovrane's data
  // folder; the own data folder is made on the way.
  EXPECT_EQ(s.FileDir, (home / "docs" / "Dovrane" / "data").string() + "/");
  EXPECT_TRUE(fs::is_directory(home / "docs" / "Dovrane" / "data"));
  EXPECT_TRUE(fs::is_directory(home / "docs" / "ZUV" / "data"));
  // An existing folder there stays, whatever the own folder was.
  ASSERT_TRUE(reg.OpenKey(kDovraneKey, true));
  reg.WriteString("FileDir", (home / "out").string());
  reg.CloseKey();
  fs::create_directories(home / "out");
  LoadSettings(s, zr, "reader");
  // Before the desktop settings are read again, FileDir is the program's own data folder. This
  // shows that the path expected next comes from Dovrane's key and is not left over from the first
  // load.
  EXPECT_EQ(s.FileDir, (home / "docs" / "ZUV" / "data").string() + "/");
  LoadDesktopSettings(s, reg);
  EXPECT_EQ(s.FileDir, (home / "out").string() + "/");

  SaveSettings(s, zr, "reader");
  // A second registry object on the same file shows that the save reached the disk, not only the
  // memory of reg.
  zuv::platform::TRegistry again(store);
  ASSERT_TRUE(again.OpenKeyReadOnly("\\Software\\Velmorant\\ZUV\\reader"));
  // This test never wrote MultipleZUV, so the value comes from SaveSettings, which stores settings
  // that are still at their default.
  EXPECT_FALSE(again.ReadBool("MultipleZUV"));
  again.CloseKey();
  // Dovrane's key is left as it was.
  ASSERT_TRUE(again.OpenKeyReadOnly(kDovraneKey));
  std::vector<std::string> names;
  again.GetValueNames(names);
  // Language, LocDecimalSeparator and FileDir, which was written twice but counts once. A larger
  // number would mean that saving had added values to a key that belongs to the other program.
  EXPECT_EQ(names.size(), 3u);
}

TEST_F(SettingsTest, EmptyStoreGivesDefaultsAndRedirection) {
  zuv::platform::TRegistry reg(store);
  TSillekSettings s;
  TZUVRegistry zr(reg);
  LoadSettings(s, zr, "reader");
  LoadDesktopSettings(s, reg);
  EXPECT_FALSE(s.Report);
  EXPECT_EQ(s.OutputMode, 2);
  EXPECT_TRUE(s.CheckRange);
  EXPECT_EQ(s.Language, -1);  // the locale decides
  // Without Dovrane's key: Dovrane's data folder, made; reading made no
  // settings file.
  EXPECT_EQ(s.FileDir, (home / "docs" / "Dovrane" / "data").string() + "/");
  EXPECT_TRUE(fs::is_directory(s.FileDir));
  EXPECT_FALSE(fs::exists(store));
  // A Documents folder that cannot hold one (a file stands there): empty.
  fs::remove_all(home / "docs");
  std::ofstream(home / "docs") << "x";
  // The same s is loaded again, so the path from the first load has to be cleared, not just left
  // unset.
  LoadSettings(s, zr, "reader");
  LoadDesktopSettings(s, reg);
  EXPECT_EQ(s.FileDir, "");

  // Without zuv_reg.ini in the given folder the normal root applies. If the file is there, its Key
  // under [Settings] names a branch below kPrototypesRoot, and a file without that entry leads to
  // "unknown", not back to the normal root.
  EXPECT_EQ(RedirectSettingsRoot(home.string(), reg), kSettingsRoot);
  std::ofstream(home / "zuv_reg.ini") << "[Settings]\nKey=lab\n";
  EXPECT_EQ(RedirectSettingsRoot(home.string(), reg), std::string(kPrototypesRoot) + "lab");
  std::ofstream(home / "zuv_reg.ini") << "[Other]\n";
  EXPECT_EQ(RedirectSettingsRoot(home.string(), reg), std::string(kPrototypesRoot) + "unknown");
  // 7 gives 0 and 12 gives 2; other values, such as 9 or 0, fall back to 1.
  EXPECT_EQ(LanguageFromDesktop(7), 0);
  EXPECT_EQ(LanguageFromDesktop(12), 2);
  EXPECT_EQ(LanguageFromDesktop(9), 1);
  EXPECT_EQ(LanguageFromDesktop(0), 1);
}
