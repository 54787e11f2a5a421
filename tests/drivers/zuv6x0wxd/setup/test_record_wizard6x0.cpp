// The ZUV6x0WxD record wizard's pages on their own: the family's rate
// lists, rows, options words and capabilities, filled from a model and
// stored into it at a fixed "now".
#include <gtest/gtest.h>

#include <tuple>

#include "drivers/zuv6x0wxd/setup/uRecordWizardZUV6x0WxD.h"
#include "tests/drivers/record_wizard_support.h"

namespace zuv {
namespace {

using test::kNow;
using test::kSecond;

struct TaskSpec {
  std::uint16_t id;
  const char* name;
  std::uint32_t rate, rateMin;
  bool recording;
  std::uint16_t regConfig = 0;
  std::uint32_t options = 0;
};

// Tasks: 0 "Temp" at 10 s with fast peak, 1 the sensor task 11 at 4Hz,
// 2 "Hum" at a rate the list lacks, 3 "Press" not recording, 4 the
// ten-minute task 29. One channel per task; channel 5 a plug-in sensor of
// task 0. A WLAN logger of firmware 2.43 with the control input.
std::unique_ptr<TZUV6x0WxD> Model(std::vector<TaskSpec> tasks = {}) {
  if (tasks.empty())
    tasks = {{1, "Temp", 10240, 32, true, 0x100, 1 | 0x20},
             {11, "Sensor", 256, 26, true},
             {2, "Hum", 3000, 32, true},
             {3, "Press", 10240, 1024, false},
             {29, "Batt", 614400, 32, true}};
  auto m = CreateObject<TZUV6x0WxD>();
  m->ID.VER = MakeVersion(2, 43);
  m->KE_TYPE = 2;
  m->MODUL_CFG = 0x0020;
  m->REC_STARTMODE = 2;
  m->REC_STOPMODE = 2;
  m->REC_STARTTIME = kNow + 0.25;
  m->REC_STOPTIME = kNow + 0.5;
  m->REC_OPT = 0x01 | 0x02 | 0x04 | 0x80;
  m->LIMIT_CFG0 = 0x8001;
  test::AddRecordTasks<TChannelZUV6x0WxD, TMTaskZUV6x0WxD>(*m, tasks, 0.5, [](std::size_t i) { return i % 4; });
  return m;
}

// Every field the wizard reads or writes, to compare bit for bit.
auto Snapshot(const TZUV6x0WxD& m) {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> tasks;
  for (int i = 0; i < m.MTasks().Count(); ++i) tasks.emplace_back(m.Task(i)->MeasRate, m.Task(i)->Options, m.isRecActive(i));
  std::vector<std::tuple<int, int, int, bool, double, double>> limits;
  for (int i = 0; i < m.Limits().Count(); ++i) {
    const TZuvChannelLimit& l = *m.Limits()[i];
    limits.emplace_back(l.rec_condition, l.alarm_condition, l.ble_condition, l.global_trigger_enabled, l.limit_L1,
                        l.limit_L2);
  }
  std::vector<bool> recording;
  for (int i = 0; i < m.Channels().Count(); ++i) recording.push_back(m.Channels()[i]->RecActive);
  return std::tuple(m.REC_STARTMODE, m.REC_STOPMODE, m.REC_STARTTIME, m.REC_STOPTIME, m.REC_OPT, m.LIMIT_CFG0,
                    std::tuple(m.WLAN_CFG, m.WLAN_TIME_CFG, m.WLAN_TIME_FROM, m.WLAN_TIME_TO, m.WLAN_TIME_FROM2,
                               m.WLAN_TIME_TO2),
                    std::tuple(m.BLE_CFG, m.BLE_TIME_CFG, m.BLE_TIME_FROM, m.BLE_TIME_TO, m.BLE_PWD), tasks, limits,
                    recording);
}

class RecordWizard6x0 : public test::RecordWizardTest<TRecordWizardModelZUV6x0WxD, TZUV6x0WxD> {
 protected:
  static std::vector<std::string> Texts(const TRateRowModel& r) {
    std::vector<std::string> t;
    for (const auto& c : r.choices) t.push_back(c.text);
    return t;
  }
};

TEST_F(RecordWizard6x0, FinishWithoutEditsChangesNothing) {
  struct Case {
    std::uint8_t start, stop, opt;
    std::uint16_t limitCfg, keType, modulCfg, version;
    std::uint16_t wlanCfg, wlanTime, bleCfg, bleTime;
  };
  const Case cases[] = {
      // Bit 0 "stop when full" alone: the logger keeps stopping when full.
      {1, 0, 0x01, 0x0000, 2, 0x20, MakeVersion(2, 43), 0x0001, 0x0080, 0, 0},
      {2, 2, 0x07, 0x0001, 2, 0x20, MakeVersion(2, 43), 0x0034, 0x003E, 0, 0},
      {2, 0, 0xFF, 0xFFFF, 2, 0x00, MakeVersion(2, 43), 0xFFC8, 0xFF00, 0, 0},
      {4, 4, 0x03, 0x8000, 1, 0x20, MakeVersion(2, 30), 0, 0, 0x0037, 0x0080},
      {1, 0, 0xF9, 0x0001, 1, 0x00, MakeVersion(2, 30), 0, 0, 0xFFFF, 0x003E},
      // No thresholds on this firmware: bit 2 is not set to begin with.
      {1, 0, 0x03, 0x0001, 1, 0x00, MakeVersion(2, 10), 0, 0, 0x0004, 0x0080},
  };
  for (const Case& c : cases) {
    auto m = Model();
    m->REC_STARTMODE = c.start;
    m->REC_STOPMODE = c.stop;
    m->REC_OPT = c.opt;
    m->LIMIT_CFG0 = c.limitCfg;
    m->KE_TYPE = c.keType;
    m->MODUL_CFG = c.modulCfg;
    m->ID.VER = c.version;
    m->WLAN_CFG = c.wlanCfg;
    m->WLAN_TIME_CFG = c.wlanTime;
    // Windows only count in schedule mode: the other modes write none.
    if ((c.wlanCfg & 0x0007) == 0x0004) {
      m->WLAN_TIME_FROM = m->WLAN_TIME_FROM2 = 0x0800;
      m->WLAN_TIME_TO = m->WLAN_TIME_TO2 = 0x1100;
    }
    m->BLE_CFG = c.bleCfg;
    m->BLE_TIME_CFG = c.bleTime;
    const auto before = Snapshot(*m);
    Round(*m, [](auto&) {});
    EXPECT_EQ(Snapshot(*m), before) << int(c.start) << " opt " << int(c.opt) << " limit " << c.limitCfg;
  }
}

TEST_F(RecordWizard6x0, EachOptionChangesItsOwnBitOnly) {
  struct Case {
    const char* what;
    void (*edit)(TRecordWizardModelZUV6x0WxD&);
    std::uint8_t opt;
    std::uint16_t limitCfg;
  };
  const Case cases[] = {
      {"level", [](auto& w) { w.record.levelClosed = !w.record.levelClosed; }, 0x02, 0},
      {"thresholds", [](auto& w) { w.limits.useLimits = !w.limits.useLimits; }, 0x04, 0},
      {"alarm output", [](auto& w) { w.limits.alarmOutputOpen = !w.limits.alarmOutputOpen; }, 0, 0x0001},
  };
  for (const std::uint8_t opt : {std::uint8_t(0x00), std::uint8_t(0x01), std::uint8_t(0xFF)})
    for (const std::uint16_t limitCfg : {std::uint16_t(0x0000), std::uint16_t(0xFFFF)})
      for (const Case& c : cases) {
        auto m = Model();
        m->REC_OPT = opt;
        m->LIMIT_CFG0 = limitCfg;
        Round(*m, c.edit);
        EXPECT_EQ(m->REC_OPT, opt ^ c.opt) << c.what << " from " << int(opt);
        EXPECT_EQ(m->LIMIT_CFG0, limitCfg ^ c.limitCfg) << c.what << " from " << limitCfg;
      }
  // Without the control input the level on alarm is neither shown nor
  // written.
  auto m = Model();
  m->MODUL_CFG = 0;
  TRecordWizardModelZUV6x0WxD w;
  w.Fill(*m, kNow);
  EXPECT_FALSE(w.limits.alarmOutputShown);
  EXPECT_FALSE(w.record.controlInputShown);
  w.limits.alarmOutputOpen = false;
  w.Store(*m);
  EXPECT_EQ(m->LIMIT_CFG0, 0x8001);
}

TEST_F(RecordWizard6x0, RateListsOfOrdinaryTasksAndOfTheSensorTask) {
  auto m = Model();
  TRecordWizardModelZUV6x0WxD w;
  w.Fill(*m, kNow);
  // Task 29 gets no row.
  ASSERT_EQ(w.rates.rows.size(), 4u);
  const std::vector<std::string> slow = {"1s",   "2s",    "5s",    "10s", "20s", "30s", "1min", "2min", "5min",
                                         "10min", "15min", "30min", "1h", "2h",  "3h",  "4h",   "6h",   "12h"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), slow.begin(), slow.end());
    return head;
  };
  const TRateRowModel& temp = Row(w, 0);
  EXPECT_EQ(Texts(temp), with({"Off", "32Hz", "~20Hz", "16Hz", "~10Hz", "8Hz", "~5Hz", "4Hz", "2Hz"}));
  EXPECT_EQ(temp.choices[static_cast<std::size_t>(temp.selected)].code, 10240u);
  EXPECT_TRUE(temp.fastPeakAvailable && temp.fastPeak);
  const TRateRowModel& sensor = Row(w, 1);
  EXPECT_EQ(Texts(sensor), with({"Off", "8Hz (if available)", "4Hz (if available)", "2Hz (if available)"}));
  EXPECT_EQ(sensor.choices[static_cast<std::size_t>(sensor.selected)].code, 256u);
  // MeasRateMin 1024 offers "Off" and "1s" to "12h"; a task that does not
  // record shows "Off".
  const TRateRowModel& press = Row(w, 3);
  EXPECT_EQ(Texts(press), with({"Off"}));
  EXPECT_EQ(press.selected, 0);
}

