// The ZUV610C record wizard's pages on their own: filled from a model,
// stored into it, checked at a given "now".
#include <gtest/gtest.h>

#include "drivers/zuv610c/setup/uRecordWizardZUV610c.h"
#include "drivers/zuv610c/uConfigZUV610c.h"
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
  std::uint16_t taskConfig = 0, regConfig = 0;
  std::uint32_t options = 0;
};

// Tasks: 0 "Temp" at 10 s with fast peak, 1 "Hum" at a rate the list
// lacks, 2 "Press" not recording, 3 the hidden ten-minute task 29, 4 the
// hidden marker task 36. One channel per task, channel 5 a plug-in sensor
// of task 0.
std::unique_ptr<TZUV610c> Model(std::vector<TaskSpec> tasks = {}) {
  if (tasks.empty())
    tasks = {{1, "Temp", 5120, 16, true, 0, 0x100, 1 | 0x20},
             {2, "Hum", 3000, 16, true},
             {3, "Press", 5120, 512, false},
             {29, "Batt", 307200, 16, true, 1},
             {36, "Marker", 512, 16, true, 1}};
  auto m = CreateObject<TZUV610c>();
  m->ID.VER = 0x0601;
  m->INT_CFG.include(cINT_CFG_EXT_CTRL);
  m->REC_STARTMODE = 3;
  m->REC_STOPMODE = 3;
  m->REC_STARTTIME = kNow + 0.25;
  m->REC_STOPTIME = kNow + 0.5;
  m->REC_OPT2 = 0x01 | 0x02 | 0x04 | 0x08 | 0x40 | 0x100;
  test::AddRecordTasks<TChannelZUV610c, TMTaskZUV610c>(*m, tasks, 0.1, [](std::size_t) { return 2; });
  return m;
}

std::string Ini(const TZUV610c& m) { return BuildConfigIni610(m, TConfigFileFacts{}).Serialize(); }

using RecordWizard610c = test::RecordWizardTest<TRecordWizardModelZUV610c, TZUV610c>;

TEST_F(RecordWizard610c, FinishWithoutEditsChangesNothing) {
  struct Case {
    std::uint8_t start, stop;
    std::uint16_t opt2;
  };
  for (const Case c : {Case{3, 3, 0x14f}, Case{3, 0, 0}, Case{1, 0, 0x01}, Case{2, 2, 0x46}, Case{2, 0, 0xffff},
                       Case{4, 4, 0x02}}) {
    auto m = Model();
    m->REC_STARTMODE = c.start;
    m->REC_STOPMODE = c.stop;
    m->REC_OPT2 = c.opt2;
    const std::string before = Ini(*m);
    Round(*m, [](auto&) {});
    EXPECT_EQ(Ini(*m), before) << int(c.start) << "/" << int(c.stop) << " opt " << c.opt2;
  }
}

TEST_F(RecordWizard610c, BlueButtonStartAndStopOpensChosenAndTheOptionsFollowTheBits) {
  auto m = Model();
  TRecordWizardModelZUV610c w;
  w.Fill(*m, kNow);
  EXPECT_EQ(w.record.start, rstButton);
  EXPECT_TRUE(w.record.stopByButton);
  EXPECT_FALSE(w.record.stopAtTime);
  EXPECT_TRUE(w.record.levelClosed);
  EXPECT_TRUE(w.limits.useLimits);
  // Bit 0 set: the logger stops when full, so no ring memory.
  EXPECT_FALSE(w.options.ringMemory);
  EXPECT_TRUE(w.options.led);
  EXPECT_FALSE(w.options.markerAlarm);
  EXPECT_TRUE(w.options.hasMarkerTask);
  EXPECT_TRUE(w.options.marker);
  // The alarm output is not kept by this model: shown, not editable.
  EXPECT_TRUE(w.limits.alarmOutputShown);
  EXPECT_FALSE(w.limits.alarmOutputEditable);
  EXPECT_FALSE(w.limits.alarmOutputOpen);
}

