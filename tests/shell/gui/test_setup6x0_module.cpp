// The ZUV6x0WxD's module wizards offscreen against the simulator and its
// WLAN module: a network picked from the scan of a private NetworkManager
// and a twelve-character key reach the module exactly; the BLE password
// reaches the record section on the next setup write; a wizard closed
// while its state read runs leaves the controller free.
#include <QAction>
#include <QPushButton>

#include "drivers/zuv6x0wxd/gui/uWizardSetupBLEZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uWizardSetupWiFiZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uViewSetupZUV6x0WxD.h"
#include "tests/drivers/zuv6x0wxd/wlan/fake_network_manager.h"
#include "tests/shell/gui/setup_support.h"
#include "tests/shell/gui/wlan_support.h"

namespace zuv::gui::test {
namespace {

class Module6x0 : public SetupView6x0 {
 protected:
  void SetUp() override {
    SetupView6x0::SetUp();
    // The user answers Yes when a module order follows another one soon.
    ConfirmModuleOrderProcZUV6x0WxD = [](const std::string&) { return true; };
    TWizardSetupWiFiZUV6x0WxD::AddressSource = &addresses;
  }
  void TearDown() override {
    SetupView6x0::TearDown();
    ConfirmModuleOrderProcZUV6x0WxD = nullptr;
    TWizardSetupWiFiZUV6x0WxD::WlanSource = nullptr;
    TWizardSetupWiFiZUV6x0WxD::AddressSource = nullptr;
  }
  TControllerZUV6x0WxD* Plug6x0() { return dynamic_cast<TControllerZUV6x0WxD*>(Plug()); }
  // An order without a window, as a view would run it; true when it ended.
  bool Run(TController& c, TOrder order) { return c.startOrder(order, 0) && Idle(c); }
  // The chain the wizard started has ended: nothing runs, buttons enabled.
  static bool ChainEnded(TController& c, const TModuleSetupWizardZUV6x0WxD& w) {
    return WaitFor([&] { return !c.HasPendingWork() && w.ButtonsEnabled() && w.btnApplyKE->isEnabled(); }, 20000);
  }
  template <class W>
  static void Close(W& w) {
    QMetaObject::invokeMethod(&w, "reject", Qt::QueuedConnection);
  }
  // Apply pressed: the module write runs to its end, then the wizard closes.
  static void ApplyAndClose(TController& c, TWizardSetupWiFiZUV6x0WxD& w) {
    w.btnApplyKE->click();
    EXPECT_TRUE(Idle(c));
    Close(w);
  }
  // What the simulated module holds now.
  sim::SimKESettings Held() {
    sim::SimKESettings held;
    logger.withModule([&](sim::SimKEModule& m) { held = m.settings; });
    return held;
  }