TEST_F(RecordWizard6x0, AStoredRateTheListLacksIsAnEntryOfItsOwnAndWrittenBackUnchanged) {
  struct Case {
    std::uint16_t id;
    std::uint32_t rate, rateMin;
    const char* text;
    const char* before;  // the entry in front of it
  };
  const Case cases[] = {
      {2, 3000, 32, "2.9296875s", "2s"},
      {2, 26, 32, "~39Hz", "Off"},     // faster than the task allows
      {2, 20, 26, "0.01953125s", "Off"},
      {11, 64, 26, "16Hz", "Off"},     // a fast rate the sensor task does not offer
      {11, 205, 26, "~5Hz", "8Hz (if available)"},
  };
  for (const Case& c : cases) {
    auto m = Model({{1, "Temp", 10240, 32, true}, {c.id, "Task", c.rate, c.rateMin, true}});
    TRecordWizardModelZUV6x0WxD w;
    w.Fill(*m, kNow);
    const TRateRowModel& r = Row(w, 1);
    ASSERT_GT(r.selected, 0) << c.rate;
    EXPECT_EQ(r.choices[static_cast<std::size_t>(r.selected)].code, c.rate);
    EXPECT_EQ(r.choices[static_cast<std::size_t>(r.selected)].text, c.text);
    EXPECT_EQ(r.choices[static_cast<std::size_t>(r.selected) - 1].text, c.before);
    // The other row edited: this one keeps its rate and its recording.
    w.rates.rows[0].selected = TRateTable::IndexOf(w.rates.rows[0].choices, 1024);
    w.Store(*m);
    EXPECT_EQ(m->Task(1)->MeasRate, c.rate);
    EXPECT_TRUE(m->isRecActive(1));
    EXPECT_EQ(m->Task(0)->MeasRate, 1024u);
  }
}

