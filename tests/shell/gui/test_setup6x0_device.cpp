// The ZUV6x0WxD's device wizard offscreen against the simulator: a name,
// display and network set on the pages reach the logger and its WLAN
// module while the display bits and the graph format the wizard does not
// edit stay; a short key holds Finish back; a channel's new output
// quantity relabels the display lists and Cancel keeps the setup copy; a
// BLE logger gets no Wi-Fi page and every field can be reached and named.
#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include "drivers/zuv6x0wxd/gui/uViewSetupZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uWizardSettingsDeviceZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uWizardSetupWiFiZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/setup/uModuleWizardZUV6x0WxD.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufChannelFormat.h"
#include "shell/setup/gui/ufChannelGrid.h"
#include "tests/shell/gui/setup_support.h"
#include "tests/shell/gui/wlan_support.h"

namespace zuv::gui::test {
namespace {

using TDeviceWizard = TWizardSettingsDeviceZUV6x0WxD;

class Device6x0 : public SetupView6x0 {
 protected:
  void SetUp() override {
    SetupView6x0::SetUp();
    TWizardSetupWiFiZUV6x0WxD::AddressSource = &addresses;
  }
  void TearDown() override {
    SetupView6x0::TearDown();
    TWizardSetupWiFiZUV6x0WxD::AddressSource = nullptr;
  }
  TViewSetupZUV6x0WxD* PlugAndOpen() {
    c = Plug();
    return c ? dynamic_cast<TViewSetupZUV6x0WxD*>(Open(*c)) : nullptr;
  }
  static void Goto(TDeviceWizard& w, QWizardPage* page) {
    for (int i = 0; i < 12 && w.currentPage() != page; ++i) w.next();
    ASSERT_EQ(w.currentPage(), page);
  }
  const TZUV6x0WxD* Setup() const { return dynamic_cast<const TZUV6x0WxD*>(c->ZUVSetup()); }

