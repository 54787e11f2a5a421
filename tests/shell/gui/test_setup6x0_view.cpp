// The ZUV6x0WxD's Setup view, tile and calibration offscreen against the
// simulator: the buttons a WLAN and a BLE logger get, what pending changes
// block, the connection test's read of the module configuration, the
// tile's icons and lines, and a calibration from the grid to the logger.
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QWizard>

#include "drivers/zuv6x0wxd/gui/uFrameDataloggerZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uViewSetupZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/uWizardsZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/ufChannelCalZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/setup/uSetupViewZUV6x0WxD.h"
#include "shell/gui/ubQtText.h"
#include "tests/shell/gui/calibration_support.h"
#include "tests/shell/gui/setup_support.h"

namespace zuv::gui::test {
namespace {

class Setup6x0 : public SetupView6x0 {
 protected:
  TViewSetupZUV6x0WxD* PlugAndOpen() {
    c = Plug();
    return c ? dynamic_cast<TViewSetupZUV6x0WxD*>(Open(*c)) : nullptr;
  }
  // The ribbon's button of the view's action `name`.
  QToolButton* Button(const char* name) { return main->findChild<QToolButton*>(name); }
  QStringList Names(const QList<QAction*>& actions) {
    QStringList names;
    for (QAction* a : actions) names << a->objectName();
    return names;
  }
  // Presses the connection-test button and waits until the view has
  // refreshed after the read; true when it has. Any wizard or box that came
  // up meanwhile is closed and named in `modals`.
  bool RunConnectionTest(QAction* button, QStringList& modals) {
    ScriptedAnswerer watch;
    watch.add([&](QWidget* m) {
      if (qobject_cast<QWizard*>(m) || qobject_cast<QMessageBox*>(m)) {
        modals << m->objectName() + ":" + m->windowTitle();
        QMetaObject::invokeMethod(m, "close", Qt::QueuedConnection);
      }
      return false;
    });
    const TDateTime before = c->SetupLastChanged;
    button->trigger();
    return WaitFor([&] { return !c->HasPendingWork() && c->SetupLastChanged != before; }, 30000);
  }
  const TZUV6x0WxD* Setup() const { return dynamic_cast<const TZUV6x0WxD*>(c->ZUVSetup()); }
  TController* c = nullptr;
};

TEST_F(Setup6x0, AWLANLoggerGetsTheWLANTestAndPendingChangesBlockAsTheyShould) {
  TViewSetupZUV6x0WxD* setup = PlugAndOpen();
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(Names(setup->WizardsToolbar().actions),
            (QStringList{"btnConfRecord", "btnConfDevice", "btnConfCalibration"}));
  QStringList support;
  for (const auto& bar : setup->Toolbars())
    if (bar.caption == Tr(rsSupport).trimmed()) support = Names(bar.actions);
  EXPECT_EQ(support, (QStringList{"btnConfZUVBLEOnePageSetup", "btnConfZUVWiFiSetup", "btnConfHelp"}));
  ASSERT_NE(Button("btnConfZUVWiFiSetup"), nullptr);
  EXPECT_FALSE(Button("btnConfZUVWiFiSetup")->isHidden());
  EXPECT_TRUE(Button("btnConfZUVBLEOnePageSetup")->isHidden());
  EXPECT_EQ(Button("btnConfZUVWiFiSetup")->text(), "Connection test");
  // The two tests read alike; a screen reader names the module of each.
  EXPECT_EQ(Button("btnConfZUVWiFiSetup")->accessibleName(), "Connection test (Wi-Fi module)");
  EXPECT_EQ(Button("btnConfZUVBLEOnePageSetup")->accessibleName(), "Connection test (BLE module)");
  // Both setup wizards are there.
  EXPECT_TRUE(setup->btnConfRecord->isEnabled());
  EXPECT_TRUE(setup->btnConfDevice->isEnabled());
  EXPECT_TRUE(setup->btnConfCalibration->isEnabled());

  // What each pending change blocks: the test any, the calibration wizard
  // device and recording changes.
  const QString blockedTest = Q(std::string(kConnectionTestBlockedZUV6x0WxD));
  TCfgManager& sections = c->ZUVSetup()->ConfigSections();
  const struct {
    TConfigSection* section;
    QAction* button;
    QString warning;  // empty: the wizard opens
  } cases[] = {
      {&sections.Calibration(), setup->btnConfZUVWiFiSetup, blockedTest},
      {&sections.Calibration(), setup->btnConfCalibration, ""},
      {&sections.Device(), setup->btnConfZUVWiFiSetup, blockedTest},
      {&sections.Device(), setup->btnConfCalibration, Tr(rsThereAreUnappliedChangesTo)},
      {&sections.RecordSection(), setup->btnConfCalibration, Tr(rsThereAreUnappliedChangesTo)},
  };
  for (const auto& k : cases) {
    k.section->isChanged = true;
    QString warning, opened;
    ScriptedAnswerer answers;
    answers.add([&](QWidget* m) {
      auto* box = qobject_cast<QMessageBox*>(m);
      if (box) warning = box->text();
      opened = m->objectName();
      QMetaObject::invokeMethod(m, box ? "accept" : "reject", Qt::QueuedConnection);
      return true;
    });
    k.button->trigger();
    EXPECT_TRUE(WaitFor([&] { return answers.done(); }));
    EXPECT_EQ(warning, k.warning) << k.button->objectName().toStdString();
    if (k.warning.isEmpty()) {
      EXPECT_EQ(opened, "WizardSettingsCalibrationZUV6x0WxD");
    }
    EXPECT_TRUE(NoOrderButPolling(*c));
    k.section->isChanged = false;
  }

  // A port that goes away takes the tests with it, and brings them back.
  setup->disableDataloggerDependedControls();
  EXPECT_FALSE(Button("btnConfZUVWiFiSetup")->isEnabled());
  EXPECT_FALSE(setup->btnConfZUVApplyAll->isEnabled());
  setup->enableDataloggerDependedControls();
  EXPECT_TRUE(Button("btnConfZUVWiFiSetup")->isEnabled());
}

TEST_F(Setup6x0, TheWLANConnectionTestReadsTheModuleIntoTheSetupCopy) {
  TViewSetupZUV6x0WxD* setup = PlugAndOpen();
  ASSERT_NE(setup, nullptr);
  // The module is set up anew after the setup was read.
  logger.withModule([](sim::SimKEModule& m) {
    m.settings.ssid = "Cafe:5G";
    m.settings.host = "192.168.1.5";
  });
  ASSERT_NE(Setup()->WLAN_CFG_SSID, "Cafe:5G");
  const int before = logger.transparentRequests();
  QStringList modals;
  ASSERT_TRUE(RunConnectionTest(setup->btnConfZUVWiFiSetup, modals));
  EXPECT_GT(logger.transparentRequests(), before);
  EXPECT_EQ(Setup()->WLAN_CFG_SSID, "Cafe:5G");
  EXPECT_EQ(Setup()->WLAN_CFG_HOST, "192.168.1.5");
  // The module wizard follows the read once it is built; until then the
  // view only refreshes.
  if (!WizardSetupWiFiZUV6x0WxD()) {
    EXPECT_TRUE(modals.isEmpty()) << modals.join(", ").toStdString();
  }
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().Changed());
}

TEST_F(Setup6x0, ABLELoggerGetsTheBLETestWhoseReadLeavesTheModuleLinkAlone) {
  logger.setModule(1, 0x0004);
  TViewSetupZUV6x0WxD* setup = PlugAndOpen();
  ASSERT_NE(setup, nullptr);
  EXPECT_FALSE(Button("btnConfZUVBLEOnePageSetup")->isHidden());
  EXPECT_TRUE(Button("btnConfZUVWiFiSetup")->isHidden());
  QStringList modals;
  const int before = logger.transparentRequests();
  ASSERT_TRUE(RunConnectionTest(setup->btnConfZUVBLEOnePageSetup, modals));
  EXPECT_EQ(logger.transparentRequests(), before);
  if (!WizardSetupBLEZUV6x0WxD()) {
    EXPECT_TRUE(modals.isEmpty()) << modals.join(", ").toStdString();
  }
}

TEST_F(Setup6x0, TheTileShowsTheModuleIconsAndWhatAnArmedLoggerWaitsFor) {
  sim::Sim6Settings s = logger.settings();
  s.startMode = 3;  // the blue button
  s.recOpt = 1;     // stop when full
  logger.setSettings(s);
  logger.setRecordCtrl(1);
  c = Plug();
  ASSERT_NE(c, nullptr);
  auto* tile = dynamic_cast<TFrameDataloggerZUV6x0WxD*>(view->TileOf(*c));
  ASSERT_NE(tile, nullptr);
  EXPECT_FALSE(tile->imgWLAN->isHidden());
  EXPECT_TRUE(tile->imgBLE->isHidden());
  EXPECT_FALSE(tile->imgSDCard->isHidden());
  EXPECT_TRUE(tile->imgPIN->isHidden());
  EXPECT_EQ(tile->imgWLAN->accessibleName(), "Wi-Fi module");
  EXPECT_TRUE(tile->lblModel->text().contains("ZUV610W2D")) << tile->lblModel->text().toStdString();
  EXPECT_EQ(tile->lblRecordStatus->text().trimmed(), Tr(rsArmed).trimmed());
  EXPECT_TRUE(tile->lblStatus[0]->text().contains("Start"));
  EXPECT_EQ(tile->lblStatus[1]->text(), "Waiting for button press");
  EXPECT_TRUE(tile->lblStatus[2]->text().contains("Memory"));
  EXPECT_EQ(tile->lblStatus[3]->text(), "Stop when full");
  tile->enableFrame(false);
  for (QLabel* l : {tile->imgWLAN, tile->imgBLE, tile->imgSDCard, tile->imgPIN}) EXPECT_TRUE(l->isHidden());
  tile->updateView(viewUPDATE);
  EXPECT_FALSE(tile->imgWLAN->isHidden());
}

class Calibration6x0 : public SetupView6x0 {
 protected:
  void SetUp() override {
    SetupView6x0::SetUp();
    PrepareCalibrationChannels(logger);
  }
};

TEST_F(Calibration6x0, EditMeasureAndSwitchThenFinishWithApplyWritesEveryChannel) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  auto* setup = dynamic_cast<TViewSetupZUV6x0WxD*>(Open(*c));
  ASSERT_NE(setup, nullptr);
  // The logger does not let channel 3's values be measured or edited.
  c->ZUVSetup()->Channels()[2]->bCalAllowed = false;
  bool vamoListed = true, lockedValues = false;
  QString p2Actual, p1Actual;
  ScriptedAnswerer answers;
  // Channel 1: a new P1 set value.
  answers.add(EditRow("1"));
  answers.add(SetP1SetpointAndOk("1.5"));
  // Channel 2: Measure P2; the step waits in the dialog until it has ended.
  answers.add(EditRow("2"));
  answers.add(MeasureP2ThenOk(
      c, [&](TfrmChannelCal& d) { p1Actual = d.medA1L_adc->text(); },
      [&](TfrmChannelCal& d) { p2Actual = d.medA1H_adc->text(); }));
  // Channel 3: the values stay locked, the switch still works.
  answers.add(EditRow("3"));
  answers.add(InDialog([&](TfrmChannelCal& d) {
    lockedValues = !d.medA1L_out->isEnabled() && !d.medA1H_adc->isEnabled() && !d.btnMeasureP1->isEnabled() &&
                   !d.btnMeasureP2->isEnabled() && d.chkUserCal->isEnabled() && d.btnOK->isEnabled();
    d.chkUserCal->setChecked(true);
    QMetaObject::invokeMethod(d.btnOK, "click", Qt::QueuedConnection);
    return true;
  }));
  answers.add(InWizard([&](TWizardSettingsCalibration& w) {
    // The plug-in sensor's channel (4) has no row.
    vamoListed = w.RowOfChannel(3) >= 0;
    EXPECT_EQ(w.btvChannels->CellText(w.RowOfChannel(1), ccP2I), "48.24");
    while (w.currentPage() != w.wzpWizardFinish) w.next();
    w.chkApplySettings->setChecked(true);
    QMetaObject::invokeMethod(&w, "accept", Qt::QueuedConnection);
    return true;
  }));
  setup->btnConfCalibration->trigger();
  EXPECT_TRUE(answers.done());
  EXPECT_FALSE(vamoListed);
  EXPECT_TRUE(lockedValues);
  EXPECT_EQ(p1Actual, "10.50");
  EXPECT_EQ(p2Actual, "48.24");
  ASSERT_TRUE(WaitFor([&] { return logger.settings().channels[1].P2I == 48.24f && !c->HasPendingWork(); }, 20000))
      << logger.settings().channels[1].P2I;
  const sim::Sim6Settings s = logger.settings();
  EXPECT_EQ(s.channels[1].P1I, 10.5f);
  EXPECT_EQ(s.channels[1].P2S, 50.0f);
  EXPECT_EQ(s.channels[0].P1S, 1.5f);
  EXPECT_EQ(s.channels[2].calEnable, 1);
  EXPECT_EQ(s.channels[0].calEnable, 0);
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().Changed());
  EXPECT_FALSE(frmChannelCal().Measure().Running());
}

TEST_F(Calibration6x0, FinishWithoutAnActionMarksTheCalibrationAndTheViewOffersApply) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  auto* setup = dynamic_cast<TViewSetupZUV6x0WxD*>(Open(*c));
  ASSERT_NE(setup, nullptr);
  ASSERT_FALSE(setup->btnConfZUVApplyAll->isEnabled());
  ScriptedAnswerer answers;
  answers.add(InWizard([](TWizardSettingsCalibration& w) {
    while (w.currentPage() != w.wzpWizardFinish) w.next();
    QMetaObject::invokeMethod(&w, "accept", Qt::QueuedConnection);
    return true;
  }));
  setup->btnConfCalibration->trigger();
  EXPECT_TRUE(answers.done());
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().Calibration().isChanged);
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().Device().isChanged);
  EXPECT_TRUE(setup->btnConfZUVApplyAll->isEnabled());
  EXPECT_FALSE(setup->pnlTemporaryConfigChanged->isHidden());
  EXPECT_TRUE(NoOrderButPolling(*c));
}

}  // namespace
}  // namespace zuv::gui::test
