// The ZUV6x0WxD record wizard offscreen: against the simulator of a WLAN
// and of a BLE logger, opened by the Setup view's Recording button and
// finished with "Apply"; what the logger holds afterwards, bits the
// wizard does not edit included; and the walk through the BLE pages on a
// model of its own.
#include <QComboBox>
#include <cmath>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include "core/ubConvert.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv6x0wxd/gui/uViewSetupZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uWizardSettingsRecordZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uWizardsZUV6x0WxD.h"
#include "tests/shell/gui/setup_support.h"

namespace zuv::gui::test {
namespace {

using W = TWizardSettingsRecordZUV6x0WxD;

class RecordWizard6x0Window : public SetupView6x0 {
 protected:
  TController* Open() {
    TController* c = Plug();
    if (c == nullptr) return nullptr;
    setup = dynamic_cast<TViewSetupZUV6x0WxD*>(SetupView6x0::Open(*c));
    return setup ? c : nullptr;
  }
  // Walks on until the wizard shows `id`, noting every page it shows.
  static void WalkTo(W& w, int id, std::vector<int>& pages) {
    while (w.currentId() != id && w.nextId() >= 0) {
      Next(w);
      pages.push_back(w.currentId());
    }
  }
  // Rate `text` in the row of task `task`.
  static void Rate(W& w, int task, const QString& text) {
    QComboBox* c = w.findChild<QComboBox*>(QString("cbxRate%1").arg(task));
    ASSERT_NE(c, nullptr) << task;
    c->setCurrentIndex(c->findText(text));
    ASSERT_EQ(c->currentText(), text);
  }
  TViewSetupZUV6x0WxD* setup = nullptr;
};

TEST_F(RecordWizard6x0Window, RatesAThresholdAStartAndAWiFiScheduleReachTheLoggerWithEveryOtherBitKept) {
  auto s = logger.settings();
  s.recOpt = 0x81;          // stop when full, and a bit of the logger's own
  s.limitCfg0 = 0x8000;     // alarm output closed, a bit of the logger's own
  s.wlanCfg = 0x0111;       // page full, power saving, a bit of the logger's own
  s.wlanWeek = 0x0280;
  s.bleCfg = 0x00F0;        // not this logger's: left alone
  logger.setSettings(s);
  logger.setModule(2, 0x0024);  // WLAN module, control input
  TController* c = Open();
  ASSERT_NE(c, nullptr);
  const TDateTime start = std::floor((CurrentDateTime() + 1.0) * 1440) / 1440;  // tomorrow, whole minute

  std::vector<int> pages;
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<W*>(m);
    if (w == nullptr) return false;
    pages.push_back(w->currentId());
    WalkTo(*w, W::pgChannels, pages);
    Rate(*w, 0, "10s");
    Rate(*w, 1, "10s");
    WalkTo(*w, W::pgLimitsUse, pages);
    w->rbtnUseLimitsEdit->click();
    WalkTo(*w, W::pgLimitsEdit, pages);
    w->qgTableLimits->item(0, 2)->setText("5.5");
    w->qgTableLimits->item(0, 7)->setData(Qt::UserRole, 2);  // alarm "> T1"
    WalkTo(*w, W::pgWLAN, pages);
    // The BLE pages are not even in the sequence of a WLAN logger.
    for (int id : {W::pgBLEInfo, W::pgBLESettings, W::pgBLEBaseStation, W::pgBLEPassword})
      EXPECT_FALSE(w->pageIds().contains(id)) << id;
    w->FAutoConnect->button(3)->click();
    for (const char* day : {"chkMonday", "chkTuesday", "chkWednesday", "chkThursday", "chkFriday"})
      w->findChild<QCheckBox*>(day)->setChecked(true);
    w->teInterval1Start->setTime(QTime(8, 0));
    w->teInterval1End->setTime(QTime(17, 0));
    WalkTo(*w, W::pgRecord, pages);
    w->rbnRecStart1->click();
    w->dtEdtStartAt->setDateTime(WizardDateTimeToQt(start));
    WalkTo(*w, W::pgWizardFinish, pages);
    w->chkApplySettings->setChecked(true);
    FinishLater(*w);
    return true;
  });
  ASSERT_TRUE(setup->btnConfRecord->isEnabled());
  setup->btnConfRecord->trigger();
  EXPECT_TRUE(answers.done());
  // A WLAN logger: the Wi-Fi page, no BLE pages.
  EXPECT_EQ(pages, (std::vector<int>{W::pgWizardStart, W::pgChannels, W::pgLimitsUse, W::pgLimitsEdit, W::pgWLAN,
                                     W::pgRecord, W::pgWizardFinish}));
  ASSERT_TRUE(WaitFor([&] { return !c->HasPendingWork() && logger.settings().startMode == 2; }, 20000));
  const auto after = logger.settings();
  ASSERT_EQ(after.tasks.size(), 3u);
  EXPECT_EQ(after.tasks[0].measRate, 10240u);  // 10 s in 1/1024 s
  EXPECT_EQ(after.tasks[1].measRate, 10240u);
  EXPECT_EQ(after.tasks[2].measRate, 614400u);  // task 29: ten minutes
  std::uint32_t seconds = 0;
  LocalToDeviceSeconds(start, seconds);
  EXPECT_EQ(after.startTime, seconds);
  EXPECT_EQ(after.stopMode, 0);
  EXPECT_EQ(after.recOpt, 0x81 | 0x04);  // thresholds considered, the rest kept
  EXPECT_EQ(after.limitCfg0, 0x8000);
  EXPECT_FLOAT_EQ(after.channels[0].L1, 5.5f);
  EXPECT_EQ((after.channels[0].limitCtrl >> 3) & 7, 2);
  // Schedule, power saving and the logger's own bit; page full is gone.
  EXPECT_EQ(after.wlanCfg, 0x0100 | 0x0010 | 0x0004);
  EXPECT_EQ(after.wlanWeek, 0x0200 | 0x3E);
  EXPECT_EQ(after.wlanFrom, 0x0800);
  EXPECT_EQ(after.wlanTo, 0x1100);
  // Window 2 off: a copy of window 1.
  EXPECT_EQ(after.wlanFrom2, 0x0800);
  EXPECT_EQ(after.wlanTo2, 0x1100);
  EXPECT_EQ(after.bleCfg, 0x00F0);
}