TEST_F(RecordWizard610c, EachOptionChangesItsOwnBitOnly) {
  struct Case {
    const char* what;
    void (*edit)(TRecordWizardModelZUV610c&);
    std::uint16_t flipped;
  };
  const Case cases[] = {
      {"ring memory", [](auto& w) { w.options.ringMemory = !w.options.ringMemory; }, 0x01},
      {"level", [](auto& w) { w.record.levelClosed = !w.record.levelClosed; }, 0x02},
      {"thresholds", [](auto& w) { w.limits.useLimits = !w.limits.useLimits; }, 0x04},
      {"alarm ack", [](auto& w) { w.options.markerAlarm = !w.options.markerAlarm; }, 0x10},
      {"LED", [](auto& w) { w.options.led = !w.options.led; }, 0x40},
  };
  for (const std::uint16_t start : {std::uint16_t(0x0000), std::uint16_t(0xffff), std::uint16_t(0x014f)})
    for (const Case& c : cases) {
      auto m = Model();
      m->REC_OPT2 = start;
      Round(*m, c.edit);
      EXPECT_EQ(m->REC_OPT2, start ^ c.flipped) << c.what << " from " << start;
    }
}

TEST_F(RecordWizard610c, StartAndStopModesFromTheRecordPage) {
  struct Case {
    int start;
    bool stopAtTime, stopByButton;
    std::uint8_t startMode, stopMode;
  };
  for (const Case c : {Case{rstImmediately, true, true, 1, 0}, Case{rstAtTime, false, true, 2, 0},
                       Case{rstAtTime, true, false, 2, 2}, Case{rstButton, true, false, 3, 0},
                       Case{rstButton, false, true, 3, 3}, Case{rstControlInput, true, true, 4, 4}}) {
    auto m = Model();
    Round(*m, [&](auto& w) {
      w.record.start = c.start;
      w.record.stopAtTime = c.stopAtTime;
      w.record.stopByButton = c.stopByButton;
    });
    EXPECT_EQ(m->REC_STARTMODE, c.startMode) << c.start;
    EXPECT_EQ(m->REC_STOPMODE, c.stopMode) << c.start << c.stopAtTime << c.stopByButton;
  }
}

TEST_F(RecordWizard610c, TheStartMustLieTwoMinutesAheadAndTheStopAfterIt) {
  struct Case {
    double startIn_s, stopIn_s;
    bool stopAtTime;
    TRecordCheck result;
  };
  for (const Case c : {Case{0, 0, false, rchStartTooEarly}, Case{-3600, 0, false, rchStartTooEarly},
                       Case{30, 0, false, rchStartTooEarly}, Case{61, 0, false, rchStartTooEarly},
                       Case{119, 0, false, rchStartTooEarly}, Case{121, 0, false, rchOK},
                       Case{300, 300, true, rchStopNotAfterStart}, Case{300, 200, true, rchStopNotAfterStart},
                       Case{300, 200, false, rchOK}, Case{300, 301, true, rchOK}}) {
    TRecordPage p;
    p.start = rstAtTime;
    p.startAt = kNow + c.startIn_s * kSecond;
    p.stopAt = kNow + c.stopIn_s * kSecond;
    p.stopAtTime = c.stopAtTime;
    EXPECT_EQ(p.Check(kNow), c.result) << c.startIn_s << " " << c.stopIn_s;
    // Times only count for a start at a date and time.
    p.start = rstButton;
    EXPECT_EQ(p.Check(kNow), rchOK);
  }
  // Old times are proposed as now.
  auto m = Model();
  m->REC_STARTTIME = kNow - 2;
  TRecordPage p;
  p.Fill(*m, RecordFamilyZUV610c(), kNow);
  EXPECT_EQ(p.startAt, kNow);
  EXPECT_EQ(p.stopAt, m->REC_STOPTIME);
}

