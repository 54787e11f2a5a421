// The ZUV6x0WxD report: which channels, tasks and settings each table
// lists by the logger's capabilities, and the texts of its fields.
#include <gtest/gtest.h>

#include "core/ucLanguage.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/zuv6x0wxd/uSetupReportBuilderZUV6x0WxD.h"
#include "tests/reports/report_support.h"

namespace zuv::test {
namespace {

using V = std::vector<std::string>;

// Firmware words that switch the capabilities on.
constexpr std::uint16_t kFirmwareAll = MakeVersion(2, 50);  // limits, record info, Wi-Fi autostart
constexpr std::uint16_t kFirmwareOld = MakeVersion(1, 10);  // no module, no limits, no base station

// Holds a controller and its setup `m`, starting as a BLE logger with firmware 2.50 and one task.
// Tests switch tables on and off through the firmware words, the module type and the option bits,
// then build a new document and compare it. Several tables exist only for one module or from a
// certain firmware on, so a test that finds no table should be checked against these starting
// values first.
class Builder6x0 : public ::testing::Test {
 protected:
  // A rate of 1024 is one second for this family, where the ZUV610c tests use 512.
  void SetUp() override {
    RegisterSetupReportBuilderZUV6x0WxD();
    c = CreateObject<TControllerZUV6x0WxD>(true);
    m = c->ZUVSetup();
    m->ID.VER = kFirmwareAll;
    // This word decides how readings treat disabled and plug-in channels;
    // ReadingsOfHiddenAndPlugInChannels lowers it to 1.16 to get the other form.
    m->ID.VER_PC = MakeVersion(2, 20);
    m->KE_TYPE = 1;  // BLE module
    addTask("Temp", 1, 1024);
  }
  // Makes the setup that of a Wi-Fi logger. The firmware word is copied as it stands now, so set
  // `m->ID.VER` before the call when the model name matters.
  void wlan() {
    m->KE_TYPE = 2;
    c->ZUV()->ID.VER = m->ID.VER;  // the model name follows the current copy
    c->ZUV()->KE_TYPE = 2;
  }
  // ChSpec::task refers to the position at which a task was added here, not to its `id`.
  TMTaskZUV6x0WxD& addTask(const std::string& name, std::uint16_t id, std::uint32_t rate) {
    return AddSerialTask<TMTaskZUV6x0WxD>(*m, name, id, rate);
  }
  // Also appends a limit entry and enters the channel in its task if that index exists. Add the
  // task first, otherwise the channel stays outside the task's own list.
  TChannelZUV6x0WxD& addChannel(const ChSpec& k) { return AddSerialChannel<TChannelZUV6x0WxD>(*m, k); }
  // Returns a new document owned by the caller. Tables and rows found in it become invalid when it
  // is destroyed or replaced.
  std::unique_ptr<TSetupReportDocument> build() { return CreateSetupReportDocument(*c); }
  std::unique_ptr<TControllerZUV6x0WxD> c;
  TZUV6x0WxD* m = nullptr;
};

TEST_F(Builder6x0, FiveSectionsTheDisplayTitledAsTheDevice) {
  const auto d = build();
  EXPECT_EQ(d->TemplateName, "setup-report-zuv6x0wxd.fr3");
  ASSERT_EQ(d->Sections().size(), 5u);
  // Sections 1 and 2 have the same title and differ only in layout. The extra display section
  // moves Recording to index 3, which the threshold look-ups depend on.
  const std::pair<const char*, TSetupReportSectionLayout> want[] = {{"Data logger information", srslReportInfo},
                                                                      {"Device configuration", srslDevice},
                                                                      {"Device configuration", srslDisplay},
                                                                      {"Recording", srslRecord},
                                                                      {"Calibration", srslCalibration}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(d->Sections()[i]->Title, want[i].first);
    EXPECT_EQ(d->Sections()[i]->LayoutKind, want[i].second);
  }

  auto other = CreateObject<TZUV>();
  TSetupReportDocument doc;
  // The type check comes before any section is added, so a refused setup leaves `doc` untouched.
  EXPECT_THROW(CreateSetupReportBuilder(*c)->Build(c.get(), other.get(), &doc), std::bad_cast);
  EXPECT_TRUE(doc.Sections().empty());
}

TEST_F(Builder6x0, InformationAndSectionStatus) {
  m->SN = 4711;
  m->REC_CTRL = 2;
  m->REC_CAP = 37;
  m->VALID_DIFFTIME = true;
  m->DIFFTIME = -5;
  // The device section has the first status row; the other two must keep reading as unchanged.
  m->ConfigSections().Device().isChanged = true;
  auto d = build();
  const auto& info = TableOf(*d, "Device information");
  EXPECT_EQ(Column(info, 1), (V{"ZUV610WD", "2.50", "4711", "Recording", "37%", "-5s", "---"}));
  const auto& status = TableOf(*d, "Configuration section status ");
  EXPECT_EQ(status.Style, srtsCompactGrid);
  EXPECT_EQ(Column(status, 1), (V{"Modified (not yet written to the data logger) ", "Read out (from data logger) ",
                                  "Read out (from data logger) "}));
  EXPECT_EQ(status.Rows()[0]->KindAt(0), srckAccentText);
  // Module type 2 turns the model name from ZUV610WD into ZUV610W2D, which is why the helper also
  // updates the current copy.
  wlan();
  EXPECT_EQ(ValueOf(TableOf(*build(), "Device information"), "Model"), "ZUV610W2D");
}

TEST_F(Builder6x0, NineReadingsFillTwoRowsTheLastPadded) {
  // Values are 0.5 × i, so C6, with i = 5, reads 2.50. Nine readings make a full row of five and a
  // row of four with one padding cell; the disabled channel must not take that free cell.
  for (int i = 0; i < 9; ++i) addChannel({.name = "C" + std::to_string(i + 1), .unit = "V", .value = 0.5f * static_cast<float>(i)});
  addChannel({.name = "off", .enabled = false});
  const auto d = build();
  const auto& t = TableOf(*d, "Current readings");
  EXPECT_FALSE(t.ShowHeader);
  ASSERT_EQ(t.Rows().size(), 2u);
  const auto& last = *t.Rows()[1];
  EXPECT_EQ(last.Values(), (V{"C6\r\n2.50 V", "C7\r\n3.00 V", "C8\r\n3.50 V", "C9\r\n4.00 V", ""}));
  // The padding cell keeps the text kind, so it is not drawn as a reading.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(last.KindAt(i), i < 4 ? srckMetric : srckText) << i;
}

TEST_F(Builder6x0, ReadingsOfHiddenAndPlugInChannels) {
  addChannel({.name = "A"});
  addChannel({.name = "off", .enabled = false});
  auto& plug = addChannel({.name = "Hum 1234", .unit = "%", .vamo = 2});
  plug.VamoChannelSN = 1234;
  // Task 7 does not exist. The reading still appears, with dashes for the task name.
  addChannel({.name = "lost", .task = 7, .vamo = 2});
  // Collects the names alone: each cell is cut at the line break before its value, and the empty
  // padding cells are skipped.
  auto names = [&] {
    V v;
    const auto d = build();
    for (const auto& r : TableOf(*d, "Current readings").Rows())
      for (const auto& cell : r->Values())
        if (!cell.empty()) v.push_back(cell.substr(0, cell.find('\r')));
    return v;
  };
  // With hidden channels only the enabled ones, a plug-in one by its task.
  EXPECT_EQ(names(), (V{"A", "Hum 1234 (Task: Temp)", "lost (Task: ---)"}));
  m->ID.VER_PC = MakeVersion(1, 16);
  // The older form lists disabled channels too and marks plug-in ones by serial number. "Hum 1234"
  // loses its 1234 and gets " X1234" appended, which leaves two blanks; "lost" has no serial
  // number set and gets X0.
  EXPECT_EQ(names(), (V{"A", "off", "Hum  X1234", "lost X0"}));
}

TEST_F(Builder6x0, DaylightSavingScheme) {
  // Only 0 and 1 are known schemes; larger values up to the byte's maximum read as an error, not
  // as one of the two.
  const std::pair<std::uint8_t, const char*> cases[] = {{0, "off"}, {1, "2000/84/EG"}, {2, "Err"}, {5, "Err"}, {255, "Err"}};
  // The angle brackets must reach the document unchanged, not escaped or taken for markup.
  m->ZUVNAME = "Hall <7>";
  for (const auto& [rule, text] : cases) {
    m->RTC_RULE = rule;
    const auto d = build();
    const auto& t = TableOf(*d, "Basic settings");
    EXPECT_EQ(ValueOf(t, "Logger name"), "Hall <7>");
    // The cast makes a failure print the number; a uint8_t would be streamed as a character.
    EXPECT_EQ(ValueOf(t, "Daylight-saving time scheme"), text) << int(rule);
    EXPECT_EQ(t.Rows()[1]->KindAt(1), srckStatusNeutral);
  }
  // Titles and labels are translated too, so the look-ups below need the German words. The
  // language is global and must return to English before the next test.
  SetLanguage(LANG_GERMAN);
  m->RTC_RULE = 0;
  EXPECT_EQ(ValueOf(TableOf(*build(), "Grundeinstellungen"), "Sommerzeitregel"), "aus");
  m->RTC_RULE = 5;
  EXPECT_EQ(ValueOf(TableOf(*build(), "Grundeinstellungen"), "Sommerzeitregel"), "Fehler");
  SetLanguage(LANG_ENGLISH);
}

TEST_F(Builder6x0, ChannelTablesListTheLoggersAndPlugInChannels) {
  addChannel({.name = "plain"});                  // 1
  addChannel({.name = "plugin", .vamo = 2});      // 2
  addChannel({.name = "vamo", .vamo = 1});        // 3
  addChannel({.name = "off", .enabled = false});  // 4
  const auto d = build();
  for (const char* title : {"Measurement channels: Effective quantity settings",
                            "Measurement channels: Custom base quantity settings",
                            "Measurement channels: Custom output quantity settings"})
    EXPECT_EQ(Column(TableOf(*d, title), 0), (V{"1", "2"})) << title;
  // Calibration leaves out the plug-in channel that the three quantity tables keep.
  EXPECT_EQ(Column(TableOf(*d, ""), 1), (V{"plain"}));  // the calibration grid has no title
}

TEST_F(Builder6x0, EffectiveQuantityWithItsOwnFormat) {
  auto& ch = addChannel({.name = "dev", .unit = "mV"});
  // Differs on purpose from DeviceInfo's format 1, which AddSerialChannel sets. The expected "0.0"
  // shows that the value last read is not used.
  ch.Info.nDispFmt = 3;  // as last read from the logger
  auto row = [&] { return TableOf(*build(), "Measurement channels: Effective quantity settings").Rows()[0]->Values(); };
  EXPECT_EQ(row(), (V{"1", "dev", "mV", "0.0", "No"}));
  // The fields are enabled, name, unit, gain, offset and format, then two more. Format 2 gives two
  // decimals, "0.00".
  ch.BaseInfo = {true, "base", "V", 1, 0, 2, 0, 0};
  EXPECT_EQ(row(), (V{"1", "base", "V", "0.00", "No"}));
  // The output quantity the user set is shown with its own decimals.
  ch.DispInfo = {true, "disp", "kV", 1, 0, 4, 0, 0};
  // Format 4 of the output quantity gives four decimals. The ZUV610c report takes Info's format in
  // the same case, so the two builders must not be made alike here.
  EXPECT_EQ(row(), (V{"1", "disp", "kV", "0.0000", "No"}));
  ch.Cal.bEnabled = true;
  EXPECT_EQ(row()[4], "Yes");
  // Takes precedence over the calibration enabled just above, which read "Yes" a moment ago.
  ch.DeviceInfo.nOption = 1;
  const auto d = build();
  const auto& r = *TableOf(*d, "Measurement channels: Effective quantity settings").Rows()[0];
  EXPECT_EQ(r.ValueAt(4), "Not editable");
  EXPECT_EQ(r.KindAt(4), srckStatusWarning);
  // The calibration grid names the channel by its effective quantity, here "disp" in kV, and hides
  // the values that cannot be edited.
  EXPECT_EQ(FindTable(*d, "")->Rows()[0]->Values(), (V{"1", "disp", "kV", "Not editable", "---", "---", "---", "---"}));
}

TEST_F(Builder6x0, SinglesPrintInTheirShortestExactText) {
  auto& ch = addChannel({.name = "T"});
  ch.Cal = {true, 0.1f, 0.2f, 100.0f, -3.3f};
  ch.BaseInfo = {true, "b", "K", 1.1f, -0.05f, 1, 0, 0};
  // A disabled output quantity does not replace the base one, so calibration still shows "b" in K,
  // but its own table prints the stored gain and offset. The float nearest to 123456.7 is
  // 123456.703125; the shortest text that identifies it is expected.
  ch.DispInfo = {false, "", "", 1e-7f, 123456.7f, 0, 0, 0};
  auto d = build();
  EXPECT_EQ(FindTable(*d, "")->Rows()[0]->Values(), (V{"1", "b", "K", "Yes", "0.1", "0.2", "100", "-3.3"}));
  const auto& base = TableOf(*d, "Measurement channels: Custom base quantity settings");
  EXPECT_EQ(base.Rows()[0]->Values(), (V{"1", "Yes", "b", "K", "0.0", "1.1", "-0.05"}));
  EXPECT_EQ(base.Rows()[0]->KindAt(1), srckStatusPositive);
  const auto& out = TableOf(*d, "Measurement channels: Custom output quantity settings");
  EXPECT_EQ(out.Rows()[0]->Values(), (V{"1", "No", "", "", "0", "1e-07", "123456.7"}));
  EXPECT_EQ(out.Rows()[0]->KindAt(1), srckStatusInactive);

  // The separator is global, so it is saved here and put back at the end for the tests that
  // follow.
  const char saved = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = ',';
  // Replacing `d` destroys the document that `base` and `out` refer to; use neither after this
  // line.
  d = build();
  EXPECT_EQ(FindTable(*d, "")->Rows()[0]->ValueAt(4), "0,1");
  FormatSettings.DecimalSeparator = saved;
}

TEST_F(Builder6x0, WifiSettingsOnlyWithTheModuleAndWithoutTheKey) {
  m->WLAN_CFG_SSID = "Lab";
  m->WLAN_CFG_HOST = "10.0.0.2";
  m->WLAN_CFG_POR = "v1.2";
  m->WLAN_CFG_MAC = "00:11:22:33:44:55";
  // Set only so that the scan at the end has something to find if the report ever prints it.
  m->WLAN_CFG_PWD = "secret-key-42";
  // The network values are already filled in, so it is the BLE module alone that keeps the table
  // away.
  EXPECT_EQ(FindTable(*build(), "Wi-Fi settings"), nullptr);
  wlan();
  const auto d = build();
  const auto& t = TableOf(*d, "Wi-Fi settings");
  EXPECT_EQ(Column(t, 0), (V{"Network (SSID)", "Server name / IP", "Wi-Fi version", "MAC"}));
  EXPECT_EQ(Column(t, 1), (V{"Lab", "10.0.0.2", "v1.2", "00:11:22:33:44:55"}));
  // Goes through the cells of all tables, not just the Wi-Fi one, because the key must not turn up
  // under another title either. Searching for a part of it also catches a shortened form.
  for (const auto& s : d->Sections())
    for (const auto& b : s->Blocks()) {
      if (b->Kind() != srbkTable) continue;
      for (const auto& r : static_cast<const TSetupReportTableBlock&>(*b).Rows())
        for (const auto& v : r->Values()) EXPECT_EQ(v.find("secret"), std::string::npos) << v;
    }
}

// The display's channel numbers count the channels the device wizard lists
// (enabled, of the logger itself), not the positions in the channel list.
TEST_F(Builder6x0, DisplayLinesAndCurvesNameTheChannelTheWizardChose) {
  // A is disabled and B is a plug-in channel, so the count starts at C: stored 0 means C and 1
  // means D. Taken as list positions, 0 and 1 would wrongly give A and B.
  addChannel({.name = "A", .enabled = false});
  addChannel({.name = "B", .vamo = 2});
  addChannel({.name = "C"});
  addChannel({.name = "D"});
  m->ViewTimeOff = 255;
  m->ViewTimeLogo = 0;
  // Two valid numbers, the first one past the end, and the largest byte; the last two must give
  // dashes instead of reading beyond the list.
  for (const std::uint8_t stored : {0, 1, 2, 255}) {
    m->ViewTableList.Add(std::make_unique<TZuvViewTable>())->channel = stored;
    auto* g = m->ViewGraphicList2.Add(std::make_unique<TZuvViewGraphic>());
    g->channel = stored;
    g->color = 3;
  }
  const auto d = build();
  // The 255 is printed as a plain number.
  EXPECT_EQ(Column(TableOf(*d, "Display basic settings: timeout"), 1), (V{"255", "0"}));
  const auto& lines = TableOf(*d, "Display settings: startup screen");
  EXPECT_EQ(Column(lines, 0), (V{"1", "2", "3", "4"}));
  EXPECT_EQ(Column(lines, 1), (V{"C", "D", "---", "---"}));
  EXPECT_EQ(lines.Rows()[0]->KindAt(1), srckText);
  // A missing channel also changes the cell's kind, so the layout can tell it from a channel that
  // has a name.
  EXPECT_EQ(lines.Rows()[2]->KindAt(1), srckEmpty);
  const auto& curves = TableOf(*d, "Display settings: Graph 2 Curve");
  EXPECT_EQ(Column(curves, 1), (V{"C", "D", "---", "---"}));
  // The colour is stored for all four curves, but one without a channel shows dashes here too.
  EXPECT_EQ(Column(curves, 2), (V{"Light blue", "Light blue", "---", "---"}));
  // A graph without curves keeps its table, with no rows.
  EXPECT_TRUE(TableOf(*d, "Display settings: Graph 1 Curve").Rows().empty());
}

TEST_F(Builder6x0, CurveColours) {
  // Needed because a curve that points to no channel shows dashes instead of its colour.
  addChannel({.name = "C"});
  // Codes beyond 15 fall back to black; 16 is the first of them.
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0, "Black"}, {1, "White"}, {4, "Blue 2"}, {11, "Dark green"}, {15, "Dark red"}, {16, "Black"}, {200, "Black"}};
  for (const auto& [color, _] : cases) {
    auto* g = m->ViewGraphicList1.Add(std::make_unique<TZuvViewGraphic>());
    g->color = color;
  }
  V want;
  for (const auto& k : cases) want.push_back(k.second);
  EXPECT_EQ(Column(TableOf(*build(), "Display settings: Graph 1 Curve"), 2), want);
}

