// The ZUV610C report: which channels and tasks each table lists, and the
// texts of its fields.
#include <gtest/gtest.h>

#include "drivers/zuv610c/uControllerZUV610c.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/zuv610c/uSetupReportBuilderZUV610c.h"
#include "tests/reports/report_support.h"

namespace zuv::test {
namespace {

// Fills a ZUV610c setup in memory, turns it into a report document and compares titles, rows, cell
// texts and cell kinds with written-out values, without a device or a PDF. The fixture's
// controller `c` hands out the setup `m`; a test changes fields of `m`, calls build(), and finds
// tables by title, position or style. A document shows the setup as it was when built, so a change
// needs another build(). Language and number formats are process-wide, so a test that changes them
// must put them back.
class Builder610 : public ::testing::Test {
 protected:
  // Task 0 is the visible "Temp" and task 1 is hidden through `task_config` 1. ChSpec defaults to
  // task 0, so a channel belongs to "Temp" unless a test names another index.
  void SetUp() override {
    RegisterSetupReportBuilderZUV610c();
    c = CreateObject<TControllerZUV610c>(true);
    m = c->ZUVSetup();
    AddTask610(*m, "Temp", 1, 512);
    AddTask610(*m, "Hidden", 2, 512, true);
  }
  // The caller owns the document, and the tables found in it live only as long as it does. A
  // nested `TableOf(*build(), ...)` works because the temporary lasts to the end of the full
  // expression.
  std::unique_ptr<TSetupReportDocument> build() { return CreateSetupReportDocument(*c); }
  std::unique_ptr<TControllerZUV610c> c;
  // Borrowed from `c`, so it must not be deleted or used after `c` is gone.
  TZUV610c* m = nullptr;
};

TEST_F(Builder610, SectionsInOrderWithTheirLayouts) {
  const auto d = build();
  // Fatal on a wrong count, because the loop below indexes four sections.
  ASSERT_EQ(d->Sections().size(), 4u);
  const std::pair<const char*, TSetupReportSectionLayout> want[] = {{"Data logger information", srslReportInfo},
                                                                      {"Device configuration", srslDevice},
                                                                      {"Recording", srslRecord},
                                                                      {"Calibration", srslCalibration}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(d->Sections()[i]->Title, want[i].first);
    EXPECT_EQ(d->Sections()[i]->LayoutKind, want[i].second);
    EXPECT_TRUE(d->Sections()[i]->StartsOnNewPage);
  }
  // Tables without a matching channel are still there, empty.
  EXPECT_TRUE(TableOf(*d, "Thresholds").Rows().size() == 1);
  // TableOf fails the test for a missing table, so this proves a table that exists with no rows,
  // not the empty fallback grid.
  EXPECT_TRUE(TableOf(*d, "Measurement channels: Effective quantity settings").Rows().empty());
}

TEST_F(Builder610, InformationTable) {
  struct Case {
    std::uint16_t state;
    std::uint8_t ctrl, cap;
    bool validDiff;
    std::int32_t diff;
    const char *status, *memory, *clock;
  };
  // REC_CTRL 1 reads as armed and 2 or 3 as recording, but STATE 1 makes even 3 inactive. With
  // REC_CTRL 0 the memory reads 100% whatever REC_CAP holds, here 37. A clock difference of 100000
  // s is about 27.8 hours, beyond what is printed exactly, so it becomes ">27h" or "<-27h"; an
  // invalid one becomes "?".
  const Case cases[] = {
      {0, 0, 37, true, 5, "Inactive ", "100%", "5s"},
      {0, 2, 37, true, -100000, "Recording", "37%", "<-27h"},
      {1, 3, 10, false, 7, "Inactive ", "10%", "?"},
      {0, 3, 0, true, 3600, "Recording", "0%", "01:00:00"},
      {0, 1, 50, true, 100000, "Armed ", "50%", ">27h"},
  };
  m->SN = 12345;
  // The high byte is the major version and the low byte the minor one, padded to two digits:
  // 0x0602 gives "6.02".
  m->ID.VER = 0x0602;
  for (const auto& k : cases) {
    m->STATE = k.state;
    m->REC_CTRL = k.ctrl;
    m->REC_CAP = k.cap;
    m->VALID_DIFFTIME = k.validDiff;
    m->DIFFTIME = k.diff;
    const auto d = build();
    const auto& t = TableOf(*d, "Device information");
    EXPECT_EQ(ValueOf(t, "Model"), "ZUV610");
    EXPECT_EQ(ValueOf(t, "Firmware"), "6.02");
    EXPECT_EQ(ValueOf(t, "Serial number"), "12345");
    EXPECT_EQ(ValueOf(t, "Recording status"), k.status);
    EXPECT_EQ(ValueOf(t, "Free memory"), k.memory);
    EXPECT_EQ(ValueOf(t, "Clock difference to PC"), k.clock);
    EXPECT_EQ(ValueOf(t, "Last configuration change:"), "---");  // never set
  }
  // Set only after the loop, whose cases rely on the time still being unset. The expected text
  // puts the day before the month.
  m->CFG_TIME = EncodeDateTime(2026, 3, 4, 5, 6, 7);
  EXPECT_EQ(ValueOf(TableOf(*build(), "Device information"), "Last configuration change:"), "04/03/2026 05:06:07");
}

TEST_F(Builder610, ElevenReadingsFillThreeRowsOfFive) {
  // Eleven readings at five to a row make 5 + 5 + 1. C2 holds 2 × 1.005 = 2.01 and C10 holds
  // 10.05; the disabled channel added next would show up as a second reading in the last row.
  for (int i = 0; i < 11; ++i) AddChannel610(*m, {.name = "C" + std::to_string(i), .unit = "V", .value = 1.005f * i});
  AddChannel610(*m, {.name = "off", .enabled = false});
  const auto d = build();
  const auto& t = TableOf(*d, "Current readings");
  EXPECT_EQ(t.Style, srtsCompactGrid);
  EXPECT_FALSE(t.ShowHeader);
  ASSERT_EQ(t.Rows().size(), 3u);
  EXPECT_EQ(t.Rows()[0]->ValueAt(2), "C2\r\n2.01 V");
  const auto& last = *t.Rows()[2];
  ASSERT_EQ(last.ColumnCount(), 5);
  EXPECT_EQ(last.ValueAt(0), "C10\r\n10.05 V");
  EXPECT_EQ(last.KindAt(0), srckMetric);
  // The last row is filled up to five cells. The padding has the plain text kind, so it is not
  // styled as a reading.
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(last.ValueAt(i), "");
    EXPECT_EQ(last.KindAt(i), srckText);
  }
}

// Five channels differ in one property each, so every expected list shows which property shuts a
// channel out. Numbers are positions in the channel list counted from 1, not positions in the
// table.
TEST_F(Builder610, WhichChannelsEachTableLists) {
  m->REC_OPT2 = 0x04;  // thresholds on
  AddChannel610(*m, {.name = "plain"});                 // 1
  AddChannel610(*m, {.name = "plugin", .vamo = 2});     // 2
  AddChannel610(*m, {.name = "vamo", .vamo = 1});       // 3
  AddChannel610(*m, {.name = "off", .enabled = false}); // 4
  AddChannel610(*m, {.name = "hidden", .task = 1});     // 5
  const auto d = build();
  auto names = [&](const std::string& title, int col) { return Column(TableOf(*d, title), col); };
  using V = std::vector<std::string>;
  // The quantity tables leave out `vamo` 1, disabled channels and those of a hidden task, but keep
  // `vamo` 2.
  EXPECT_EQ(names("Measurement channels: Effective quantity settings", 0), (V{"1", "2"}));
  EXPECT_EQ(names("Measurement channels: Custom base quantity settings", 0), (V{"1", "2"}));
  EXPECT_EQ(names("Measurement channels: Custom output quantity settings", 0), (V{"1", "2"}));
  // Calibration is stricter than the quantity tables: `vamo` 2 is missing here as well.
  EXPECT_EQ(names("", 1), (V{"plain"}));  // the calibration grid has no title
  // Section 2 has two tables titled "Thresholds", the on/off row and this grid. A search by title
  // alone returns the first one, so the style has to tell them apart.
  const auto* grid = FindTableIn(*d, 2, "Thresholds", srtsGrid);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(Column(*grid, 1), (V{"plain", "plugin", "vamo"}));
  ASSERT_EQ(TableOf(*d, "Current readings").Rows().size(), 1u);
  // Readings also include the channel of the hidden task. It is the fourth enabled channel, hence
  // cell 3; the cut to six characters drops the line break and the value.
  EXPECT_EQ(TableOf(*d, "Current readings").Rows()[0]->ValueAt(3).substr(0, 6), "hidden");
}

TEST_F(Builder610, NumbersPrintAsStored) {
  m->REC_OPT2 = 0x04;
  auto& ch = AddChannel610(*m, {.name = "T"});
  ch.Cal.bEnabled = true;
  // A float 0.1 widened to double would print as 0.100000001. The report has to give the short
  // text that reads back as the same float.
  ch.Cal.P1S = 0.1f;
  ch.Cal.P1I = 0.2f;
  ch.Cal.P2S = 100.0f;
  ch.Cal.P2I = -3.3f;
  ch.BaseInfo.dGain = 1.1f;
  ch.BaseInfo.dOfs = -0.05f;
  (*m).Limits()[0]->limit_L1 = 0.1;
  (*m).Limits()[0]->limit_L2 = 1e-7;
  auto d = build();
  const auto* cal = FindTable(*d, "");
  ASSERT_NE(cal, nullptr);
  ASSERT_EQ(cal->Rows().size(), 1u);
  EXPECT_EQ(cal->Rows()[0]->Values(), (std::vector<std::string>{"1", "T", "°C", "Yes", "0.1", "0.2", "100", "-3.3"}));
  EXPECT_EQ(cal->Rows()[0]->KindAt(3), srckStatusPositive);
  const auto& base = TableOf(*d, "Measurement channels: Custom base quantity settings");
  EXPECT_EQ(base.Rows()[0]->ValueAt(5), "1.1");
  EXPECT_EQ(base.Rows()[0]->ValueAt(6), "-0.05");
  // Taken by position because the on/off row has the same title. The cast relies on the grid being
  // the last block of the Recording section.
  const auto* lim = static_cast<const TSetupReportTableBlock*>(d->Sections()[2]->Blocks().back().get());
  EXPECT_EQ(lim->Rows()[0]->ValueAt(4), "0.1");
  EXPECT_EQ(lim->Rows()[0]->ValueAt(5), "1e-07");

  // The separator is global and would leak into later tests. EXPECT does not leave the function,
  // so the restoring line is still reached after a mismatch.
  const char saved = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = ',';
  // Assigning `d` frees the former document, so `cal`, `base` and `lim` must not be used from here
  // on; `ch` stays valid because it belongs to the setup.
  d = build();
  EXPECT_EQ(FindTable(*d, "")->Rows()[0]->ValueAt(4), "0,1");
  FormatSettings.DecimalSeparator = saved;

  // This option outweighs the enabled calibration: the status changes and the four stored values
  // give way to dashes.
  ch.DeviceInfo.nOption = 1;
  d = build();
  EXPECT_EQ(FindTable(*d, "")->Rows()[0]->Values(),
            (std::vector<std::string>{"1", "T", "°C", "Not editable", "---", "---", "---", "---"}));
  EXPECT_EQ(TableOf(*d, "Measurement channels: Effective quantity settings").Rows()[0]->ValueAt(4), "Not editable");
}

// The output quantity wins over the base quantity, which wins over the device's own.
TEST_F(Builder610, QuantityPrecedence) {
  auto& ch = AddChannel610(*m, {.name = "dev", .unit = "mV"});
  ch.Info.nDispFmt = 3;
  ch.BaseInfo = {true, "base", "V", 1, 0, 2, 0, 0};
  // The lambda returns its vector by value, so the cells outlive the temporary document.
  auto row = [&] { return TableOf(*build(), "Measurement channels: Effective quantity settings").Rows()[0]->Values(); };
  EXPECT_EQ(row(), (std::vector<std::string>{"1", "base", "V", "0.00", "No"}));
  ch.DispInfo = {true, "disp", "kV", 1, 0, 4, 0, 0};
  // Name and unit come from DispInfo, but the three decimals come from Info.nDispFmt = 3 and not
  // from the 4 in DispInfo.
  EXPECT_EQ(row(), (std::vector<std::string>{"1", "disp", "kV", "0.000", "No"}));  // format as last read
}

TEST_F(Builder610, RecordingTables) {
  m->REC_STARTMODE = 1;
  // Stop mode 2 adds no row while the start mode is 1; with start mode 2 below, the same value
  // brings the stop time.
  m->REC_STOPMODE = 2;
  auto d = build();
  const auto& ctrl = TableOf(*d, "Recording control");
  ASSERT_EQ(ctrl.Rows().size(), 1u);
  EXPECT_EQ(ValueOf(ctrl, "Start mode"), "immediately");

  m->REC_STARTMODE = 2;
  // The 59 seconds are cut off, not rounded: the row reads 18:30.
  m->REC_STARTTIME = EncodeDateTime(2026, 12, 24, 18, 30, 59);
  m->REC_STOPTIME = EncodeDateTime(2026, 12, 25, 7, 5);
  d = build();
  EXPECT_EQ(Column(TableOf(*d, "Recording control"), 1),
            (std::vector<std::string>{"Start date/time", "24/12/2026 18:30", "25/12/2026 07:05"}));

  // Rates through the 1/512 s table: 512 is one second, 30720 a minute.
  AddChannel610(*m, {.name = "T"});
  // A task shows its rate only when one of its channels is recorded. "Slow" has a rate but no
  // channel, so it reads "Off"; the hidden task has no row at all.
  m->Channels()[0]->RecActive = true;
  AddTask610(*m, "Slow", 3, 30720);
  d = build();
  const auto& rates = TableOf(*d, "Measurement parameters to be recorded");
  EXPECT_EQ(Column(rates, 0), (std::vector<std::string>{"Temp", "Slow"}));
  EXPECT_EQ(ValueOf(rates, "Temp"), "1s");
  EXPECT_EQ(rates.Rows()[0]->KindAt(1), srckMetric);
  EXPECT_EQ(ValueOf(rates, "Slow"), "Off");
  EXPECT_EQ(rates.Rows()[1]->KindAt(1), srckStatusInactive);
  // A rate the logger's list lacks reads as its interval, not as "?".
  m->Task(0)->MeasRate = 3000;
  // 3000 / 512 = 5.859375 s.
  EXPECT_EQ(ValueOf(TableOf(*build(), "Measurement parameters to be recorded"), "Temp"), "5.859375s");

  const auto& opts = TableOf(*d, "Recording options ");
  ASSERT_EQ(opts.Rows().size(), 3u);
  EXPECT_EQ(ValueOf(opts, "Overwrite old data when memory is full "), "\u2611");
  EXPECT_EQ(ValueOf(opts, "Blue LED flashes during recording "), "\u2610");
  EXPECT_EQ(ValueOf(TableOf(*d, "Thresholds"), "Thresholds"), "Off");
  EXPECT_EQ(FindTable(*d, "Alarm output"), nullptr);

  AddTask610(*m, "Marker", 36, 0);
  // Bit 0x04 stays clear, so thresholds are still off, yet the alarm output appears once external
  // control is included below. The options table also grows from three rows to four with this
  // setup.
  m->REC_OPT2 = 0x40 | 0x01 | 0x10;
  m->ID.VER = 0x0600;
  m->INT_CFG.include(cINT_CFG_EXT_CTRL);
  d = build();
  EXPECT_EQ(Column(TableOf(*d, "Recording options "), 1), (std::vector<std::string>{"\u2611", "\u2610", "\u2611", "\u2610"}));
  EXPECT_EQ(ValueOf(TableOf(*d, "Alarm output"), "on alarm"), "closed (0 V)");
}

TEST_F(Builder610, SectionStatusAndAnotherModel) {
  // Only the recording section is marked, so only the second of the three status rows may change.
  m->ConfigSections().RecordSection().isChanged = true;
  const auto d = build();
  const auto& t = TableOf(*d, "Configuration section status ");
  EXPECT_EQ(Column(t, 1), (std::vector<std::string>{"Read out (from data logger) ",
                                                      "Modified (not yet written to the data logger) ",
                                                      "Read out (from data logger) "}));
  EXPECT_EQ(t.Rows()[0]->KindAt(0), srckAccentText);

  auto other = CreateObject<TZUV>();
  TSetupReportDocument doc;
  auto b = CreateSetupReportBuilder(*c);
  // A setup of another type is refused before the first section is added, so the caller's document
  // stays empty.
  EXPECT_THROW(b->Build(c.get(), other.get(), &doc), std::bad_cast);
  EXPECT_TRUE(doc.Sections().empty());
}

// A text that does not wrap must still stay inside its box: the report of a
// setup with long names and calibration values, in every language, in both
// forms, measured as the layout measured it.
TEST_F(Builder610, EveryLineOfTheLaidOutReportStaysInsideItsBox) {
  m->REC_OPT2 = 0x04;
  auto& ch = AddChannel610(*m, {.name = "Temperature of the inner climate chamber", .unit = "°C"});
  ch.Cal.bEnabled = true;
  ch.Cal.P1S = -40.125f;
  ch.Cal.P1I = -39.875f;
  ch.Cal.P2S = 150.5f;
  ch.Cal.P2I = 149.75f;
  AddChannel610(*m, {.name = "Relative humidity", .unit = "%rH"});
  // The callback runs once per language, after the switch, so it must build anew each time. The
  // minimum of 50 lines keeps a nearly empty layout from passing.
  ExpectEveryLineInsideItsBox([&] { return build(); }, 50);
}

}  // namespace
}  // namespace zuv::test
