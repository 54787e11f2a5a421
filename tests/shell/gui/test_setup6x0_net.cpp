// The ZUV6x0WxD record wizard's BLE and Wi-Fi pages offscreen, on a model
// of their own: the notes page passed over forward only, the broadcasting
// window, the base-station boxes as thresholds and broadcasting allow, the
// password page refused until empty or four digits and disabled beside a
// base-station transfer, and what Finish writes.
#include <QRadioButton>

#include "core/ubConvert.h"
#include "drivers/zuv6x0wxd/gui/uWizardSettingsRecordZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"
#include "shell/settings/ubApplicationSettings.h"
#include "tests/shell/gui/gui_support.h"

namespace zuv::gui::test {
namespace {

using W = TWizardSettingsRecordZUV6x0WxD;

// The wizard on a model of its own, without a logger.
class OwnModelWizard6x0 : public TWizardSettingsRecordZUV6x0WxD {
 public:
  explicit OwnModelWizard6x0(const TZUV6x0WxD& m) { FWork = m.createCopy(); }
  const TZUV6x0WxD& Work() const { return *WorkAs<TZUV6x0WxD>(); }
};

// Firmware 2.43 with a module of type `keType` (1 BLE, 2 WLAN), two
// channels of one task.
std::unique_ptr<TZUV6x0WxD> Logger(std::uint16_t keType) {
  auto m = CreateObject<TZUV6x0WxD>();
  m->ID.VER = 0x022B;
  m->KE_TYPE = keType;
  for (int i = 0; i < 2; ++i) {
    auto ch = CreateObject<TChannelZUV6x0WxD>();
    ch->Enabled = true;
    m->Channels().Add(std::move(ch));
    m->Limits().Add(std::make_unique<TZuvChannelLimit>());
  }
  auto t = CreateObject<TMTaskZUV6x0WxD>();
  t->Name = "Temp";
  t->MeasRate = 10240;
  t->addChannel(0);
  t->addChannel(1);
  m->MTasks().Add(std::move(t));
  return m;
}

class RecordNet6x0 : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    main = MakeMainForm();
  }
  void TearDown() override {
    main.reset();
    GuiFixture::TearDown();
  }
  static void GoTo(QWizard& w, int id) {
    while (w.currentId() != id && w.nextId() >= 0) w.next();
  }
  std::unique_ptr<TMainForm> main;
};

TEST_F(RecordNet6x0, BlePagesWalkedForwardAndBackWriteWhatTheyShowAndKeepTheRest) {
  ASSERT_NE(AppSettings(), nullptr);
  AppSettings()->FRecordSettingsSkipBLEInfoPage->Value = true;
  auto m = Logger(1);
  m->BLE_CFG = 0x0100 | kBleCfgRecord;  // bit 8: no page edits it
  m->BLE_TIME_CFG = 0x0200;
  m->BLE_PWD = "1234";
  OwnModelWizard6x0 w(*m);
  ASSERT_TRUE(w.setValues());
  w.show();

  // The notes are passed over forward; Back shows them, Next leaves them.
  GoTo(w, W::pgLimitsUse);
  w.next();
  EXPECT_EQ(w.currentId(), W::pgBLESettings);
  w.back();
  EXPECT_EQ(w.currentId(), W::pgBLEInfo);
  EXPECT_TRUE(w.chkSkipBLEInfoPage->isChecked());
  w.next();
  ASSERT_EQ(w.currentId(), W::pgBLESettings);

  EXPECT_FALSE(w.dxCheckGroupBox2->isEnabled());
  w.FBleTime->button(bbTimeFrame)->click();
  EXPECT_TRUE(w.dxCheckGroupBox2->isEnabled());
  for (int i = 1; i <= 5; ++i) w.findChild<QCheckBox*>("cxCheckBox" + QString::number(i))->setChecked(true);
  w.cxTimeEdit2->setTime(QTime(8, 0));
  w.cxTimeEdit1->setTime(QTime(17, 0));

  // No thresholds chosen: no online values; full pages from the logger,
  // their connection box free while broadcasting is scheduled.
  w.next();
  ASSERT_EQ(w.currentId(), W::pgBLEBaseStation);
  EXPECT_TRUE(w.chkBLEBaseStationRecord->isChecked());
  EXPECT_TRUE(w.chkBLEBaseStationRecordAdvertise->isEnabled());
  EXPECT_FALSE(w.chkBLEBaseStationRecordAdvertise->isChecked());
  EXPECT_FALSE(w.chkBLEBaseStationFIFO->isEnabled());
  EXPECT_FALSE(w.chkBLEBaseStationFIFO->isChecked());

  // A base-station transfer leaves no password.
  w.next();
  ASSERT_EQ(w.currentId(), W::pgBLEPassword);
  EXPECT_FALSE(w.edtBLEPwd->isEnabled());
  EXPECT_TRUE(w.edtBLEPwd->text().isEmpty());

  w.back();
  w.chkBLEBaseStationRecord->click();
  EXPECT_FALSE(w.chkBLEBaseStationRecordAdvertise->isEnabled());
  w.next();
  ASSERT_EQ(w.currentId(), W::pgBLEPassword);
  EXPECT_TRUE(w.edtBLEPwd->isEnabled());
  EXPECT_EQ(w.edtBLEPwd->echoMode(), QLineEdit::Password);

  // Three digits are refused with the rule, four pass.
  w.edtBLEPwd->setText("123");
  QString message;
  ScriptedAnswerer answers;
  answers.add(BoxStep(&message, "OK"));
  w.next();
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(message.trimmed(), "The password must be empty or consist of exactly 4 digits.");
  EXPECT_EQ(w.currentId(), W::pgBLEPassword);
  w.edtBLEPwd->setText("4711");
  w.next();
  EXPECT_EQ(w.currentId(), W::pgRecord);

  w.ApplyWizzard();
  const TZUV6x0WxD& out = w.Work();
  EXPECT_EQ(out.BLE_CFG, 0x0104);
  EXPECT_EQ(out.BLE_TIME_CFG, 0x023E);
  EXPECT_EQ(out.BLE_TIME_FROM, 0x0800);
  EXPECT_EQ(out.BLE_TIME_TO, 0x1100);
  EXPECT_EQ(out.BLE_PWD, "4711");
  EXPECT_TRUE(AppSettings()->FRecordSettingsSkipBLEInfoPage->AsBool());
}