  LocalAddresses addresses;
};

TEST_F(Module6x0, ScannedNetworkAndUnlockedKeyReachTheModuleExactly) {
  if (!zuv::test::FakeNetworkManager::Available()) GTEST_SKIP() << "no dbus-daemon";
  zuv::test::FakeNetworkManager nm;
  nm.fake.aps = {{"Cafe:5G", 80, 0x188}, {"A&B", 40, 0}, {std::string(30, 'L'), 20, 0}};
  const std::string why = nm.Start("zuvwizard");
  ASSERT_TRUE(why.empty()) << why;
  std::unique_ptr<IWlanSource> scan = NetworkManagerWlanSource(nm.address);
  TWizardSetupWiFiZUV6x0WxD::WlanSource = scan.get();
  logger.withModule(HoldOldNetwork);
  TControllerZUV6x0WxD* c = Plug6x0();
  ASSERT_NE(c, nullptr);
  // The connection test reads the module first.
  ASSERT_TRUE(Run(*c, orderReadCfgKE));
  ASSERT_EQ(c->ZUVSetup()->WLAN_CFG_SSID, "OldNet");

  QStringList menu;
  QString shownSsid, keyBeforeUnlock, hostAfterPick, pickedAmpersand;
  bool keyMasked = false, keyLockedAtFirst = false;
  ScriptedAnswerer answers;
  answers.add(In<TWizardSetupWiFiZUV6x0WxD>([&](TWizardSetupWiFiZUV6x0WxD& w) {
    shownSsid = w.edtWLAN_CFG_SSID->text();
    keyBeforeUnlock = w.edtWLAN_CFG_PWD->text();
    keyLockedAtFirst = w.edtWLAN_CFG_PWD->isReadOnly();
    keyMasked = w.edtWLAN_CFG_PWD->echoMode() == QLineEdit::Password;
    w.btnWLAN_CFG_SSIDClick(false);
    const QList<QAction*> entries = w.popWifiSetupSSID->actions();
    for (QAction* a : entries) menu << a->text();
    if (entries.size() == 3) {
      EXPECT_FALSE(entries[2]->isEnabled()) << "a name the field would cut is not offered";
      entries[1]->trigger();
      pickedAmpersand = w.edtWLAN_CFG_SSID->text();
      entries[0]->trigger();
    }
    // The destination: the local address picked by keyboard.
    w.cmbWLAN_CFG_HOST->setFocus();
    QTest::keyClick(w.cmbWLAN_CFG_HOST, Qt::Key_Down);
    QTest::keyClick(w.cmbWLAN_CFG_HOST, Qt::Key_Down);
    hostAfterPick = w.cmbWLAN_CFG_HOST->currentText();
    w.btnWriteKey->click();
    QTest::keyClicks(w.edtWLAN_CFG_PWD, "twelve-chars");
    w.btnApplyKE->click();
    EXPECT_FALSE(w.btnApplyKE->isEnabled()) << "the write runs";
    // The write, then the timer's read.
    EXPECT_TRUE(Idle(*c));
    w.tmrStateUpdateTimerTimer();
    EXPECT_TRUE(ChainEnded(*c, w));
    w.btnApplyKE->setFocus();
    w.accept();
  }));
  TWizardSetupWiFiZUV6x0WxD wizard;
  wizard.ShowModalZuvCfg(c);
  EXPECT_TRUE(answers.done());

  EXPECT_EQ(shownSsid, "OldNet");
  EXPECT_TRUE(keyBeforeUnlock.isEmpty()) << "the module's key is never shown";
  EXPECT_TRUE(keyLockedAtFirst);
  EXPECT_TRUE(keyMasked);
  // The menu shows "&" as itself; the entry carries the name whole.
  EXPECT_EQ(menu, (QStringList{"Cafe:5G", "A&&B", QString(30, 'L')}));
  EXPECT_EQ(pickedAmpersand, "A&B");
  EXPECT_EQ(hostAfterPick, "192.168.1.5");
  const sim::SimKESettings held = Held();
  EXPECT_EQ(held.ssid, "Cafe:5G");
  EXPECT_EQ(held.key, "twelve-chars");
  EXPECT_EQ(held.host, "192.168.1.5");
  // Nothing keeps the key once the wizard is closed.
  EXPECT_EQ(c->ZUVSetup()->WLAN_CFG_PWD, "");
  EXPECT_FALSE(c->ZUVSetup()->WLAN_CFG_PWD_WRITE);
  EXPECT_EQ(wizard.WorkAs<TZUV6x0WxD>()->WLAN_CFG_PWD, "");
  EXPECT_TRUE(wizard.edtWLAN_CFG_PWD->text().isEmpty());
}

TEST_F(Module6x0, ShortOrEmptyKeyIsNeverWrittenToTheModule) {
  logger.withModule([](sim::SimKEModule& m) { m.settings.key = "old-key-77"; });
  TControllerZUV6x0WxD* c = Plug6x0();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(Run(*c, orderReadCfgKE));
  QString refusal;
  ScriptedAnswerer answers;
  // A seven-character key is refused before any order.
  answers.add(In<TWizardSetupWiFiZUV6x0WxD>([](TWizardSetupWiFiZUV6x0WxD& w) {
    w.btnWriteKey->click();
    QTest::keyClicks(w.edtWLAN_CFG_PWD, "seven-7");
    QMetaObject::invokeMethod(w.btnApplyKE, "click", Qt::QueuedConnection);
  }));
  answers.add(BoxStep(&refusal, "OK"));
  // Unlocked and emptied: the network name goes, the key stays.
  answers.add(In<TWizardSetupWiFiZUV6x0WxD>([&](TWizardSetupWiFiZUV6x0WxD& w) {
    EXPECT_TRUE(w.btnApplyKE->isEnabled());
    w.edtWLAN_CFG_PWD->clear();
    w.edtWLAN_CFG_SSID->setText("NewNet");
    ApplyAndClose(*c, w);
  }));
  TWizardSetupWiFiZUV6x0WxD wizard;
  wizard.ShowModalZuvCfg(c);
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(refusal, "The network key must have 8 to 27 characters.");
  const sim::SimKESettings held = Held();
  EXPECT_EQ(held.ssid, "NewNet");
  EXPECT_EQ(held.key, "old-key-77");
}

TEST_F(Module6x0, ANameAndHostLongerThanTheFieldsTakeAreWrittenBackWhole) {
  // The module holds what a setup write gave it, longer than the wizard's
  // own fields take; writing only the key must not cut them.
  const std::string ssid(28, 'N'), host(56, 'h');
  logger.withModule([&](sim::SimKEModule& m) {
    m.settings.ssid = ssid;
    m.settings.host = host;
  });
  TControllerZUV6x0WxD* c = Plug6x0();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(Run(*c, orderReadCfgKE));
  ASSERT_EQ(c->ZUVSetup()->WLAN_CFG_SSID, ssid);
  ScriptedAnswerer answers;
  answers.add(In<TWizardSetupWiFiZUV6x0WxD>([&](TWizardSetupWiFiZUV6x0WxD& w) {
    w.btnWriteKey->click();
    QTest::keyClicks(w.edtWLAN_CFG_PWD, "twelve-chars");
    ApplyAndClose(*c, w);
  }));
  TWizardSetupWiFiZUV6x0WxD wizard;
  wizard.ShowModalZuvCfg(c);
  EXPECT_TRUE(answers.done());
  const sim::SimKESettings held = Held();
  EXPECT_EQ(held.key, "twelve-chars");
  EXPECT_EQ(held.ssid, ssid);
  EXPECT_EQ(held.host, host);
}

TEST_F(Module6x0, BlePasswordReachesTheRecordSectionOnTheNextWrite) {
  logger.setModule(1, 0x0004);
  TControllerZUV6x0WxD* c = Plug6x0();
  ASSERT_NE(c, nullptr);
  auto* setup = dynamic_cast<TViewSetupZUV6x0WxD*>(Open(*c));
  ASSERT_NE(setup, nullptr);
  ASSERT_TRUE(c->ZUVSetup()->hasBLE());
  ASSERT_FALSE(c->ZUVSetup()->hasWLAN());
  QString refusal;
  bool shownWhileHeld = false, maskedAfter = false, groupOffWhileRunning = false;
  ScriptedAnswerer answers;
  answers.add(In<TWizardSetupBLEZUV6x0WxD>([](TWizardSetupBLEZUV6x0WxD& w) {
    // The module holds no password: the field shows none, not "0000".
    EXPECT_TRUE(w.edtBLEPwd->text().isEmpty());
    w.edtBLEPwd->setText("12a4");
    QMetaObject::invokeMethod(w.btnApplyKE, "click", Qt::QueuedConnection);
  }));
  answers.add(BoxStep(&refusal, "OK"));
  answers.add(In<TWizardSetupBLEZUV6x0WxD>([&](TWizardSetupBLEZUV6x0WxD& w) {
    EXPECT_FALSE(c->ZUVSetup()->Sections().RecordSection().isChanged) << "a refused password changes nothing";
    w.edtBLEPwd->setText("1234");
    EXPECT_EQ(w.btnSeePassword->accessibleName(), "Show password");
    QTest::mousePress(w.btnSeePassword, Qt::LeftButton);
    shownWhileHeld = w.edtBLEPwd->echoMode() == QLineEdit::Normal;
    QTest::mouseRelease(w.btnSeePassword, Qt::LeftButton);
    maskedAfter = w.edtBLEPwd->echoMode() == QLineEdit::Password;
    w.btnApplyKE->click();
    groupOffWhileRunning = !w.cgbBLEPwd->isEnabled();
    // 12, then 9, then 11 enable the page again.
    EXPECT_TRUE(ChainEnded(*c, w));
    EXPECT_TRUE(w.cgbBLEPwd->isEnabled());
    Close(w);
  }));
  // The Setup view's connection test reads the module, then opens the wizard.
  const TDateTime before = c->SetupLastChanged;
  setup->btnConfZUVBLEOnePageSetup->trigger();
  EXPECT_TRUE(WaitFor([&] { return answers.done() && !c->HasPendingWork() && c->SetupLastChanged != before; }, 30000));
  EXPECT_EQ(refusal.trimmed(), "The password must be empty or consist of exactly 4 digits.");
  EXPECT_TRUE(shownWhileHeld);
  EXPECT_TRUE(maskedAfter);
  EXPECT_TRUE(groupOffWhileRunning);
  EXPECT_EQ(c->ZUVSetup()->BLE_PWD, "1234");
  EXPECT_TRUE(c->ZUVSetup()->Sections().RecordSection().isChanged);
  EXPECT_NE(logger.settings().blePwd, PasswordToWord("1234")) << "the module order writes nothing on BLE";

  // The view offers the write; its Apply carries the password.
  ASSERT_TRUE(setup->btnConfZUVApplyAll->isEnabled());
  setup->btnConfZUVApplyAll->trigger();
  ASSERT_TRUE(Idle(*c));
  EXPECT_EQ(logger.settings().blePwd, PasswordToWord("1234"));
  EXPECT_FALSE(c->ZUVSetup()->Sections().RecordSection().isChanged);
}

// The wizard is closed right after its timer started a state read; the
// read is completed without its window and the next order runs.
template <class W>
void CloseDuringStateRead(TController& c) {
  bool runningAtClose = false;
  ScriptedAnswerer answers;
  answers.add(In<W>([&](W& w) {
    w.tmrStateUpdateTimerTimer();
    runningAtClose = c.isOrderExecuting() && c.ActiveOrder() == orderReadKE;
    w.reject();
  }));
  {
    W wizard;
    wizard.ShowModalZuvCfg(&c);
  }
  EXPECT_TRUE(answers.done());
  EXPECT_TRUE(runningAtClose);
  EXPECT_TRUE(Idle(c)) << "the read is completed without its window";
  ASSERT_TRUE(c.startOrder(orderReadKE, 0)) << "the next module order runs";
  EXPECT_TRUE(Idle(c));
}

TEST_F(Module6x0, ClosingTheWlanWizardDuringItsStateReadLeavesTheControllerFree) {
  TControllerZUV6x0WxD* c = Plug6x0();
  ASSERT_NE(c, nullptr);
  CloseDuringStateRead<TWizardSetupWiFiZUV6x0WxD>(*c);
}

TEST_F(Module6x0, ClosingTheBleWizardDuringItsStateReadLeavesTheControllerFree) {
  logger.setModule(1, 0x0004);
  TControllerZUV6x0WxD* c = Plug6x0();
  ASSERT_NE(c, nullptr);
  CloseDuringStateRead<TWizardSetupBLEZUV6x0WxD>(*c);
}

}  // namespace
}  // namespace zuv::gui::test