TEST_F(RecordWizard6x0, TheTenMinuteTaskRecordsAfterEveryFinishAndHasNoRows) {
  for (const auto& [rate, recording] : {std::pair{0u, false}, std::pair{4096u, true}, std::pair{614400u, false}}) {
    auto m = Model({{1, "Temp", 10240, 32, true}, {29, "Batt", rate, 32, recording}});
    TRecordWizardModelZUV6x0WxD w;
    w.Fill(*m, kNow);
    ASSERT_EQ(w.rates.rows.size(), 1u);
    // Channel 1 (task 29) and channel 2 (plug-in sensor): no limit rows.
    ASSERT_EQ(w.limits.rows.size(), 1u);
    EXPECT_EQ(w.limits.rows[0].channel, 0);
    const TZuvChannelLimit fixed = *m->Limits()[1], plugIn = *m->Limits()[2];
    w.limits.ResetToDefault();
    w.Store(*m);
    EXPECT_EQ(m->Task(1)->MeasRate, 614400u);
    EXPECT_TRUE(m->isRecActive(1));
    EXPECT_EQ(m->Limits()[0]->rec_condition, 0);
    for (const auto& [i, l] : {std::pair{1, fixed}, std::pair{2, plugIn}}) {
      EXPECT_EQ(m->Limits()[i]->rec_condition, l.rec_condition) << i;
      EXPECT_EQ(m->Limits()[i]->limit_L2, l.limit_L2) << i;
    }
  }
}

