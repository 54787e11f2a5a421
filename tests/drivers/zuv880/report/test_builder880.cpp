// The ZUV880 report: which sections a settings version gives, the texts of
// the information table, the current readings, and which period each port
// and sensor rule shows.
#include <gtest/gtest.h>

#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "drivers/zuv880/report/uSetupReportBuilderZUV880.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "reports/ucSetupReportExportService.h"
#include "reports/ucSetupReportTemplate.h"
#include "tests/reports/report_lookup.h"

namespace zuv::test {
namespace {

// Sets fields of a ZUV880 model by hand, builds the setup report from its controller and compares
// sections, table texts and cell kinds. The fixture keeps the controller in c and a plain pointer
// to its setup model in m. Tests change m, call build() and look up a table by its title, and they
// build again after a further change. Settings version 1 is set beforehand because the other
// versions tested turn the device and recording sections into placeholders.
class Builder880 : public ::testing::Test {
 protected:
  void SetUp() override {
    // CreateSetupReportDocument is given nothing but the controller, so the builder for this
    // device has to be registered before build() is called.
    RegisterSetupReportBuilderZUV880();
    c = CreateObject<TControllerZUV880>(true);
    m = c->ZUVSetup();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a null m.
    ASSERT_NE(m, nullptr);
    m->FSettingsVersion = 1;
    m->SN = 880123;
  }
  std::unique_ptr<TSetupReportDocument> build() { return CreateSetupReportDocument(*c); }
  // The result is null when no row has the label. It points into the table, so the document has to
  // stay alive while the row is in use.
  static const TSetupReportTableRow* rowOf(const TSetupReportTableBlock& t, const std::string& label) {
    for (const auto& r : t.Rows())
      if (r->ValueAt(0) == label) return r.get();
    return nullptr;
  }
  // A vamoSN of 0 makes an internal channel, any other value a Vamo channel. Without a measurement
  // the time is 0, and the report then shows "---" although fValue is still set.
  TChannelZUV880& addChannel(const std::string& name, std::uint32_t vamoSN, bool enabled, bool measured,
                             float value = 21.5f) {
    auto ch = CreateObject<TChannelZUV880>();
    ch->sName = name;
    ch->sUnit = "°C";
    ch->Enabled = enabled;
    ch->VamoChannelSN = vamoSN;
    ch->fValue = value;
    ch->MeasureTimeUTC = measured ? 1000 : 0;
    // The reference is taken before the move, because ch is empty once Add has taken the channel
    // over.
    auto& ref = *ch;
    m->Channels().Add(std::move(ch));
    return ref;
  }
  std::unique_ptr<TControllerZUV880> c;
  TZUV880* m = nullptr;
};

TEST_F(Builder880, VersionOneHasThreeSectionsAndAnyOtherTwoPlaceholdersWithTheNotice) {
  auto d = build();
  EXPECT_EQ(d->TemplateName, "setup-report-zuv880.fr3");
  EXPECT_EQ(d->DeviceDisplayName, "ZUV880");
  ASSERT_EQ(d->Sections().size(), 3u);
  // Both parts of the test compare with this list: an unsupported version changes neither the
  // titles nor the layout kinds, only the state and the content.
  const std::pair<const char*, TSetupReportSectionLayout> want[] = {
      {"Data logger information", srslReportInfo}, {"Device configuration", srslDevice}, {"Recording", srslRecord}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d->Sections()[i]->Title, want[i].first);
    EXPECT_EQ(d->Sections()[i]->LayoutKind, want[i].second);
    EXPECT_EQ(d->Sections()[i]->State, srssNormal);
  }
  // The recording follows the device name on the same page.
  EXPECT_TRUE(d->Sections()[1]->StartsOnNewPage);
  EXPECT_FALSE(d->Sections()[2]->StartsOnNewPage);