TEST_F(RecordWizard6x0Window, ABleLoggerWritesItsBroadcastingWindowAndBaseStationTransfer) {
  auto s = logger.settings();
  s.bleCfg = 0x0140;  // bits of the logger's own
  s.bleWeek = 0x0100;
  logger.setSettings(s);
  logger.setModule(1, 0x0004);
  TController* c = Open();
  ASSERT_NE(c, nullptr);
  std::vector<int> pages;
  bool passwordEnabled = true;
  QString password = "x";
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<W*>(m);
    if (w == nullptr) return false;
    pages.push_back(w->currentId());
    WalkTo(*w, W::pgBLESettings, pages);
    w->FBleTime->button(bbTimeFrame)->click();
    w->findChild<QCheckBox*>("cxCheckBox1")->setChecked(true);  // Monday
    w->findChild<QCheckBox*>("cxCheckBox7")->setChecked(true);  // Sunday
    w->cxTimeEdit2->setTime(QTime(9, 0));
    w->cxTimeEdit1->setTime(QTime(10, 30));
    WalkTo(*w, W::pgBLEBaseStation, pages);
    w->chkBLEBaseStationRecord->click();
    w->chkBLEBaseStationRecordAdvertise->click();
    WalkTo(*w, W::pgBLEPassword, pages);
    passwordEnabled = w->edtBLEPwd->isEnabled();
    password = w->edtBLEPwd->text();
    WalkTo(*w, W::pgWizardFinish, pages);
    w->chkApplySettings->setChecked(true);
    FinishLater(*w);
    return true;
  });
  setup->btnConfRecord->trigger();
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(pages, (std::vector<int>{W::pgWizardStart, W::pgChannels, W::pgLimitsUse, W::pgBLEInfo, W::pgBLESettings,
                                     W::pgBLEBaseStation, W::pgBLEPassword, W::pgRecord, W::pgWizardFinish}));
  // A transfer to the base station leaves no password to set.
  EXPECT_FALSE(passwordEnabled);
  EXPECT_EQ(password, "");
  ASSERT_TRUE(WaitFor([&] { return !c->HasPendingWork() && (logger.settings().bleCfg & 0x04) != 0; }, 20000));
  const auto after = logger.settings();
  EXPECT_EQ(after.bleCfg, 0x0140 | 0x04 | 0x10 | 0x01);
  EXPECT_EQ(after.bleWeek, 0x0100 | 0x03);  // Sunday bit 0, Monday bit 1
  EXPECT_EQ(after.bleFrom, 0x0900);
  EXPECT_EQ(after.bleTo, 0x0A1E);
  EXPECT_EQ(after.blePwd, PasswordToWord(""));
}

TEST_F(RecordWizard6x0Window, ApplyRefusesAStartThatHasComeWithinTwoMinutesMeanwhile) {
  TController* c = Open();
  ASSERT_NE(c, nullptr);
  QString message;
  bool backOnRecordPage = false;
  W* wizard = nullptr;
  ScriptedAnswerer answers;
  // Passed on the page; then the start lies 61 seconds ahead only.
  answers.add(StartMovedCloseBeforeFinish(wizard, 61.0 / 86400));
  answers.add([&](QWidget* m) {
    if (!BoxStep(&message, "OK")(m)) return false;
    // Once the box is gone the wizard goes back to the record page; the
    // timer only ends a wizard that never gets there.
    QObject::connect(wizard, &QWizard::currentIdChanged, wizard, [&](int id) {
      if (id != W::pgRecord) return;
      backOnRecordPage = true;
      QMetaObject::invokeMethod(wizard, "reject", Qt::QueuedConnection);
    });
    QTimer::singleShot(10000, wizard, [&] { wizard->reject(); });
    return true;
  });
  const auto before = logger.settings();
  EXPECT_EQ(c->StartWizard(WizardSettingsRecordZUV6x0WxD()), mrCancel);
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(message, "The selected start time is invalid. Select a time that is at least two minutes in the future.");
  EXPECT_TRUE(backOnRecordPage);
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().RecordSection().isChanged);
  EXPECT_EQ(logger.settings().startMode, before.startMode);
}