TEST_F(Builder6x0, GraphAxisInTheGraphsNumberFormat) {
  struct Case {
    std::uint8_t yfmt;
    float ymin, ystep;
    V values;  // line width, minimum, maximum, step size, number format
  };
  // The maximum is not stored: it is the minimum plus six steps, for example -10 + 6 × 5 = 20 and
  // -0.25 + 6 × 0.125 = 0.50. Minimum and maximum follow the graph's format, while the step keeps
  // four decimals. Format 3 means four decimals, not three, and the unknown 200 is treated the
  // same way.
  const Case cases[] = {
      {0, -10.0f, 5.0f, {"2", "-10", "20", "5.0000", "0"}},
      {1, 0.1f, 0.5f, {"2", "0.1", "3.1", "0.5000", "0.0"}},
      {2, -0.25f, 0.125f, {"2", "-0.25", "0.50", "0.1250", "0.00"}},
      {3, 1.0f, 0.0625f, {"2", "1.0000", "1.3750", "0.0625", "0.0000"}},
      {200, 0.0f, 0.0f, {"2", "0.0000", "0.0000", "0.0000", "0.0000"}},
  };
  m->ViewGraphicList1.penwidth = 2;
  for (const auto& k : cases) {
    m->ViewGraphicList1.yfmt = k.yfmt;
    m->ViewGraphicList1.ymin = k.ymin;
    m->ViewGraphicList1.ystep = k.ystep;
    const auto d = build();
    const auto& t = TableOf(*d, "Display settings: Graph 1 Miscellaneous");
    EXPECT_EQ(Column(t, 0), (V{"Line width", "Y-axis minimum", "Y-axis maximum", "Y-axis step size", "Y-axis Number format"}));
    EXPECT_EQ(Column(t, 1), k.values) << int(k.yfmt);
    EXPECT_EQ(t.Rows()[1]->KindAt(1), srckMetric);
    // Graph 2 was never set up, yet its table has to be there.
    EXPECT_NE(FindTable(*d, "Display settings: Graph 2 Miscellaneous"), nullptr);
  }
  const char saved = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = ',';
  m->ViewGraphicList1.yfmt = 1;
  m->ViewGraphicList1.ymin = 0.5f;
  EXPECT_EQ(ValueOf(TableOf(*build(), "Display settings: Graph 1 Miscellaneous"), "Y-axis minimum"), "0,5");
  FormatSettings.DecimalSeparator = saved;
}