  // Version 0 is a logger whose settings were never read.
  for (std::uint32_t version : {3u, 0u}) {
    m->FSettingsVersion = version;
    m->FSettingsDeviceName = "Hall";
    d = build();
    ASSERT_EQ(d->Sections().size(), 3u);
    EXPECT_NE(FindTable(*d, "Device information"), nullptr);
    const std::string notice = "This data logger uses settings version " + std::to_string(version) +
                               ". Dovrane can only edit settings version 1, so the configuration wizards are disabled.";
    // The loop starts at 1 because the first section keeps its information table in every version
    // tested; only the two after it become placeholders.
    for (std::size_t i = 1; i < 3; ++i) {
      const TSetupReportSection& s = *d->Sections()[i];
      SCOPED_TRACE(s.Title);
      EXPECT_EQ(s.Title, want[i].first);
      EXPECT_EQ(s.LayoutKind, want[i].second);
      EXPECT_EQ(s.State, srssPlaceholder);
      EXPECT_EQ(s.PlaceholderText, notice);
      EXPECT_TRUE(s.Blocks().empty());
      EXPECT_TRUE(s.ExportVisible);
      EXPECT_TRUE(s.PreviewVisible);
      EXPECT_EQ(s.StartsOnNewPage, i == 1);
    }
  }
}

TEST_F(Builder880, InformationTable) {
  struct Case {
    std::string firmware;
    std::uint64_t storage;
    bool rec, armed;
    bool validDiff;
    std::int32_t diff;
    TDateTime config;
    const char *wantFirmware, *memory, *status, *clock, *change;
    TSetupReportCellKind statusKind;
  };
  const TDateTime config = EncodeDateTime(2026, 3, 4, 5, 6, 7);
  // The firmware text ends before the first dash, so "1.4.2-12-gabc" shows as 1.4.2. Memory is
  // divided by 1048576 and shown with at most one decimal: 1572864 gives 1.5 MB, and 1000000 gives
  // 0.95, shown as 1 MB. A clock difference of -3600 seconds reads -01:00:00, but an invalid one
  // gives "?" even though the field holds 5. A configuration time of 0 counts as not available.
  const Case cases[] = {
      {"1.4.2-12-gabc", 8388608, false, false, true, 5, config, "1.4.2", "8 MB", "Inactive ", "5s",
       "04/03/2026 05:06:07", srckStatusInactive},
      {"", 1000000, true, false, false, 5, 0, "", "1 MB", "Recording", "?", "Not available in this version",
       srckStatusPositive},
      {"2.0", 1572864, false, true, true, -3600, 0, "2.0", "1.5 MB", "Armed ", "-01:00:00",
       "Not available in this version", srckStatusNeutral},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.status);
    m->FFirmwareVersion = k.firmware;
    m->FStorageSize = k.storage;
    m->FRecState = k.rec;
    m->FRecArmed = k.armed;
    m->FRecStartTime = EncodeDateTime(2026, 5, 6, 7, 8, 9);
    m->FValidDiffTime = k.validDiff;
    m->FDiffTime = k.diff;
    m->FConfigTime = k.config;
    m->SetRecordUsage(-1, 0);  // a running recording's page count not known
    const auto d = build();
    const auto& t = TableOf(*d, "Device information");
    EXPECT_EQ(ValueOf(t, "Model"), "ZUV880");
    EXPECT_EQ(ValueOf(t, "Firmware"), k.wantFirmware);
    EXPECT_EQ(ValueOf(t, "Serial number"), "880123");
    EXPECT_EQ(ValueOf(t, "Recording status"), k.status);
    ASSERT_NE(rowOf(t, "Recording status"), nullptr);
    EXPECT_EQ(rowOf(t, "Recording status")->KindAt(1), k.statusKind);
    // Only an armed logger names its start.
    EXPECT_EQ(rowOf(t, "Start") != nullptr, k.armed);
    if (k.armed) {
      // The start time is set to 07:08:09 in all cases; the table drops the seconds.
      EXPECT_EQ(ValueOf(t, "Start"), "06/05/2026 07:08");
    }
    EXPECT_EQ(ValueOf(t, "Total memory"), k.memory);
    // The page count of -1 matters only while recording, where it gives "---". A stopped or armed
    // logger shows its whole memory as free.
    EXPECT_EQ(ValueOf(t, "Free memory"), k.rec ? "---" : "100%");
    EXPECT_EQ(ValueOf(t, "Clock difference to PC"), k.clock);
    EXPECT_EQ(ValueOf(t, "Last configuration change:"), k.change);
  }
  // The program's decimal separator.
  const char saved = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = ',';
  m->FStorageSize = 1572864;
  EXPECT_EQ(ValueOf(TableOf(*build(), "Device information"), "Total memory"), "1,5 MB");
  FormatSettings.DecimalSeparator = saved;
}