using OwnModelWizard6x0 = OwnModelWizard<W, TZUV6x0WxD>;

// A BLE logger of firmware 2.43 with one channel in one task, thresholds
// on, the channel's BLE condition as given.
std::unique_ptr<TZUV6x0WxD> BleModel(std::uint8_t bleCondition, const std::string& pin) {
  auto m = CreateObject<TZUV6x0WxD>();
  m->ID.VER = MakeVersion(2, 43);
  m->KE_TYPE = 1;
  m->REC_OPT = 0x04;
  m->BLE_CFG = 0x0020;  // online values to the base station
  m->BLE_PWD = pin;
  auto& t = AddOneTaskOfChannels<TChannelZUV6x0WxD, TMTaskZUV6x0WxD>(*m, 1);
  t.ID = 1;
  t.MeasRate = 10240;
  m->Channels()[0]->RecActive = true;
  m->Limits()[0]->ble_condition = bleCondition;
  return m;
}

TEST_F(RecordWizard6x0Window, TheNotesPageIsPassedOverForwardOnlyAndThePasswordIsCheckedOnLeaving) {
  OwnModelWizard6x0 w(*BleModel(1, "12345"));
  ASSERT_TRUE(w.setValues());
  w.show();
  while (w.currentId() != W::pgBLEInfo) w.next();
  w.chkSkipBLEInfoPage->setChecked(true);
  w.back();
  w.next();
  // Skipped forward; Back from the next page shows it.
  EXPECT_EQ(w.currentId(), W::pgBLESettings);
  w.back();
  EXPECT_EQ(w.currentId(), W::pgBLEInfo);
  w.next();
  w.next();
  // Thresholds with a BLE condition: online values may stay chosen, and
  // with them no password may be set.
  ASSERT_EQ(w.currentId(), W::pgBLEBaseStation);
  EXPECT_TRUE(w.chkBLEBaseStationFIFO->isEnabled());
  EXPECT_TRUE(w.chkBLEBaseStationFIFO->isChecked());
  w.chkBLEBaseStationFIFO->click();  // off: the password may be set
  EXPECT_FALSE(w.chkBLEBaseStationFIFOAdvertise->isEnabled());
  w.next();
  ASSERT_EQ(w.currentId(), W::pgBLEPassword);
  EXPECT_TRUE(w.edtBLEPwd->isEnabled());
  // The logger's five digits are shown whole, and refused.
  EXPECT_EQ(w.edtBLEPwd->text(), "12345");
  EXPECT_EQ(w.edtBLEPwd->echoMode(), QLineEdit::Password);
  struct Case {
    const char* pin;
    bool passes;
  };
  for (const Case k : {Case{"12345", false}, Case{"123", false}, Case{"12a4", false}, Case{"", true},
                       Case{"0815", true}}) {
    w.edtBLEPwd->setText(k.pin);
    QString message;
    ScriptedAnswerer answers;
    if (!k.passes) answers.add(BoxStep(&message, "OK"));
    w.next();
    EXPECT_EQ(w.currentId(), k.passes ? int(W::pgRecord) : int(W::pgBLEPassword)) << k.pin;
    if (!k.passes) {
      EXPECT_TRUE(answers.done()) << k.pin;
      EXPECT_EQ(message.trimmed(), "The password must be empty or consist of exactly 4 digits.") << k.pin;
    } else {
      w.back();
    }
  }
  // Moving back passes no check.
  w.edtBLEPwd->setText("1");
  w.back();
  EXPECT_EQ(w.currentId(), W::pgBLEBaseStation);
  w.chkBLEBaseStationFIFO->click();
  w.next();
  w.next();
  w.ApplyWizzard();
  EXPECT_EQ(w.WorkAs<TZUV6x0WxD>()->BLE_PWD, "");
  EXPECT_EQ(w.WorkAs<TZUV6x0WxD>()->BLE_CFG & 0x20, 0x20);
}

TEST_F(RecordWizard6x0Window, OnlineValuesNeedABleConditionWhenTheBaseStationPageIsEntered) {
  OwnModelWizard6x0 w(*BleModel(0, ""));  // every BLE condition "never"
  ASSERT_TRUE(w.setValues());
  w.show();
  while (w.currentId() != W::pgBLEBaseStation) w.next();
  EXPECT_FALSE(w.chkBLEBaseStationFIFO->isEnabled());
  EXPECT_FALSE(w.chkBLEBaseStationFIFO->isChecked());
  // The threshold notes tell of the BLE condition on a BLE logger.
  EXPECT_TRUE(w.memLimitsInfo->toPlainText().contains("BLE condition"));
  w.ApplyWizzard();
  EXPECT_EQ(w.WorkAs<TZUV6x0WxD>()->BLE_CFG & 0x20, 0);
}

}  // namespace
}  // namespace zuv::gui::test