TEST_F(Builder6x0, StartModesAndTaskRates) {
  struct Case {
    std::uint8_t start, stop;
    V values;
  };
  m->REC_STARTTIME = EncodeDateTime(2026, 12, 24, 18, 30, 59);
  m->REC_STOPTIME = EncodeDateTime(2026, 12, 25, 7, 5);
  // A stop time appears only when start and stop mode are both 2. Modes 1 and 3 with stop mode 2
  // still give a single row, and start mode 2 with stop mode 0 gives the start time alone.
  const Case cases[] = {
      {1, 2, {"immediately"}},
      {3, 2, {"when the blue button on the data logger is pressed"}},
      {4, 0,
       {"when the following voltage is present at the control input and continues as long as this voltage is present:"}},
      {2, 0, {"Start date/time", "24/12/2026 18:30"}},
      {2, 2, {"Start date/time", "24/12/2026 18:30", "25/12/2026 07:05"}},
  };
  for (const auto& k : cases) {
    m->REC_STARTMODE = k.start;
    m->REC_STOPMODE = k.stop;
    EXPECT_EQ(Column(TableOf(*build(), "Recording control"), 1), k.values) << int(k.start) << " " << int(k.stop);
  }

  // Every rate by the family's table, fast ones named by what they are; the
  // log task has no row.
  addChannel({.name = "T"}).RecActive = true;
  // 1024 / 26 is about 39.4, so the rate is named as "~39Hz" rather than as a fraction of a
  // second.
  addTask("Fast", 2, 26);
  addChannel({.name = "F", .task = 1}).RecActive = true;
  // ID 29 marks the log task. Its channel is recorded, so the missing row comes from the ID and
  // not from an idle task.
  addTask("Log", 29, 1024);
  addChannel({.name = "L", .task = 2}).RecActive = true;
  // Has a rate but no recorded channel, and therefore reads "Off".
  addTask("Idle", 4, 1024);
  // 3000 is not in the rate table, so the interval itself is shown: 3000 / 1024 = 2.9296875 s.
  addTask("Odd", 5, 3000);
  addChannel({.name = "O", .task = 4}).RecActive = true;
  const auto d = build();
  const auto& rates = TableOf(*d, "Measurement parameters to be recorded");
  EXPECT_EQ(Column(rates, 0), (V{"Temp", "Fast", "Idle", "Odd"}));
  EXPECT_EQ(Column(rates, 1), (V{"1s", "~39Hz", "Off", "2.9296875s"}));
  EXPECT_EQ(rates.Rows()[1]->KindAt(1), srckMetric);
  EXPECT_EQ(rates.Rows()[2]->KindAt(1), srckStatusInactive);
}