  LocalAddresses addresses;
  TController* c = nullptr;
};

TEST_F(Device6x0, PagesReachTheLoggerAndItsModuleAndKeepWhatTheyDoNotEdit) {
  sim::Sim6Settings s = logger.settings();
  s.viewCfg = 0x0006;     // bits the display page does not offer
  s.graphic[1].yfmt = 7;  // a format the list lacks: shown empty, kept
  s.graphic[0].channel = {0, 0, 0, 0};
  logger.setSettings(s);
  logger.withModule(HoldOldNetwork);
  TViewSetupZUV6x0WxD* setup = PlugAndOpen();
  ASSERT_NE(setup, nullptr);
  ASSERT_TRUE(setup->btnConfDevice->isEnabled());
  // The network settings come from the module's read, as the connection
  // test does it.
  ASSERT_TRUE(c->startOrder(orderReadCfgKE, 0));
  ASSERT_TRUE(Idle(*c));
  ASSERT_EQ(Setup()->WLAN_CFG_SSID, "OldNet");

  QString shownSsid, shownKey, yMax, hostMenu, warning;
  int emptyFormat = 0;
  QStringList lineEntries;
  ScriptedAnswerer answers;
  answers.add(In<TDeviceWizard>([&](TDeviceWizard& w) {
    EXPECT_EQ(w.pageIds().size(), 9);
    Goto(w, w.wzpBasicSettingsGeneral);
    w.txtEdtDeviceName->setText("Halle 3");
    w.cbxRtcRule->setCurrentIndex(0);
    Goto(w, w.wzpDisplaySettingsGeneral);
    w.medTimeOff->clear();
    QTest::keyClicks(w.medTimeOff, "9999");  // the mask takes three digits
    Goto(w, w.wzpDisplaySettingsGeneralI);
    for (int i = 0; i < w.cmbLine[0]->count(); ++i) lineEntries << w.cmbLine[0]->itemText(i);
    // CH5 by keyboard: the channel of the plug-in sensor is not listed.
    w.cmbLine[0]->setFocus();
    w.cmbLine[0]->setCurrentIndex(3);
    QTest::keyClick(w.cmbLine[0], Qt::Key_Down);
    Goto(w, w.wzpDisplaySettingsGraphicI);
    TDeviceWizard::TGraphWidgets& g = w.graphs[0];
    g.cmbCh[0]->setCurrentIndex(2);  // CH2
    g.cmbColor[0]->setCurrentIndex(15);
    g.vedYMin->setText("10");
    g.vedYStep->setText("5");
    yMax = g.vedYMax->text();
    Goto(w, w.wzpDisplaySettingsGraphicII);
    emptyFormat = w.graphs[1].cbxYFmt->currentIndex();
    Goto(w, w.wzpWiFiSettings);
    shownSsid = w.edtWLAN_CFG_SSID->text();
    shownKey = w.edtWLAN_CFG_PWD->text();
    w.edtWLAN_CFG_HOSTPropertiesButtonClick(1, false);
    const QList<QAction*> ips = w.popWLAN_IP->actions();
    if (!ips.isEmpty()) {
      hostMenu = ips[0]->text();
      ips[0]->trigger();
    }
    w.edtWLAN_CFG_SSID->setText("NewNet");
    w.btnWriteKey->click();
    QTest::keyClicks(w.edtWLAN_CFG_PWD, "short");
    // Next from the page checks the key.
    QMetaObject::invokeMethod(w.button(QWizard::NextButton), "click", Qt::QueuedConnection);
  }));
  answers.add(BoxStep(&warning, "OK"));
  answers.add(In<TDeviceWizard>([&](TDeviceWizard& w) {
    // Still on the Wi-Fi page with the key focused.
    EXPECT_EQ(w.currentPage(), w.wzpWiFiSettings);
    EXPECT_EQ(w.focusWidget(), w.edtWLAN_CFG_PWD);
    w.edtWLAN_CFG_PWD->clear();
    QTest::keyClicks(w.edtWLAN_CFG_PWD, "twelve-chars");
    Goto(w, w.wzpWizardFinish);
    w.chkApplySettings->setChecked(true);
    FinishLater(w);
  }));
  setup->btnConfDevice->trigger();
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(lineEntries, (QStringList{"---", "CH1", "CH2", "CH3", "CH5", "CH6", "CH7", "CH8", "CH9", "CH10", "CH11",
                                      "CH12"}));
  EXPECT_EQ(yMax, "40");
  EXPECT_EQ(emptyFormat, -1);
  EXPECT_EQ(shownSsid, "OldNet");
  EXPECT_EQ(shownKey, "");  // the key is never shown
  EXPECT_EQ(hostMenu, "192.168.1.5: eth0");
  EXPECT_EQ(warning, Q(WlanKeyError(false)));

  ASSERT_TRUE(WaitFor(
      [&] { return logger.settings().name.rfind("Halle 3", 0) == 0 && !c->HasPendingWork(); }, 30000))
      << logger.settings().name;
  const sim::Sim6Settings after = logger.settings();
  EXPECT_EQ(after.timeOff, 255);
  EXPECT_EQ(after.table[0], 3);  // CH5 is the fourth listed display channel
  EXPECT_EQ(after.table[1], 1);
  EXPECT_EQ(after.graphic[0].channel[0], 1);
  EXPECT_EQ(after.graphic[0].color[0], 15);
  EXPECT_EQ(after.graphic[0].ymin, 10.0f);
  EXPECT_EQ(after.graphic[0].ystep, 5.0f);
  EXPECT_EQ(after.viewCfg, 0x0006);
  EXPECT_EQ(after.graphic[1].yfmt, 7);
  sim::SimKESettings module;
  logger.withModule([&](sim::SimKEModule& m) { module = m.settings; });
  EXPECT_EQ(module.ssid, "NewNet");
  EXPECT_EQ(module.key, "twelve-chars");
  EXPECT_EQ(module.host, "192.168.1.5");
  // Written: neither the flag nor the key stays in the setup copy.
  EXPECT_FALSE(Setup()->Sections().writeWLAN());
  EXPECT_TRUE(Setup()->WLAN_CFG_PWD.empty());
}

TEST_F(Device6x0, AnOutputQuantityRelabelsTheDisplayListsAndCancelKeepsTheSetupCopy) {
  TViewSetupZUV6x0WxD* setup = PlugAndOpen();
  ASSERT_NE(setup, nullptr);
  TDeviceWizard* wizard = nullptr;
  QString line1, line1Entry, curveEntry, rowName;
  ScriptedAnswerer answers;
  answers.add(In<TDeviceWizard>([&](TDeviceWizard& w) {
    wizard = &w;
    Goto(w, w.wzpChannelSettings);
    TChannelGrid* grid = w.btvChannels;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, shell::dcDisplayParameterEdit));
    QTimer::singleShot(0, grid, [grid] { QTest::keyClick(grid, Qt::Key_Space); });
  }));
  answers.add([&](QWidget* m) {
    if (wizard == nullptr || m != wizard->FormatDialog()) return false;
    TfrmChannelFormat* f = wizard->FormatDialog();
    f->medUserName->setText("Druck");
    QMetaObject::invokeMethod(f->btnOK, "click", Qt::QueuedConnection);
    return true;
  });
  answers.add(In<TDeviceWizard>([&](TDeviceWizard& w) {
    rowName = w.btvChannels->CellText(0, shell::dcChannelName);
    line1 = w.cmbLine[0]->currentText();  // stored channel 0: the first listed
    line1Entry = w.cmbLine[5]->itemText(1);
    curveEntry = w.graphs[1].cmbCh[3]->itemText(1);
    QMetaObject::invokeMethod(&w, "reject", Qt::QueuedConnection);
  }));
  setup->btnConfDevice->trigger();
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(rowName, "Druck");
  // The logger's names are padded to its field width.
  EXPECT_EQ(line1.trimmed(), "Druck");
  EXPECT_EQ(line1Entry.trimmed(), "Druck");
  EXPECT_EQ(curveEntry.trimmed(), "Druck");
  EXPECT_EQ(Setup()->Channel(0)->DispInfo.sName, "CH1");
  EXPECT_FALSE(Setup()->ConfigSections().Device().isChanged);
}