TEST_F(Builder880, CurrentReadingsListVamoChannelsFirstFiveToARow) {
  // The expected texts use what getName() returns rather than the literal, so they hold whatever
  // name the channel makes of sName.
  const std::string int1 = addChannel("Int1", 0, true, true, 1.0f).getName();
  addChannel("Off", 7, false, true);  // disabled: not listed
  const std::string v1 = addChannel("V1", 7, true, true, 2.5f).getName();
  const std::string int2 = addChannel("Int2", 0, true, false).getName();
  const std::string v2 = addChannel("V2", 7, true, false).getName();
  const std::string v3 = addChannel("V3", 8, true, true, -3.25f).getName();
  const std::string int3 = addChannel("Int3", 0, true, true, 1234567.0f).getName();
  const std::string v4 = addChannel("V4", 8, true, true, 0.0f).getName();
  const auto d = build();
  const auto& t = TableOf(*d, "Current readings");
  EXPECT_FALSE(t.ShowHeader);
  EXPECT_EQ(t.Style, srtsCompactGrid);
  ASSERT_EQ(t.Rows().size(), 2u);
  // Vamo channels come first in the order they were added, then the internal ones. V1 to V4 and
  // Int1 fill the first row; Int2 and Int3 start the second, which is padded with empty texts to
  // five cells.
  const std::vector<std::string> first = {v1 + "\r\n2.50 °C", v2 + "\r\n---", v3 + "\r\n-3.25 °C",
                                          v4 + "\r\n0.00 °C", int1 + "\r\n1.00 °C"};
  EXPECT_EQ(t.Rows()[0]->Values(), first);
  // The kind follows both origin and measurement: a measured Vamo channel is srckMetric, a
  // measured internal one srckMutedMetric, and a channel of either sort without a measurement
  // srckEmpty.
  const std::vector<TSetupReportCellKind> firstKinds = {srckMetric, srckEmpty, srckMetric, srckMetric, srckMutedMetric};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.Rows()[0]->KindAt(i), firstKinds[static_cast<std::size_t>(i)]) << i;
  // Small values get two decimals, but 1234567 is cut to six significant digits and shown with an
  // exponent.
  const std::vector<std::string> second = {int2 + "\r\n---", int3 + "\r\n1.23457E+06 °C", "", "", ""};
  EXPECT_EQ(t.Rows()[1]->Values(), second);
  EXPECT_EQ(t.Rows()[1]->KindAt(0), srckEmpty);
  EXPECT_EQ(t.Rows()[1]->KindAt(1), srckMutedMetric);
}