TEST_F(Builder6x0, ThresholdsByCapabilityAndOption) {
  addChannel({.name = "plain"});                  // 1
  addChannel({.name = "plugin", .vamo = 2});      // 2
  addChannel({.name = "off", .enabled = false});  // 3
  addTask("Log", 29, 1024);
  addChannel({.name = "log", .task = 1});         // 4
  addChannel({.name = "lost", .task = 9});        // 5: no task, still listed
  addChannel({.name = "bare"});                   // 6: no limit entry
  // AddSerialChannel has added one limit entry per channel. Refilling with five leaves the sixth
  // channel without one, and the grid must skip it instead of reading past the list.
  m->Limits().Clear();
  for (int i = 0; i < 5; ++i) m->Limits().Add(std::make_unique<TZuvChannelLimit>());
  m->Limits()[0]->limit_L1 = 0.1;
  m->Limits()[0]->limit_L2 = -1e-7;
  m->Limits()[0]->global_trigger_enabled = true;

  // Thresholds off: the row alone, and the alarm output with external control.
  auto d = build();
  EXPECT_EQ(ValueOf(TableOf(*d, "Thresholds"), "Thresholds"), "Off");
  // Searched by style, because the on/off row found above has the same title and would hide a grid
  // that should not be there.
  EXPECT_EQ(FindTableIn(*d, 3, "Thresholds", srtsGrid), nullptr);
  EXPECT_EQ(FindTable(*d, "Alarm output"), nullptr);
  // Bit 0x20 brings the alarm output although thresholds are off.
  m->MODUL_CFG = 0x20;
  m->LIMIT_CFG0 = 0x8000;  // other bits do not open it
  EXPECT_EQ(ValueOf(TableOf(*build(), "Alarm output"), "on alarm"), "closed (0 V)");
  // The lowest bit alone selects the output level: set reads as open, clear as closed.
  m->LIMIT_CFG0 = 0x0001;
  EXPECT_EQ(ValueOf(TableOf(*build(), "Alarm output"), "on alarm"), "open (3 V)");

  m->REC_OPT = 0x04;
  d = build();
  EXPECT_EQ(ValueOf(TableOf(*d, "Thresholds"), "Thresholds"), "On");
  const auto* grid = FindTableIn(*d, 3, "Thresholds", srtsGrid);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->ColumnCount(), 9);  // with the BLE condition
  // Channel 2 is a plug-in, 3 is disabled, 4 belongs to the log task and 6 has no limit entry.
  // Channel 5 stays although its task 9 does not exist. The ZUV610c grid differs: it lists plug-in
  // channels.
  EXPECT_EQ(Column(*grid, 0), (V{"1", "5"}));
  EXPECT_EQ(grid->Rows()[0]->ValueAt(4), "0.1");
  EXPECT_EQ(grid->Rows()[0]->ValueAt(5), "-1e-07");
  // Column 7 is the global trigger, enabled for the first channel only.
  EXPECT_EQ(grid->Rows()[0]->KindAt(7), srckStatusPositive);
  EXPECT_EQ(grid->Rows()[1]->KindAt(7), srckStatusInactive);
  EXPECT_EQ(grid->Rows()[0]->KindAt(8), srckStatusNeutral);

  // Set directly, without wlan(), because the model name plays no part here.
  m->KE_TYPE = 2;  // a Wi-Fi logger has no BLE condition
  d = build();
  // The former grid went away with its document, so it has to be looked up again after each build.
  grid = FindTableIn(*d, 3, "Thresholds", srtsGrid);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->ColumnCount(), 8);

  // The threshold option and bit 0x20 are still set, so it is the firmware word that removes both
  // tables.
  m->ID.VER = MakeVersion(2, 23);  // before limits: none of it
  d = build();
  EXPECT_EQ(FindTable(*d, "Thresholds"), nullptr);
  EXPECT_EQ(FindTable(*d, "Alarm output"), nullptr);
}

