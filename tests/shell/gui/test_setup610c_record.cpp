// The ZUV610C record wizard offscreen against the ZUV610C simulator:
// opened by the Setup view's Recording button or through the controller,
// Finish with "Apply", and what the logger holds afterwards.
#include <QComboBox>
#include <QRadioButton>

#include "core/ucZuvDlg.h"
#include "drivers/zuv610c/gui/uViewSetupZUV610c.h"
#include "drivers/zuv610c/gui/uWizardSettingsRecordZUV610c.h"
#include "drivers/zuv610c/gui/uWizardsZUV610c.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "tests/shell/gui/setup_support.h"

namespace zuv::gui::test {
namespace {

class RecordWizard610cWindow : public SetupView {
 protected:
  // The logger's controller with its Setup view open and idle.
  TController* Open() {
    TController* c = Plug();
    if (c == nullptr) return nullptr;
    // The call names the base class because this Open hides the inherited one. A view of another
    // type gives null from the cast, and the caller gets null just as for a failed plug.
    setup = dynamic_cast<TViewSetupZUV610c*>(SetupView::Open(*c));
    return setup ? c : nullptr;
  }
  // Filled by Open, for the tests that press the view's buttons; null until then.
  TViewSetupZUV610c* setup = nullptr;
};

TEST_F(RecordWizard610cWindow, BlueButtonStartAndStopAtTenSecondsIsAppliedToTheLogger) {
  TController* c = Open();
  ASSERT_NE(c, nullptr);
  // The wait further down looks for start mode 3. If the logger began with it, that wait could end
  // before anything was written.
  ASSERT_NE(logger.settings().startMode, 3);
  std::vector<int> pages;
  QString rateText;
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<TWizardSettingsRecordZUV610c*>(m);
    if (w == nullptr) return false;
    // The page is noted before the first step and after each further one, so the list shows the
    // whole path through the wizard, including any page that came up unexpectedly.
    pages.push_back(w->currentId());
    Next(*w);
    pages.push_back(w->currentId());
    QComboBox* rate = w->findChild<QComboBox*>("cbxRate0");
    // The rate is looked up by its text, so the test does not depend on its place in the list. The
    // text is read back to show that the entry was found.
    rate->setCurrentIndex(rate->findText("10s"));
    rateText = rate->currentText();
    // Options, limits choice (none), then the record page.
    for (int i = 0; i < 3; ++i) {
      Next(*w);
      pages.push_back(w->currentId());
    }
    // These two choices have to arrive in the logger as start mode 3 and stop mode 3.
    w->rbnRecStart2->click();
    w->chkOnlyStart->setChecked(true);
    Next(*w);
    pages.push_back(w->currentId());
    w->chkApplySettings->setChecked(true);
    FinishLater(*w);
    return true;
  });
  setup->btnConfRecord->trigger();
  EXPECT_TRUE(answers.done());
  using W = TWizardSettingsRecord;
  EXPECT_EQ(pages, (std::vector<int>{W::pgWizardStart, W::pgChannels, W::pgFamilyOptions, W::pgLimitsUse, W::pgRecord,
                                     W::pgWizardFinish}));
  EXPECT_EQ(rateText, "10s");
  ASSERT_TRUE(WaitFor([&] { return !c->HasPendingWork() && logger.settings().startMode == 3; }, 20000));
  const auto s = logger.settings();
  EXPECT_EQ(s.startMode, 3);
  EXPECT_EQ(s.stopMode, 3);
  ASSERT_FALSE(s.tasks.empty());
  // 10 × 512 = 5120. In the same unit, the 1024 expected of the second task is 2 s.
  EXPECT_EQ(s.tasks[0].measRate, 5120u);  // 10 s in 1/512 s
  // The untouched task keeps its rate.
  EXPECT_EQ(s.tasks[1].measRate, 1024u);
}