TEST_F(Builder880, SectionStatesAndLoggerName) {
  // Only the recording section is marked as changed, so the device row must still show the
  // read-out state.
  m->ConfigSections().RecordSection().isChanged = true;
  auto d = build();
  const auto& states = TableOf(*d, "Configuration section status ");
  ASSERT_EQ(states.Rows().size(), 2u);
  EXPECT_EQ(Column(states, 0), (std::vector<std::string>{"Device configuration ", "Recording "}));
  EXPECT_EQ(Column(states, 1), (std::vector<std::string>{"Read out (from data logger) ",
                                                          "Modified (not yet written to the data logger) "}));
  EXPECT_EQ(states.Rows()[1]->KindAt(1), srckAccentText);

  const auto* name = rowOf(TableOf(*d, "Basic settings"), "Logger name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->ValueAt(1), "---");
  EXPECT_EQ(name->KindAt(1), srckEmpty);
  m->FSettingsDeviceName = "Kühlraum 2";
  // The new document replaces the one that name points into, so the row has to be looked up again
  // before it is read.
  d = build();
  name = rowOf(TableOf(*d, "Basic settings"), "Logger name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->ValueAt(1), "Kühlraum 2");
  EXPECT_EQ(name->KindAt(1), srckMetric);
}

// The third column of the port table for a sensor with serial 42 on port 1,
// by port rule, default period and the settings' sensor rules.
TEST_F(Builder880, PortPeriodFromPortRuleDefaultOrSensorRules) {
  struct Case {
    const char* what;
    const char* portRule;  // nullptr: none
    const char* fallback;
    const char* sensors;   // the settings' vamo_sensor array
    bool pending;          // record changes not yet written
    const char* shown;
    TSetupReportCellKind kind;
  };
  // An active port rule comes first, then an active default period, then the sensor rules; a
  // period of 0 s counts as off. With a default of 5s the serial rule of 30s is therefore not
  // shown, only "Default". Of two rules for the same software number the later one counts, so 1s
  // followed by 0s gives "Off". A single active software rule gives "---", because it is open
  // whether it applies to this sensor.
  const Case cases[] = {
      {"port rule", "1m", "", "[]", false, "1 min", srckMetric},
      {"port rule wins over a sensor rule", "10s", "", R"([{"serial":42,"sample_period":"30s"}])", false, "10 s",
       srckMetric},
      {"serial rule", nullptr, "", R"([{"serial":42,"sample_period":"30s"}])", false, "30 s", srckMetric},
      {"switched-off port rule gives way", "0s", "", R"([{"serial":42,"sample_period":30}])", false, "30 s",
       srckMetric},
      {"software rule may pick the sensor", nullptr, "", R"([{"sw_number":5,"sample_period":"1s"}])", false, "---",
       srckEmpty},
      {"last software rule is off", nullptr, "",
       R"([{"sw_number":5,"sample_period":"1s"},{"sw_number":5,"sample_period":"0s"}])", false, "Off",
       srckStatusInactive},
      {"no rules", nullptr, "", "[]", false, "Off", srckStatusInactive},
      {"inactive serial rule", nullptr, "", R"([{"serial":42,"sample_period":"0s"}])", false, "Off",
       srckStatusInactive},
      {"active default", nullptr, "5s", R"([{"serial":42,"sample_period":"30s"}])", false, "Default",
       srckStatusInactive},
      {"pending record changes drop sensor rules", nullptr, "", R"([{"serial":42,"sample_period":"30s"}])", true,
       "Off", srckStatusInactive},
      {"settings not an object", nullptr, "", "no json", false, "Off", srckStatusInactive},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The cases share one model, so sensors and port rules of the previous case have to go first.
    m->FVamoSensors.Clear();
    // Port 0 in the model is port "1" in the table. The sensor's own period of 30s does not decide
    // the column: the case without rules still shows "Off".
    m->FVamoSensors.Add({42, "h", "Temp", 0, "30s"});
    m->FVamoPortRules.Clear();
    if (k.portRule != nullptr) m->FVamoPortRules.Set(0, k.portRule);
    m->FDefaultVamoSamplePeriod = k.fallback;
    // The text "no json" is a marker: it becomes the whole settings text instead of being placed
    // in the vamo_sensor array.
    m->FSettingsJson = std::string(k.sensors) == "no json" ? "no json"
                                                            : std::string(R"({"vamo_sensor":)") + k.sensors + "}";
    m->ConfigSections().RecordSection().isChanged = k.pending;
    const auto d = build();
    const auto& t = TableOf(*d, "Vamo ports");
    ASSERT_EQ(t.Rows().size(), 8u);
    const auto& row = *t.Rows()[0];
    EXPECT_EQ(row.ValueAt(0), "1");
    EXPECT_EQ(row.ValueAt(1), "Temp (42)");
    EXPECT_EQ(row.ValueAt(2), k.shown);
    EXPECT_EQ(row.KindAt(2), k.kind);
    // A port without a sensor never looks at sensor rules.
    EXPECT_EQ(t.Rows()[7]->ValueAt(1), "---");
    EXPECT_EQ(t.Rows()[7]->KindAt(1), srckEmpty);
    // Port 8 has neither a rule nor a sensor, so only the default period decides its text.
    EXPECT_EQ(t.Rows()[7]->ValueAt(2), *k.fallback != 0 ? "Default" : "Off");
  }
}

TEST_F(Builder880, PortShowsTheLastSensorOnIt) {
  // Old and New share port index 3, the fourth row, and the one added later is shown. Index -1
  // stands for a sensor that is not connected, so Gone appears in no row.
  m->FVamoSensors.Add({1, "", "Old", 3, ""});
  m->FVamoSensors.Add({2, "", "New", 3, ""});
  m->FVamoSensors.Add({3, "", "Gone", -1, ""});
  m->FVamoPortRules.Set(3, "90s");
  const auto d = build();
  EXPECT_EQ(Column(TableOf(*d, "Vamo ports"), 1),
            (std::vector<std::string>{"---", "---", "---", "New (2)", "---", "---", "---", "---"}));
  EXPECT_EQ(Column(TableOf(*d, "Vamo ports"), 2),
            (std::vector<std::string>{"Off", "Off", "Off", "90 s", "Off", "Off", "Off", "Off"}));
}

TEST_F(Builder880, SensorRuleTable) {
  m->FVamoSensors.Add({42, "", "Temp", 2, "30s"});
  m->FVamoSensors.Add({43, "", "", -1, ""});
  // Serial 44 is listed twice, on two ports. Its rule cannot be tied to one of them, so name, port
  // and effective period all show "---".
  m->FVamoSensors.Add({44, "a", "Twin", 0, "1s"});
  m->FVamoSensors.Add({44, "b", "Twin", 1, "1s"});
  // Periods may be texts or plain seconds and are shown in a fitting unit: "0.5m" becomes 30 s and
  // 3600 becomes 1 h. A rule without a period, like the one for serial 99, keeps its row and shows
  // "---" as its rate.
  m->FSettingsJson = R"({"vamo_sensor":[
      {"serial":42,"sample_period":"0.5m"},
      {"serial":43,"sample_period":"0s"},
      {"serial":44,"sample_period":"2s"},
      {"serial":99},
      {"sw_number":7,"sample_period":3600},
      {"sample_period":"1s"},
      {"serial":1e300,"sample_period":"1s"},
      {"serial":"42","sample_period":"1s"},
      5]})";
  const auto d = build();
  const auto& t = TableOf(*d, "Vamo sensors");
  // The effective period is not a copy of the rate: serial 43 has a rate of 0 s and serial 44 one
  // of 2 s, yet both show "---" there.
  struct Row {
    const char *id, *name, *port, *rate, *effective;
  };
  // Elements without a numeric selector (a text, a number past 64 bits) are
  // left out.
  const Row want[] = {
      {"Serial number: 42", "Temp", "3", "30 s", "30 s"},
      {"Serial number: 43", "---", "known, not connected", "0 s", "---"},
      {"Serial number: 44", "---", "---", "2 s", "---"},
      {"Serial number: 99", "---", "---", "---", "---"},
      {"Software number: 7", "---", "---", "1 h", "---"},
  };
  ASSERT_EQ(t.Rows().size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const auto& r = *t.Rows()[i];
    SCOPED_TRACE(want[i].id);
    EXPECT_EQ(r.Values(), (std::vector<std::string>{want[i].id, want[i].name, want[i].port, want[i].rate,
                                                    want[i].effective}));
    EXPECT_EQ(r.KindAt(1), std::string(want[i].name) == "---" ? srckEmpty : srckText);
    EXPECT_EQ(r.KindAt(3), std::string(want[i].rate) == "---" ? srckEmpty : srckMetric);
    EXPECT_EQ(r.KindAt(4), std::string(want[i].effective) == "---" ? srckEmpty : srckText);
  }
  // Pending record changes: the table is left out.
  m->ConfigSections().RecordSection().isChanged = true;
  // The temporary document lives until the end of the statement, which is long enough because the
  // table pointer is only compared with null.
  EXPECT_EQ(FindTable(*build(), "Vamo sensors"), nullptr);
}

TEST_F(Builder880, RecordingOptionsByStoreMode) {
  const std::pair<TRecordStoreModeZUV880, const char*> cases[] = {
      {rsmRing, "\u2611"}, {rsmLinear, "\u2610"}, {rsmLinearOnce, "\u2610"}};
  for (const auto& [mode, box] : cases) {
    // Only ring mode overwrites old data and ticks the box; both linear modes leave it empty.
    m->FRecordStoreMode = mode;
    const auto d = build();
    EXPECT_EQ(ValueOf(TableOf(*d, "Recording options "), "Overwrite old data when memory is full "), box);
  }
  // With an unknown mode neither box state would be true, so the table is missing altogether.
  m->FRecordStoreMode = rsmUnknown;
  EXPECT_EQ(FindTable(*build(), "Recording options "), nullptr);
}

}  // namespace
}  // namespace zuv::test
