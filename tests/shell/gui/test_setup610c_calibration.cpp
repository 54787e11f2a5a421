// The ZUV610C's calibration wizard offscreen against the simulator: edit one
// channel, measure a point of another, Finish with Apply, and what the
// logger then holds; a refused measurement and a dialog closed while its
// measurement runs.
#include <QPushButton>

#include "drivers/zuv610c/gui/uWizardSettingsCalibrationZUV610c.h"
#include "drivers/zuv610c/gui/uWizardsZUV610c.h"
#include "drivers/zuv610c/gui/ufChannelCalZUV610c.h"
#include "tests/shell/gui/calibration_support.h"
#include "tests/shell/gui/setup_support.h"

namespace zuv::gui::test {
namespace {

class Calibration610c : public SetupView {
 protected:
  void SetUp() override {
    SetupView::SetUp();
    PrepareCalibrationChannels(logger);
  }
  // The controller of the simulator, its Setup view open.
  TController* PlugAndOpen() {
    TController* c = Plug();
    if (c == nullptr || Open(*c) == nullptr) return nullptr;
    return c;
  }
};

TEST_F(Calibration610c, MeasureP2ThenFinishWithApplyWritesTheRoundedLiveValue) {
  TController* c = PlugAndOpen();
  ASSERT_NE(c, nullptr);
  QString p1Actual, title;
  bool secondMeasureRefused = false, okWhileMeasuring = true;
  ScriptedAnswerer answers;
  // Channel 1 first: an empty P1 set value blocks OK, then a new one.
  QString notANumber;
  answers.add(EditRow("1"));
  answers.add(InDialog([](TfrmChannelCal& d) {
    d.medA1L_out->clear();
    QMetaObject::invokeMethod(d.btnOK, "click", Qt::QueuedConnection);
    return true;
  }));
  answers.add(BoxStep(&notANumber, "OK"));
  answers.add(SetP1SetpointAndOk("1.5"));
  // Channel 2: Measure P2; while it runs nothing else can start. The step
  // waits in the dialog until the measurement has ended.
  answers.add(EditRow("2"));
  answers.add(MeasureP2ThenOk(
      c,
      [&](TfrmChannelCal& d) {
        title = d.windowTitle();
        p1Actual = d.medA1L_adc->text();
        okWhileMeasuring = d.btnOK->isEnabled();
        secondMeasureRefused = d.Measure().Running() && !d.btnMeasureP1->isEnabled() && !d.btnMeasureP2->isEnabled();
      },
      [&](TfrmChannelCal& d) {
        EXPECT_EQ(d.medA1H_adc->text(), "48.24");
        EXPECT_EQ(d.medA1L_adc->text(), p1Actual);
      }));
  answers.add(InWizard([](TWizardSettingsCalibration& w) {
    const int row = w.RowOfChannel(1);
    EXPECT_EQ(w.btvChannels->CellText(row, ccP2I), "48.24");
    EXPECT_EQ(w.btvChannels->CellText(w.RowOfChannel(0), ccP1S), "1.5");
    while (w.currentPage() != w.wzpWizardFinish) w.next();
    EXPECT_EQ(w.windowTitle(), "Calibration wizard");
    EXPECT_EQ(w.lblFinishInfo->text(), "If you do not select an option, the configuration will be stored temporarily "
                                       "and displayed in the software. You can apply it to the data logger or save it "
                                       "as a file later.");
    w.chkApplySettings->setChecked(true);
    QMetaObject::invokeMethod(&w, "accept", Qt::QueuedConnection);
    return true;
  }));
  EXPECT_EQ(c->StartWizard(WizardSettingsCalibrationZUV610c()), 111111);
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(notANumber, "The field \u201cReference point 1: Setpoint\u201d does not hold a number.");
  EXPECT_EQ(title, "Channel calibration 2 : T2");
  EXPECT_EQ(p1Actual, "10.50");
  EXPECT_TRUE(secondMeasureRefused);
  EXPECT_FALSE(okWhileMeasuring);

  ASSERT_TRUE(WaitFor([&] { return logger.settings().channels[1].P2I == 48.24f && !c->HasPendingWork(); }, 20000))
      << logger.settings().channels[1].P2I;
  const sim::Sim610Settings s = logger.settings();
  EXPECT_EQ(s.channels[1].P1S, 10.0f);
  EXPECT_EQ(s.channels[1].P1I, 10.5f);
  EXPECT_EQ(s.channels[1].P2S, 50.0f);
  // The adjustment of channel 1 entered before the measurement went too.
  EXPECT_EQ(s.channels[0].P1S, 1.5f);
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().Changed());
}

TEST_F(Calibration610c, ARefusedMeasurementLeavesOkUsableAndAClosedDialogLeavesTheLoggerFree) {
  TController* c = PlugAndOpen();
  ASSERT_NE(c, nullptr);
  const TZuvChannelCal before = c->ZUVSetup()->Channels()[1]->Cal;
  bool okAfterRefusal = false;
  QString p1Actual;
  ScriptedAnswerer answers;
  answers.add(EditRow("2"));
  answers.add(InDialog([&](TfrmChannelCal& d) {
    // The logger takes no orders now: the measurement is refused.
    c->ReplacementPending = true;
    d.btnMeasureP1->click();
    c->ReplacementPending = false;
    okAfterRefusal = d.btnOK->isEnabled() && d.btnMeasureP1->isEnabled() && !d.Measure().Running();
    p1Actual = d.medA1L_adc->text();
    // Measured again, then closed while the measurement runs.
    d.btnMeasureP1->click();
    EXPECT_TRUE(d.Measure().Running());
    QMetaObject::invokeMethod(d.btnCancel, "click", Qt::QueuedConnection);
    return true;
  }));
  answers.add(CancelWizard());
  EXPECT_EQ(c->StartWizard(WizardSettingsCalibrationZUV610c()), 2);
  EXPECT_TRUE(answers.done());
  EXPECT_TRUE(okAfterRefusal);
  EXPECT_EQ(p1Actual, "10.50");
  // The measurement ends on its own; the controller takes the next order.
  ASSERT_TRUE(Idle(*c));
  EXPECT_FALSE(frmChannelCalZUV610c().Measure().Running());
  const TZuvChannelCal after = c->ZUVSetup()->Channels()[1]->Cal;
  EXPECT_EQ(after.P1I, before.P1I);
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().Changed());
  EXPECT_TRUE(c->startOrder(orderUpdateLoggerState, view->Window()));
  EXPECT_TRUE(Idle(*c));
}