TEST_F(Builder6x0, WifiTransfer) {
  struct Case {
    std::uint16_t cfg, days, from, to, from2, to2;
    V labels, values;
  };
  const std::string on = "\u2611", off = "\u2610";
  // The rows of a schedule with one window; `sched2` has the same rows with the second window
  // added.
  const V sched = {"Automatic Wi-Fi connection ", "Days", "Time window 1", "Power-saving mode",
                   "Automatically switch on Wi-Fi after a power-on reset"};
  const V sched2 = {"Automatic Wi-Fi connection ", "Days", "Time window 1", "Time window 2", "Power-saving mode",
                    "Automatically switch on Wi-Fi after a power-on reset"};
  // The low four bits of the configuration choose the mode: 0 off, 1 page full, 4 schedule, 6
  // hourly. 0x10 is power saving and 0x20 the power-on switch; both get rows only in schedule
  // mode, so 0x31 gives one row. Days count from bit 0 for Sunday, so 0x3E is Monday to Friday and
  // 0x41 Sunday and Saturday; the high byte 0xFF is ignored. Times hold the hour in the high byte:
  // 0x0D1E is 13:30.
  const Case cases[] = {
      {0x00, 0, 0, 0, 0, 0, {"Automatic Wi-Fi connection "}, {"Off"}},
      {0x31, 0x3E, 0, 0, 0, 0, {"Automatic Wi-Fi connection "}, {"When a memory page is full "}},
      {0x36, 0x3E, 0, 0, 0, 0, {"Automatic Wi-Fi connection "}, {"Every full hour for up to 5 min "}},
      // Mon-Fri 08:00-17:00, the second window a copy of the first.
      {0x14, 0xFF3E, 0x0800, 0x1100, 0x0800, 0x1100, sched,
       {"According to the schedule on the right ", "Monday, Tuesday, Wednesday, Thursday, Friday",
        "from: 8:00 to: 17:00", on, off}},
      // Two windows; an hour byte 26 and a minute byte 60 read 23:59.
      {0x24, 0x41, 0x0705, 0x0C00, 0x0D1E, 0x1A3C, sched2,
       {"According to the schedule on the right ", "Sunday, Saturday", "from: 7:05 to: 12:00",
        "from: 13:30 to: 23:59", off, on}},
      // A second window that does not follow the first is not shown.
      {0x04, 0x00, 0x0800, 0x1100, 0x1100, 0x1200, sched,
       {"According to the schedule on the right ", "---", "from: 8:00 to: 17:00", off, off}},
  };
  // The fixture starts with a BLE module, so the table must be missing until wlan() is called.
  EXPECT_EQ(FindTable(*build(), "Wi-Fi data transfer"), nullptr);
  wlan();
  for (const auto& k : cases) {
    m->WLAN_CFG = k.cfg;
    m->WLAN_TIME_CFG = k.days;
    m->WLAN_TIME_FROM = k.from;
    m->WLAN_TIME_TO = k.to;
    m->WLAN_TIME_FROM2 = k.from2;
    // The second window counts only if it starts after the first has ended. 13:30 after 12:00 is
    // shown, but 17:00 after 17:00 is not.
    m->WLAN_TIME_TO2 = k.to2;
    const auto d = build();
    const auto& t = TableOf(*d, "Wi-Fi data transfer");
    EXPECT_EQ(Column(t, 0), k.labels) << k.cfg;
    EXPECT_EQ(Column(t, 1), k.values) << k.cfg;
  }
  // Before firmware 2.43 the power-on row is not there.
  m->ID.VER = MakeVersion(2, 42);
  // Schedule mode is needed here, since the other modes end after their first row and would hide
  // the difference.
  m->WLAN_CFG = 0x04;
  EXPECT_EQ(Column(TableOf(*build(), "Wi-Fi data transfer"), 0).back(), "Power-saving mode");
}