TEST_F(RecordWizard610c, TheRateListKeepsAStoredRateItLacks) {
  auto m = Model();
  TRecordWizardModelZUV610c w;
  w.Fill(*m, kNow);
  // Hidden tasks get no row.
  ASSERT_EQ(w.rates.rows.size(), 3u);
  const TRateRowModel& temp = Row(w, 0);
  EXPECT_EQ(temp.choices[static_cast<std::size_t>(temp.selected)].text, "10s");
  EXPECT_EQ(temp.choices.front().text, "Off");
  EXPECT_EQ(temp.choices[1].text, "32Hz");  // MeasRateMin 16
  EXPECT_EQ(temp.choices.size(), 27u);
  EXPECT_TRUE(temp.fastPeakAvailable);
  EXPECT_TRUE(temp.fastPeak);
  // 3000/512 s is no list entry: an entry of its own, between 5s and 10s.
  const TRateRowModel& hum = Row(w, 1);
  EXPECT_EQ(hum.choices[static_cast<std::size_t>(hum.selected)].code, 3000u);
  EXPECT_EQ(hum.choices[static_cast<std::size_t>(hum.selected)].text, "5.859375s");
  EXPECT_EQ(hum.choices[static_cast<std::size_t>(hum.selected) - 1].text, "5s");
  EXPECT_EQ(hum.choices[static_cast<std::size_t>(hum.selected) + 1].text, "10s");
  // Not recording: "Off"; MeasRateMin 512 offers "Off" and "1s" to "12h".
  const TRateRowModel& press = Row(w, 2);
  EXPECT_EQ(press.selected, 0);
  EXPECT_EQ(press.choices.size(), 19u);
  EXPECT_EQ(press.choices[1].text, "1s");
  EXPECT_EQ(press.choices.back().text, "12h");

  // A stored rate faster than the task allows stays an entry too.
  auto fast = Model({{1, "Temp", 16, 512, true}});
  w.Fill(*fast, kNow);
  EXPECT_EQ(w.rates.rows[0].choices[1].code, 16u);
  EXPECT_EQ(w.rates.rows[0].selected, 1);
}

TEST_F(RecordWizard610c, EditedRatesSetTheRecordFlagsAndFastPeak) {
  auto m = Model();
  Round(*m, [](auto& w) {
    auto& rows = w.rates.rows;
    rows[0].selected = 0;  // Temp off, without fast peak
    rows[0].fastPeak = false;
    rows[1].fastPeak = true;  // Hum has no fast peak to switch on
    rows[2].selected = TRateTable::IndexOf(rows[2].choices, 5120);  // Press at 10 s
  });
  EXPECT_EQ(m->Task(0)->MeasRate, 0u);
  EXPECT_FALSE(m->isRecActive(0));
  EXPECT_FALSE(m->Channel(5)->RecActive);  // the plug-in channel of the task too
  // Fast peak is bit 0; the task's other option bits stay.
  EXPECT_EQ(m->Task(0)->Options, 0x20u);
  EXPECT_EQ(m->Task(1)->MeasRate, 3000u);
  EXPECT_EQ(m->Task(1)->Options, 0u);
  EXPECT_EQ(m->Task(2)->MeasRate, 5120u);
  EXPECT_TRUE(m->isRecActive(2));
}

TEST_F(RecordWizard610c, FinishSetsTheTenMinuteTaskAndTheMarkerTask) {
  struct Case {
    std::uint32_t rate29;
    bool rec29, marker;
  };
  for (const Case c : {Case{0, false, false}, Case{512, true, true}, Case{307200, false, true}}) {
    auto m = Model({{1, "Temp", 5120, 16, true},
                    {29, "Batt", c.rate29, 16, c.rec29, 1},
                    {36, "Marker", 0, 16, false, 1}});
    Round(*m, [&](auto& w) { w.options.marker = c.marker; });
    EXPECT_EQ(m->Task(1)->MeasRate, 307200u);
    EXPECT_TRUE(m->isRecActive(1));
    EXPECT_EQ(m->Task(2)->MeasRate, 512u);
    EXPECT_EQ(m->isRecActive(2), c.marker);
  }
  // Without a marker task nothing is written for one.
  auto m = Model({{1, "Temp", 5120, 16, true}});
  const std::string before = Ini(*m);
  TRecordWizardModelZUV610c w;
  w.Fill(*m, kNow);
  EXPECT_FALSE(w.options.hasMarkerTask);
  EXPECT_FALSE(w.options.marker);
  w.options.marker = true;
  w.Store(*m);
  EXPECT_EQ(Ini(*m), before);
}