TEST_F(Calibration610c, TheLockedEditButtonOfAnOutputQuantityWarns) {
  TController* c = PlugAndOpen();
  ASSERT_NE(c, nullptr);
  auto& ch = dynamic_cast<TChannelSerial&>(*c->ZUVSetup()->Channels()[2]);
  ch.DispInfo.bEnabled = true;
  ch.DispInfo.sName = "Hum";
  QString warning, name;
  ScriptedAnswerer answers;
  answers.add(InWizard([&](TWizardSettingsCalibration& w) {
    while (w.currentPage() != w.wzpCalibration) w.next();
    const int row = w.RowOfChannel(2);
    name = w.btvChannels->CellText(row, ccChannelName);
    EXPECT_FALSE(w.btvChannels->Cell(row, ccEdit).enabled);
    QTimer::singleShot(0, &w, [&w, row] { w.btvChannels->clickButton(row, ccEdit); });
    return true;
  }));
  answers.add(BoxStep(&warning, "OK"));
  answers.add(CancelWizard());
  EXPECT_EQ(c->StartWizard(WizardSettingsCalibrationZUV610c()), 2);
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(name, "Hum");
  EXPECT_EQ(warning, "Calibration is not available while a custom output quantity is active for this channel.");
}

}  // namespace
}  // namespace zuv::gui::test