TEST_F(Builder6x0, BleConnectionAndPassword) {
  struct Case {
    std::uint16_t cfg, time;
    std::string pin;
    V labels, values;
  };
  const V offRows = {"Automatic connect", "Password protection "};
  // Day bits 0x80 with configuration 0x04 mean the hourly connection, weekday bits a time frame,
  // and no bits off. In 0x22, bit 1 is Monday and bit 5 Friday. An empty PIN and "0000" both count
  // as no protection, while the short "12" counts as protection.
  const Case cases[] = {
      {0x00, 0x80, "", offRows, {"off", "Off"}},
      {0x04, 0x80, "0000", {"Automatic connect", "Password protection "}, {"Once every full hour for 5 min", "Off"}},
      {0x04, 0x22, "1234",
       {"Automatic connect", "Days", "Time frame", "Password protection "},
       {"Time frame", "Monday, Friday", "from 6:30 to 23:59", "On"}},
      {0x04, 0x00, "12", offRows, {"off", "On"}},
  };
  // Hour in the high byte, minute in the low one: 0x061E is 6:30, and the out-of-range 0x1A3C,
  // 26:60, reads 23:59.
  m->BLE_TIME_FROM = 0x061E;
  m->BLE_TIME_TO = 0x1A3C;
  m->BLE_VER = 0x0103;
  for (const auto& k : cases) {
    m->BLE_CFG = k.cfg;
    m->BLE_TIME_CFG = k.time;
    m->BLE_PWD = k.pin;
    const auto d = build();
    EXPECT_EQ(ValueOf(TableOf(*d, "BLE info"), "BLE version"), "1.03");
    const auto& t = TableOf(*d, "BLE connection info");
    EXPECT_EQ(Column(t, 0), k.labels) << k.cfg << " " << k.time;
    EXPECT_EQ(Column(t, 1), k.values) << k.cfg << " " << k.time;
    // Protection is the last row in both forms, so back() finds it whether or not the day and time
    // rows are there.
    EXPECT_EQ(t.Rows().back()->KindAt(1), k.values.back() == "On" ? srckStatusPositive : srckStatusInactive);
  }
  // Bits 0x01 and 0x10 tick the first two of the four rows.
  m->BLE_CFG = 0x11;
  const auto d = build();
  const auto& base = TableOf(*d, "Data transfer to the ZUV base station");
  EXPECT_EQ(Column(base, 1), (V{"\u2611", "\u2611", "\u2610", "\u2610"}));
  EXPECT_EQ(base.Rows()[0]->ValueAt(0), "Send full memory pages when a connection exists");

  // Without a module and with the old firmware the connection table stays, while the base station
  // table goes.
  m->ID.VER = kFirmwareOld;
  m->KE_TYPE = 0;
  const auto old = build();
  EXPECT_NE(FindTable(*old, "BLE connection info"), nullptr);
  EXPECT_EQ(FindTable(*old, "Data transfer to the ZUV base station"), nullptr);
  wlan();
  // Restores the new firmware, so that the missing BLE table is due to the Wi-Fi module and not to
  // the version.
  m->ID.VER = kFirmwareAll;
  EXPECT_EQ(FindTable(*build(), "BLE info"), nullptr);
}