TEST_F(Device6x0, ABLELoggerHasNoWiFiPageAndEveryFieldIsNamedAndReachable) {
  logger.setModule(1, 0x0004);
  TViewSetupZUV6x0WxD* setup = PlugAndOpen();
  ASSERT_NE(setup, nullptr);
  QStringList pages, unnamed, unreachable;
  ScriptedAnswerer answers;
  answers.add(In<TDeviceWizard>([&](TDeviceWizard& w) {
    for (int id : w.pageIds()) pages << w.page(id)->objectName();
    for (int i = 0; i < 12; ++i) {
      QWizardPage* p = w.currentPage();
      for (QWidget* x : p->findChildren<QWidget*>()) {
        if (!x->isVisibleTo(p) || !x->isEnabled()) continue;
        const bool field = qobject_cast<QLineEdit*>(x) || qobject_cast<QComboBox*>(x) ||
                           qobject_cast<QAbstractButton*>(x) || qobject_cast<QAbstractItemView*>(x) ||
                           qobject_cast<QPlainTextEdit*>(x);
        if (!field || qobject_cast<QHeaderView*>(x) || x->objectName().isEmpty() || x->objectName().startsWith("qt_")) continue;
        const auto* b = qobject_cast<QAbstractButton*>(x);
        if (x->accessibleName().isEmpty() && !(b && !b->text().isEmpty())) unnamed << x->objectName();
        if (!(x->focusPolicy() & Qt::TabFocus)) unreachable << x->objectName();
      }
      if (p == w.wzpWizardFinish) break;
      w.next();
    }
    FinishLater(w);
  }));
  setup->btnConfDevice->trigger();
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(pages, (QStringList{"wzpWizardStart", "wzpBasicSettingsGeneral", "wzpChannelSettings",
                                "wzpDisplaySettingsGeneral", "wzpDisplaySettingsGeneralI", "wzpDisplaySettingsGraphicI",
                                "wzpDisplaySettingsGraphicII", "wzpWizardFinish"}));
  EXPECT_EQ(unnamed, QStringList{});
  EXPECT_EQ(unreachable, QStringList{});
  // Finish without an action: the setup copy is marked, nothing written.
  EXPECT_TRUE(Setup()->ConfigSections().Device().isChanged);
  EXPECT_FALSE(Setup()->Sections().writeWLAN());
  EXPECT_TRUE(setup->btnConfZUVApplyAll->isEnabled());
}

}  // namespace
}  // namespace zuv::gui::test
