/*
 * Checks the rules that carry export settings between the stored registry values, the wizard's
 * choices and the export options. InitialExportChoices turns stored positions into selections, and
 * ApplyExportChoices writes the choices back to both the stored values and the options, so the
 * tests also follow a setting through both. The last tests cover which fields show for a format
 * and the limits that keep start and end apart.
 */
#include <gtest/gtest.h>

#include "datafiles/ubWizardExportConfig.h"

using namespace zuv::datafiles;
using zuv::shell::TRegistryExportOptions;

namespace {

// Fixed system formats, so the expected texts do not depend on the test machine's locale.
TZuvSystemFormats System() {
  TZuvSystemFormats s;
  s.ListSeparator = ';';
  s.Format.DecimalSeparator = ',';
  s.Format.ShortDateFormat = "dd.mm.yyyy";
  s.Format.LongTimeFormat = "hh:nn:ss";
  return s;
}

TEST(ExportWizardRules, StoredPositionsSelectItemsOrTheFirstOne) {
  TRegistryExportOptions stored;
  stored.iListSeparator = 7;  // beyond the list
  stored.iDecimalSeparator = 2;
  stored.iNumberFormat = -1;
  stored.iNanFormat = 2;
  stored.iTimeColumn = 4;
  // For the date pattern and the file extension, -1 means typed text and the stored string counts.
  // For a plain list such as the number format, -1 is just invalid and falls back to item 0.
  stored.iDateFormat = -1;
  stored.sDateFormat = "yyyy-mm-dd";
  stored.iFileExt = -1;
  stored.sFileExt = "dat";
  const auto c = InitialExportChoices(stored, 1.0, 2.0);
  EXPECT_EQ(c.ListSeparator, 0);
  EXPECT_EQ(c.DecimalSeparator, 2);
  EXPECT_EQ(c.NumberFormat, 0);
  EXPECT_EQ(c.NanFormat, 2);
  EXPECT_EQ(c.TimeColumn, 4);
  EXPECT_EQ(c.DateFormat.Position, -1);
  EXPECT_EQ(c.DateFormat.Text, "yyyy-mm-dd");
  EXPECT_EQ(c.TimeFormat.Position, 0);
  EXPECT_EQ(c.FileExt.Position, -1);
  EXPECT_EQ(c.FileExt.Text, "dat");
  stored.iFileExt = 1;
  // With a valid position the list item wins, so the stored "dat" is ignored.
  EXPECT_EQ(InitialExportChoices(stored, 0, 0).FileExt.Text, "txt");
  // The date part is the typed pattern; the time part comes from the system, since no own time
  // format was stored.
  EXPECT_EQ(ExportEditPattern(stored, System()), "yyyy-mm-dd hh:nn:ss");
  EXPECT_EQ(ListSeparatorItems(System()).front(), "System setting (;)");
}

TEST(ExportWizardRules, ChoicesBecomeOptionsAndStoredValues) {
  // The options hold the stored ","; position 0 is the system's separator,
  // whichever the options held before.
  const struct { int list; char sep; int dec; char system; char decimal; } cases[] = {
      {0, ';', 0, '.', '.'}, {0, ';', 0, ',', ','}, {1, ';', 1, ',', '.'}, {2, '\t', 2, '.', ','}, {3, ',', 1, ',', '.'}};
  for (const auto& k : cases) {
    TRegistryExportOptions stored;
    TZuvExportOptions o;
    // Starts as a comma so that the first case can show the difference: position 0 with a system
    // point must give a point, not keep this value.
    o.DecimalSeparator = ',';
    TZuvSystemFormats sys = System();
    sys.Format.DecimalSeparator = k.system;
    TExportWizardChoices c;
    c.ListSeparator = k.list;
    c.DecimalSeparator = k.dec;
    ApplyExportChoices(c, TZuvExportFormat::mefCSV, sys, stored, o);
    EXPECT_EQ(o.CSV.ColumnSeparator, k.sep);
    EXPECT_EQ(o.DecimalSeparator, k.decimal);
    EXPECT_EQ(stored.iListSeparator, k.list);
    EXPECT_EQ(stored.iDecimalSeparator, k.dec);
  }
  // A typed date pattern is kept as typed; the list item again stores the
  // system's short date format.
  TRegistryExportOptions stored;
  TZuvExportOptions o;
  TExportWizardChoices c;
  c.NumberFormat = 2;
  c.NanFormat = 1;
  c.TimeColumn = 3;
  c.DateFormat = {-1, "yyyy-mm-dd"};
  // Position 0 with an empty text takes the system's time format, and that resolved pattern is
  // stored, not the empty text.
  c.TimeFormat = {0, ""};
  c.FileExt = {-1, "dat"};
  ApplyExportChoices(c, TZuvExportFormat::mefCSV, System(), stored, o);
  EXPECT_EQ(stored.iDateFormat, -1);
  EXPECT_EQ(stored.sDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(o.DateFormat, "yyyy-mm-dd");
  EXPECT_EQ(stored.iTimeFormat, 0);
  EXPECT_EQ(stored.sTimeFormat, "hh:nn:ss");
  EXPECT_EQ(o.TimeFormat, "hh:nn:ss");
  EXPECT_EQ(o.NumberFormatIndex, 2);
  EXPECT_EQ(o.NaNFormatIndex, 1);
  EXPECT_EQ(o.TimeColumnIndex, 3);
  EXPECT_EQ(stored.iFileExt, -1);
  EXPECT_EQ(o.CSV.FileExtension, "dat");
  // Reading the stored values back must bring up the typed pattern again, as when the wizard is
  // opened the next time.
  const auto again = InitialExportChoices(stored, 0, 0);
  EXPECT_EQ(again.DateFormat.Text, "yyyy-mm-dd");
  // stored and o still hold the typed pattern from the first call, so this shows that choosing the
  // list item overwrites it.
  c.DateFormat = {0, ""};
  ApplyExportChoices(c, TZuvExportFormat::mefCSV, System(), stored, o);
  EXPECT_EQ(stored.iDateFormat, 0);
  EXPECT_EQ(stored.sDateFormat, "dd.mm.yyyy");
}

TEST(ExportWizardRules, XlsxLeavesSeparatorAndExtensionAlone) {
  TRegistryExportOptions stored;
  stored.iListSeparator = 2;
  stored.iFileExt = 1;
  stored.sFileExt = "txt";
  TZuvExportOptions o = TZuvExportOptions::CreateDefaultXLSX(System());
  TExportWizardChoices c;
  // Both choices differ from the stored values, so a write that should not happen for XLSX would
  // show in the checks.
  c.ListSeparator = 3;
  c.FileExt = {0, "csv"};
  ApplyExportChoices(c, TZuvExportFormat::mefXLSX, System(), stored, o);
  EXPECT_EQ(stored.iListSeparator, 2);
  EXPECT_EQ(stored.iFileExt, 1);
  EXPECT_EQ(stored.sFileExt, "txt");
  const auto v = ExportWizardVisibility(TZuvExportFormat::mefXLSX, false, 0);
  EXPECT_FALSE(v.ListSeparator);
  EXPECT_FALSE(v.FileExt);
  EXPECT_FALSE(v.TimeRange);
  EXPECT_FALSE(v.DateTimeFormats);  // seconds need no patterns
  // The last argument is the time column: 0 means seconds and hides the patterns, while 1 shows
  // them.
  EXPECT_TRUE(ExportWizardVisibility(TZuvExportFormat::mefCSV, true, 1).DateTimeFormats);
}

TEST(ExportWizardRules, EditLimitsKeepOneSecondApart) {
  const double second = 1.0 / 86400.0;
  // Times are in days, so the end may go no lower than one second after the start of 100.0; the
  // old limit of 5.0 is replaced.
  EXPECT_DOUBLE_EQ(EndMinimumFor(100.0, 5.0), 100.0 + second);
  EXPECT_DOUBLE_EQ(EndMinimumFor(0.0, 5.0), 5.0);  // no start: the old limit stays
  EXPECT_DOUBLE_EQ(StartMaximumFor(200.0), 200.0 - second);
}

}  // namespace