TEST_F(RecordNet6x0, ALongerPasswordFromTheLoggerIsShownWholeAndRefused) {
  auto m = Logger(1);
  m->BLE_PWD = "12345";
  OwnModelWizard6x0 w(*m);
  ASSERT_TRUE(w.setValues());
  w.show();
  GoTo(w, W::pgBLEPassword);
  ASSERT_EQ(w.currentId(), W::pgBLEPassword);
  EXPECT_EQ(w.edtBLEPwd->text(), "12345");
  QString message;
  ScriptedAnswerer answers;
  answers.add(BoxStep(&message, "OK"));
  w.next();
  EXPECT_TRUE(answers.done());
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(w.currentId(), W::pgBLEPassword);
}

TEST_F(RecordNet6x0, WifiScheduleWithTwoWindowsKeepsTheBitsThePageDoesNotEdit) {
  auto m = Logger(2);
  m->WLAN_CFG = 0x8001 | kWlanCfgLowPower;  // page full; bit 15 unknown
  m->WLAN_TIME_CFG = 0x0480;
  OwnModelWizard6x0 w(*m);
  ASSERT_TRUE(w.setValues());
  w.show();
  GoTo(w, W::pgWLAN);
  ASSERT_EQ(w.currentId(), W::pgWLAN);
  EXPECT_TRUE(w.FAutoConnect->button(wacPageFull)->isChecked());
  EXPECT_FALSE(w.cgbTimeFrame->isEnabled());
  EXPECT_TRUE(w.chkAutoStart->isVisibleTo(&w));
  w.FAutoConnect->button(wacSchedule)->click();
  EXPECT_TRUE(w.cgbTimeFrame->isEnabled());
  for (const char* day : {"chkMonday", "chkTuesday", "chkWednesday", "chkThursday", "chkFriday"})
    w.findChild<QCheckBox*>(day)->setChecked(true);
  w.teInterval1Start->setTime(QTime(8, 0));
  w.teInterval1End->setTime(QTime(12, 0));
  EXPECT_FALSE(w.teInterval2Start->isEnabled());
  w.chgInterval2->setChecked(true);
  EXPECT_TRUE(w.teInterval2Start->isEnabled());
  w.teInterval2Start->setTime(QTime(13, 0));
  w.teInterval2End->setTime(QTime(17, 0));
  w.chkAutoStart->setChecked(true);
  GoTo(w, W::pgRecord);
  w.ApplyWizzard();
  const TZUV6x0WxD& out = w.Work();
  EXPECT_EQ(out.WLAN_CFG, 0x8000 | kWlanCfgSchedule | kWlanCfgLowPower | kWlanCfgAutoStart);
  EXPECT_EQ(out.WLAN_TIME_CFG, 0x043E);
  EXPECT_EQ(out.WLAN_TIME_FROM, 0x0800);
  EXPECT_EQ(out.WLAN_TIME_TO, 0x0C00);
  EXPECT_EQ(out.WLAN_TIME_FROM2, 0x0D00);
  EXPECT_EQ(out.WLAN_TIME_TO2, 0x1100);
}

}  // namespace
}  // namespace zuv::gui::test