TEST_F(RecordWizard6x0, ThresholdsControlInputAndBleColumnFollowTheFirmware) {
  struct Case {
    std::uint16_t version, keType, modulCfg;
    bool limits, ble, control;
  };
  const Case cases[] = {
      {MakeVersion(2, 43), 2, 0x20, true, false, true},   // WLAN module: no BLE
      {MakeVersion(2, 43), 1, 0x20, true, true, true},
      {MakeVersion(2, 24), 1, 0x00, true, true, false},
      {MakeVersion(2, 23), 1, 0x20, false, false, false},  // before thresholds
      {MakeVersion(1, 20), 0, 0x20, false, false, false},  // no module, BLE on board
  };
  for (const Case& c : cases) {
    auto m = Model();
    m->ID.VER = c.version;
    m->KE_TYPE = c.keType;
    m->MODUL_CFG = c.modulCfg;
    TRecordWizardModelZUV6x0WxD w;
    w.Fill(*m, kNow);
    EXPECT_EQ(w.limits.shown, c.limits) << c.version;
    EXPECT_EQ(w.limits.bleColumn, c.ble) << c.version;
    EXPECT_EQ(w.limits.alarmOutputShown, c.control) << c.version;
    EXPECT_EQ(w.record.controlInputShown, c.control) << c.version;
    EXPECT_FALSE(w.record.buttonShown);
    EXPECT_EQ(w.BleNotes(), m->hasBLE());
    EXPECT_EQ(w.net.wlan.shown, m->hasWLAN());
    EXPECT_EQ(w.net.ble.shown, m->hasBLE());
    // A BLE condition reaches the model only through its column.
    for (auto& r : w.limits.rows) r.ble = 3;
    w.Store(*m);
    EXPECT_EQ(m->Limits()[0]->ble_condition, c.ble ? 3 : 0) << c.version;
    // Without thresholds the record page drops bit 2, and only it.
    EXPECT_EQ(m->REC_OPT, c.limits ? 0x87 : 0x83) << c.version;
  }
}

TEST_F(RecordWizard6x0, StartAndStopModesWithoutTheBlueButton) {
  struct Case {
    std::uint8_t startMode, stopMode;  // as the logger holds them
    int start;                         // as the page shows it
    bool stopAtTime;
    std::uint8_t writtenStart, writtenStop;
  };
  const Case cases[] = {
      {1, 0, rstImmediately, false, 1, 0}, {2, 2, rstAtTime, true, 2, 2}, {2, 0, rstAtTime, false, 2, 0},
      // The blue button is no option here: Finish writes "immediately".
      {3, 3, rstImmediately, false, 1, 0}, {4, 4, rstControlInput, false, 4, 4},
  };
  for (const Case& c : cases) {
    auto m = Model();
    m->REC_STARTMODE = c.startMode;
    m->REC_STOPMODE = c.stopMode;
    TRecordWizardModelZUV6x0WxD w;
    w.Fill(*m, kNow);
    EXPECT_EQ(w.record.start, c.start) << int(c.startMode);
    EXPECT_EQ(w.record.stopAtTime, c.stopAtTime) << int(c.startMode);
    w.Store(*m);
    EXPECT_EQ(m->REC_STARTMODE, c.writtenStart) << int(c.startMode);
    EXPECT_EQ(m->REC_STOPMODE, c.writtenStop) << int(c.startMode);
  }
}

TEST_F(RecordWizard6x0, TheStartMustLieTwoMinutesAhead) {
  struct Case {
    double startIn_s;
    TRecordCheck result;
  };
  for (const Case c : {Case{0, rchStartTooEarly}, Case{30, rchStartTooEarly}, Case{61, rchStartTooEarly},
                       Case{119, rchStartTooEarly}, Case{121, rchOK}}) {
    auto m = Model();
    m->REC_STARTTIME = kNow + c.startIn_s * kSecond;
    m->REC_STOPTIME = kNow + 0.5;
    TRecordWizardModelZUV6x0WxD w;
    w.Fill(*m, kNow);
    EXPECT_EQ(w.record.Check(kNow), c.result) << c.startIn_s;
  }
}

TEST_F(RecordWizard6x0, OnlineValuesToTheBaseStationNeedThresholdsWithABleCondition) {
  struct Case {
    bool useLimits;
    int ble;  // every row's BLE condition
    bool allowed;
  };
  for (const Case c : {Case{true, 1, true}, Case{true, 0, false}, Case{false, 3, false}}) {
    auto m = Model();
    m->KE_TYPE = 1;
    m->BLE_CFG = 0x0020;  // online values chosen
    TRecordWizardModelZUV6x0WxD w;
    w.Fill(*m, kNow);
    ASSERT_TRUE(w.net.ble.baseStation.fifo);
    w.limits.useLimits = c.useLimits;
    for (auto& r : w.limits.rows) r.ble = c.ble;
    w.PageChanging(*m, npBLESettings, npBLEBaseStation, true);
    EXPECT_EQ(w.net.ble.baseStation.FifoEnabled(), c.allowed) << c.useLimits << c.ble;
    EXPECT_EQ(w.net.ble.baseStation.fifo, c.allowed) << c.useLimits << c.ble;
  }
}

}  // namespace
}  // namespace zuv
