// The ZUV6x0WxD record wizard's Wi-Fi page offscreen, on a model of its
// own: the schedule group and window 2 usable as chosen, and what Finish
// writes beside the bits no page edits. (The BLE pages against the
// simulator: test_setup6x0_record.cpp.)
#include "core/ubConvert.h"
#include "drivers/zuv6x0wxd/gui/uWizardSettingsRecordZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"
#include "tests/shell/gui/setup_support.h"

namespace zuv::gui::test {
namespace {

using W = TWizardSettingsRecordZUV6x0WxD;

// Firmware 2.43 with a WLAN module, two channels of one task.
std::unique_ptr<TZUV6x0WxD> WlanLogger() {
  auto m = CreateObject<TZUV6x0WxD>();
  m->ID.VER = 0x022B;
  m->KE_TYPE = 2;
  AddOneTaskOfChannels<TChannelZUV6x0WxD, TMTaskZUV6x0WxD>(*m, 2).MeasRate = 10240;
  return m;
}

class RecordNet6x0 : public GuiFixture {
 protected:
  static void GoTo(QWizard& w, int id) {
    while (w.currentId() != id && w.nextId() >= 0) w.next();
  }
};

TEST_F(RecordNet6x0, WifiScheduleWithTwoWindowsKeepsTheBitsThePageDoesNotEdit) {
  auto m = WlanLogger();
  m->WLAN_CFG = 0x8001 | kWlanCfgLowPower;  // page full; bit 15 unknown
  m->WLAN_TIME_CFG = 0x0480;
  OwnModelWizard<W, TZUV6x0WxD> w(*m);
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