TEST_F(RecordWizard610cWindow, FinishRefusesAStartTimeThatHasComeTooCloseMeanwhile) {
  TController* c = Open();
  ASSERT_NE(c, nullptr);
  QString message;
  bool backOnRecordPage = false;
  ScriptedAnswerer answers;
  // Shared by both steps, since the second needs the wizard while the message box is the active
  // window. The 30.0 / 86400 below is thirty seconds as a fraction of a day, well under the two
  // minutes required.
  TWizardSettingsRecordZUV610c* wizard = nullptr;
  // Passed on the page; then the time is made one that lies too close.
  answers.add(StartMovedCloseBeforeFinish(wizard, 30.0 / 86400));
  answers.add([&](QWidget* m) {
    // The box step is built and run on the spot: until the box is up it returns false and this
    // step waits. Once the box is answered, the wizard's page can be read and the wizard closed.
    if (!BoxStep(&message, "OK")(m)) return false;
    backOnRecordPage = wizard->currentId() == TWizardSettingsRecord::pgRecord;
    QMetaObject::invokeMethod(wizard, "reject", Qt::QueuedConnection);
    return true;
  });
  const auto before = logger.settings();
  EXPECT_EQ(c->StartWizard(WizardSettingsRecordZUV610c()), mrCancel);
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(message, "The selected start time is invalid. Select a time that is at least two minutes in the future.");
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().RecordSection().isChanged);
  EXPECT_EQ(logger.settings().startMode, before.startMode);
}

using OwnModelWizard610c = OwnModelWizard<TWizardSettingsRecordZUV610c, TZUV610c>;

// Two channels of one task "Temp"; REC_OPT2 as given.
std::unique_ptr<TZUV610c> TwoChannels(std::uint16_t opt2) {
  auto m = CreateObject<TZUV610c>();
  m->REC_OPT2 = opt2;
  AddOneTaskOfChannels<TChannelZUV610c, TMTaskZUV610c>(*m, 2);
  return m;
}

// With thresholds off, both Next and Back must pass over the grid page. After the choice is
// changed, the same Next has to stop there.
TEST_F(RecordWizard610cWindow, NoThresholdsPassOverTheGridBothWaysAndAChangeOfMindSetsThem) {
  using W = TWizardSettingsRecord;
  OwnModelWizard610c w(*TwoChannels(0x01));
  ASSERT_TRUE(w.setValues());
  w.show();
  while (w.currentId() != W::pgLimitsUse) w.next();
  EXPECT_TRUE(w.rbtnUseLimitsNoAll->isChecked());
  w.next();
  EXPECT_EQ(w.currentId(), W::pgRecord);
  w.back();
  EXPECT_EQ(w.currentId(), W::pgLimitsUse);
  w.rbtnUseLimitsEdit->click();
  w.next();
  EXPECT_EQ(w.currentId(), W::pgLimitsEdit);
  // Called directly, without a controller. Bit 0x04 switches the thresholds on, so 0x01 becomes
  // 0x05 and the bit that was already set must stay.
  w.ApplyWizzard();
  EXPECT_EQ(w.WorkAs<TZUV610c>()->REC_OPT2, 0x05);
}

TEST_F(RecordWizard610cWindow, AThresholdThatHoldsNoNumberKeepsTheGridOpenAndIsNamed) {
  auto m = TwoChannels(0x04);  // thresholds on
  OwnModelWizard610c w(*m);
  ASSERT_TRUE(w.setValues());
  w.show();
  while (w.currentId() != TWizardSettingsRecord::pgLimitsEdit && w.nextId() >= 0) w.next();
  // The loop also ends when no page is left, so reaching the grid has to be checked before its
  // cells are used.
  ASSERT_EQ(w.currentId(), TWizardSettingsRecord::pgLimitsEdit);
  // The second row belongs to the channel the message names, "T2 (ID 2)". The text holds a comma
  // and a point, so it is no number with either separator.
  w.qgTableLimits->item(1, 3)->setText("1,2.5");
  QString message;
  ScriptedAnswerer answers;
  // The answer is set up first because the call to next does not return until the message box has
  // been closed.
  answers.add(BoxStep(&message, "OK"));
  w.next();
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(message, "The field \u201cT2 (ID 2)\u201d does not hold a number.");
  EXPECT_EQ(w.currentId(), TWizardSettingsRecord::pgLimitsEdit);
  // A negative threshold is a valid number, so the same cell now lets the wizard move on to the
  // record page.
  w.qgTableLimits->item(1, 3)->setText("-2.5");
  w.next();
  EXPECT_EQ(w.currentId(), TWizardSettingsRecord::pgRecord);
}

}  // namespace
}  // namespace zuv::gui::test