// A text that does not wrap must still stay inside its box: a full report
// in every language, in both forms, measured as the layout measured it.
TEST_F(Builder6x0, EveryLineOfTheLaidOutReportStaysInsideItsBox) {
  wlan();
  m->REC_OPT = 0x04;
  // Mode 4 has the longest start text of the modes tested above, which makes it the hardest to
  // fit.
  m->REC_STARTMODE = 4;
  m->WLAN_CFG = 0x34;
  // All seven days, for the longest list of day names.
  m->WLAN_TIME_CFG = 0x7F;
  m->WLAN_TIME_TO = 0x0100;
  // 2:00 lies after the first window's end at 1:00, so the second window gets its row too.
  m->WLAN_TIME_FROM2 = 0x0200;
  m->WLAN_TIME_TO2 = 0x0300;
  m->MODUL_CFG = 0x20;
  auto& ch = addChannel({.name = "Temperature of the inner climate chamber", .unit = "°C"});
  ch.Cal = {true, -40.125f, -39.875f, 150.5f, 149.75f};
  addChannel({.name = "Relative humidity", .unit = "%rH"});
  // Channel 0 is the first one added above, so this line shows its long name and not dashes.
  m->ViewTableList.Add(std::make_unique<TZuvViewTable>())->channel = 0;
  m->ViewGraphicList1.Add(std::make_unique<TZuvViewGraphic>())->color = 12;
  // The lambda is called again for each language, so texts are built in the language being
  // measured. More than 80 lines per form are required, so a report that lost its tables cannot
  // pass.
  ExpectEveryLineInsideItsBox([&] { return build(); }, 80);
}

}  // namespace
}  // namespace zuv::test