TEST_F(RecordWizard610c, LimitRowsLeaveOutHiddenTasksAndPlugInSensors) {
  auto m = Model();
  TRecordWizardModelZUV610c w;
  w.Fill(*m, kNow);
  ASSERT_EQ(w.limits.rows.size(), 3u);
  EXPECT_EQ(w.limits.rows[1].channel, 1);
  EXPECT_EQ(w.limits.rows[1].name, "ch1");
  EXPECT_EQ(w.limits.rows[1].t1, "-2.9");
  EXPECT_EQ(w.limits.rows[1].t2, "13.5");
  // Thresholds the logger keeps as singles show the single's text and an
  // untouched field writes back the very value.
  m->Limits()[0]->limit_L1 = static_cast<double>(0.1f);
  m->Limits()[0]->limit_L2 = 1e-7;
  w.Fill(*m, kNow);
  EXPECT_EQ(w.limits.rows[0].t1, "0.1");
  w.Store(*m);
  EXPECT_EQ(m->Limits()[0]->limit_L1, static_cast<double>(0.1f));
  EXPECT_EQ(m->Limits()[0]->limit_L2, 1e-7);
  // Edits reach the rows' channels only; the others keep their entries.
  for (auto& r : w.limits.rows) {
    r.t1 = "1.25";
    r.rec = 7;
    r.alarm = 5;
    r.ble = 3;
    r.cross = true;
  }
  const TZuvChannelLimit hidden = *m->Limits()[3];
  w.Store(*m);
  for (int i : {0, 1, 2}) {
    EXPECT_EQ(m->Limits()[i]->limit_L1, 1.25) << i;
    EXPECT_EQ(m->Limits()[i]->rec_condition, 7);
    EXPECT_EQ(m->Limits()[i]->alarm_condition, 5);
    EXPECT_EQ(m->Limits()[i]->ble_condition, 2) << "no BLE column on this logger";
    EXPECT_TRUE(m->Limits()[i]->global_trigger_enabled);
  }
  for (int i : {3, 4, 5}) {
    EXPECT_EQ(m->Limits()[i]->rec_condition, i % 8) << i;
    EXPECT_EQ(m->Limits()[i]->limit_L1, 0.1 * i - 3) << i;
  }
  EXPECT_EQ(m->Limits()[3]->global_trigger_enabled, hidden.global_trigger_enabled);
}

TEST_F(RecordWizard610c, LimitFieldsThatHoldNoNumberAreNamedAndResetClearsTheRows) {
  auto m = Model();
  TRecordWizardModelZUV610c w;
  w.Fill(*m, kNow);
  EXPECT_EQ(w.limits.BadField(), std::nullopt);
  for (const char* bad : {"", "-", "1..2", "1,2.3", "abc", "1e3"}) {
    w.limits.rows[2].t2 = bad;
    EXPECT_EQ(w.limits.BadField(), std::optional<std::string>("T2 (ID 3)")) << bad;
  }
  w.limits.rows[2].t2 = "-7";
  EXPECT_EQ(w.limits.BadField(), std::nullopt);
  // A condition stored outside the list is kept as it is.
  m->Limits()[0]->rec_condition = 9;
  w.Fill(*m, kNow);
  w.Store(*m);
  EXPECT_EQ(m->Limits()[0]->rec_condition, 9);

  w.limits.ResetToDefault();
  w.Store(*m);
  for (int i : {0, 1, 2}) {
    const TZuvChannelLimit& l = *m->Limits()[i];
    EXPECT_EQ(l.rec_condition + l.alarm_condition + l.limit_L1 + l.limit_L2, 0) << i;
    EXPECT_FALSE(l.global_trigger_enabled);
  }
}

TEST_F(RecordWizard610c, FinishCodesFollowTheThreeBoxes) {
  struct Case {
    bool apply, start, save;
    int code;
  };
  for (const Case c : {Case{false, false, false, 1}, Case{false, true, false, 1}, Case{false, true, true, 222222},
                       Case{true, false, false, 111111}, Case{true, true, false, 333333},
                       Case{true, false, true, 444444}, Case{true, true, true, 555555}}) {
    TFinishPage f{c.apply, c.start, c.save};
    EXPECT_EQ(f.ResultCode(), c.code) << c.apply << c.start << c.save;
  }
}

}  // namespace
}  // namespace zuv
