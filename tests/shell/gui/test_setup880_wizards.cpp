// The ZUV880's device and record wizards offscreen, opened by the Setup
// view's buttons against a simulator through the real tool: the name
// check on Next and Finish, the port rows, Finish into the setup copy (and
// the view's refresh), the save at once, and the start checked against
// the clock when applying.
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>

#include "core/ucZuvDlg.h"
#include "drivers/zuv880/gui/uWizardSettingsDeviceZUV880.h"
#include "drivers/zuv880/gui/uWizardsZUV880.h"
#include "shell/gui/ufMain.h"
#include "shell/gui/ufPDFPreview.h"
#include "shell/settings/ubApplicationSettings.h"
#include "shell/setup/gui/ubWizardSettingsRecord.h"
#include "tests/shell/gui/setup880_support.h"

namespace zuv::gui::test {
namespace {

// Drives the two wizards through their pages and checks what Finish, a refusal or a cancel leaves
// behind. The answers are queued before a wizard is opened, because the call that opens it returns
// only once it has closed. The queued steps turn the pages and keep what they see in the test's
// locals, which are compared afterwards. Results are read from the setup copy, its changed marks
// and the view, and in the last test from the simulator's own storage. Times here count in days,
// so one minute is 1/1440.
constexpr TDateTime kMinute = 1.0 / 1440;

// Answers the next message box with OK and keeps its text; for boxes that
// come up inside a step of the scripted answerer.
void AnswerNextBox(QString* text) {
  // Has no parent and deletes itself once it has answered a box; until then it keeps polling.
  // Whatever `text` points to must live that long. One call answers one box.
  auto* t = new QTimer;
  t->setInterval(20);
  QObject::connect(t, &QTimer::timeout, [t, text] {
    // While only the wizard is open, it is the active modal widget; the cast then gives null and
    // the next tick looks again.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    *text = box->text();
    // Queued, so the box closes only after this handler has returned and the timer has stopped.
    QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
    t->stop();
    t->deleteLater();
  });
  t->start();
}

class Wizards880 : public Setup880 {
 protected:
  // Null when either the plug or the opening fails, so a test needs a single check before it uses
  // both `c` and `setup`.
  TControllerZUV880* OpenSetup() {
    TControllerZUV880* c = Plug(880301);
    if (c == nullptr) return nullptr;
    setup = Open(*c);
    return setup ? c : nullptr;
  }
  TViewSetupZUV880* setup = nullptr;
};

// Walks the name page through a refused Next, a good Next, a refused Finish and a repeat, with
// names one byte over the limit and exactly on it.
TEST_F(Wizards880, TheDeviceWizardRefusesANameOfMoreThanSixteenBytesAndFinishUpdatesTheView) {
  TControllerZUV880* c = OpenSetup();
  ASSERT_NE(c, nullptr);
  ASSERT_FALSE(setup->pnlTemporaryConfigChanged->isVisible());
  c->ZUVSetup()->FSettingsDeviceName = "Hall 3";
  // Two bytes per character make 16 bytes from 8 characters. With "A" added it is 17 bytes but
  // only 9 characters, so a check that counted characters would let it pass.
  const std::string sixteen = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";  // 8 x 2 bytes
  QString shownName, refusedOnNext, refusedOnFinish;
  QString afterRefusedNext, afterRefusedFinish, afterGoodNext;
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<TWizardSettingsDeviceZUV880*>(m);
    if (w == nullptr) return false;
    Next(*w);
    shownName = w->txtEdtDeviceName->text();
    w->txtEdtDeviceName->setText(QString::fromStdString(sixteen + "A"));
    // Must come before the Next that is refused: the box is modal and holds up that call until
    // something answers it.
    AnswerNextBox(&refusedOnNext);
    Next(*w);
    afterRefusedNext = w->currentPage()->objectName();
    w->txtEdtDeviceName->setText(QString::fromStdString(sixteen));
    Next(*w);
    afterGoodNext = w->currentPage()->objectName();
    // Finish checks again: a name made too long on the way back.
    w->back();
    w->txtEdtDeviceName->setText(QString::fromStdString(sixteen + "A"));
    // Calls the wizard's own next() instead of the Next helper used elsewhere. The name is too
    // long here, and the refusal is expected from Finish.
    w->next();
    AnswerNextBox(&refusedOnFinish);
    w->button(QWizard::FinishButton)->click();
    afterRefusedFinish = w->currentPage()->objectName();
    Next(*w);  // refused again, answered as before
    w->txtEdtDeviceName->setText(QString::fromStdString(sixteen));
    Next(*w);
    FinishLater(*w);
    return true;
  });
  QString lastBox;
  // The step meets three refusals, on Next, on Finish and on Next again, and each needs a call of
  // its own. The text of this one is not compared.
  AnswerNextBox(&lastBox);  // the second refused Next
  // Every preview the view renders, with the name the setup copy holds then.
  std::vector<std::string> previewed;
  // The capture takes the present hook before the assignment replaces it, so the preview is still
  // rendered. Installed after the view was opened, it counts only the previews that the wizard
  // causes.
  PreviewReportExportProc = [&previewed, original = PreviewReportExportProc](TController& ctl, const std::string& f) {
    previewed.push_back(dynamic_cast<const TZUV880&>(*ctl.ZUVSetup()).FSettingsDeviceName);
    if (original) original(ctl, f);
  };
  // Returns when the wizard has closed, which is why the results can be checked without waiting.
  setup->btnConfDevice->trigger();
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(shownName, "Hall 3");
  const QString refused = "The device name must not exceed 16 UTF-8 bytes. Some characters use more than one byte.";
  EXPECT_EQ(refusedOnNext, refused);
  EXPECT_EQ(refusedOnFinish, refused);
  EXPECT_EQ(afterRefusedNext, "wzpBasicSettingsGeneral");
  EXPECT_EQ(afterGoodNext, "wzpWizardFinish");
  EXPECT_EQ(afterRefusedFinish, "wzpBasicSettingsGeneral");
  // Both boxes unchecked: the setup copy holds the name, marked, and no
  // order ran; the view shows the unapplied change.
  EXPECT_EQ(c->ZUVSetup()->FSettingsDeviceName, sixteen);
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().Device().isChanged);
  EXPECT_TRUE(NoOrderButPolling(*c));
  EXPECT_TRUE(setup->pnlTemporaryConfigChanged->isVisible());
  // Comparing the whole list catches two errors: a second rendering would add an entry, and one
  // made before the copy was updated would hold "Hall 3".
  EXPECT_EQ(previewed, std::vector<std::string>{sixteen}) << "Finish renders the preview once, with the new name";
}

// Changes other settings of the setup copy behind the open wizard. A Finish that wrote back a full
// copy taken at the start would undo them.
TEST_F(Wizards880, TheDeviceWizardChangesOnlyTheNameOfTheSetupCopy) {
  TControllerZUV880* c = OpenSetup();
  ASSERT_NE(c, nullptr);
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<TWizardSettingsDeviceZUV880*>(m);
    if (w == nullptr) return false;
    Next(*w);
    w->txtEdtDeviceName->setText("Lab 7");
    // A setup read that ends while the wizard stands open.
    c->ZUVSetup()->FVamoPortRules.Set(0, "1m");
    c->ZUVSetup()->FRecordStoreMode = rsmLinearOnce;
    Next(*w);
    FinishLater(*w);
    return true;
  });
  // An accepted wizard returns 1, a rejected one mrCancel.
  EXPECT_EQ(c->StartWizard(WizardSettingsDeviceZUV880()), 1);
  EXPECT_TRUE(answers.done());
  const TZUV880& s = *c->ZUVSetup();
  EXPECT_EQ(s.FSettingsDeviceName, "Lab 7");
  ASSERT_NE(s.FVamoPortRules.Find(0), nullptr);
  EXPECT_EQ(*s.FVamoPortRules.Find(0), "1m");
  EXPECT_EQ(s.FRecordStoreMode, rsmLinearOnce);
  EXPECT_FALSE(s.ConfigSections().RecordSection().isChanged);
}

// The page is read before any Next, so it is the one the wizard opened on. The reject then shows
// that a cancelled wizard leaves no changed mark.
TEST_F(Wizards880, WithItsSkipSettingTheDeviceWizardOpensOnTheNamePage) {
  TControllerZUV880* c = OpenSetup();
  ASSERT_NE(c, nullptr);
  AppSettings()->FDeviceSettingsSkipFirstPage->Value = true;
  QString first;
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<TWizardSettingsDeviceZUV880*>(m);
    if (w == nullptr) return false;
    first = w->currentPage()->objectName();
    QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    return true;
  });
  EXPECT_EQ(c->StartWizard(WizardSettingsDeviceZUV880()), mrCancel);
  EXPECT_EQ(first, "wzpBasicSettingsGeneral");
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().Device().isChanged);
}

// Starts from a setup that differs from what the wizard will choose on each page: ring store, a
// period outside the usual list, and a rule for a sensor. A value left over from before would
// therefore show up in the checks.
TEST_F(Wizards880, TheRecordWizardSavesAtOnceAndHandsTheSetupToTheSetupCopy) {
  TControllerZUV880* c = OpenSetup();
  ASSERT_NE(c, nullptr);
  c->ZUVSetup()->FRecordStoreMode = rsmRing;
  c->ZUVSetup()->FVamoPortRules.Set(2, "15s");
  c->ZUVSetup()->FVamoSensorRules.Set(4242, "1m");
  // The port index counts from 0, so this sensor belongs to the second row, captioned "Port 2".
  // The tags in its name show whether the label treats it as markup.
  c->ZUVSetup()->FVamoSensors.Add({4242, "ab", "<b>Fan</b>", 1, "1m"});
  const TDateTime now = EncodeDateTime(2031, 3, 4, 10, 7, 0, 0);
  // A fixed clock makes the proposed start predictable.
  RecordWizardClockZUV880 = [now] { return now; };
  const std::string file = dir + "/Documents/SN880301.zuvcfg880";
  SaveFileDialogProc = [file](const TSaveFileRequest&, std::string& chosen) {
    chosen = file;
    return true;
  };
  std::vector<std::string> savedFiles;
  TSamplePeriodRulesZUV880 savedRules;
  TDateTime savedStart = 0;
  // Stands in for the real save and writes no file. It copies the rules and the start during the
  // call, as `copy` is only a reference.
  RecordWizardSaveProcZUV880 = [&](const std::string& f, const TZUV880& copy) {
    savedFiles.push_back(f);
    savedRules.copyFrom(copy.FVamoPortRules);
    savedStart = copy.FStartAt;
    return true;
  };
  std::vector<QString> pages, port3Items;
  QString port1Caption, port2Label, proposed, transferCaption;
  bool startNowEnabled = true;
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<TWizardSettingsRecordZUV880*>(m);
    if (w == nullptr) return false;
    // Four pages are left with Next; the fifth, where the settings are applied or saved, is
    // handled after the loop.
    for (int i = 0; i < 4; ++i) {
      pages.push_back(w->currentPage()->objectName());
      if (w->currentPage() == w->wzpSamplePeriods) {
        EXPECT_EQ(w->FRows.size(), 8u);
        port1Caption = w->FRows[0].ComboBox->accessibleName();
        // The sensor's name as the logger reports it, shown as plain text.
        auto* form = qobject_cast<QFormLayout*>(w->FRows[1].ComboBox->parentWidget()->layout());
        auto* label = form ? qobject_cast<QLabel*>(form->labelForField(w->FRows[1].ComboBox)) : nullptr;
        // Stays empty unless the label is set to plain text, so the comparison below also checks
        // the format.
        if (label && label->textFormat() == Qt::PlainText) port2Label = label->text();
        // Collected before any choice is made. The 15 s rule is not among the ten usual periods
        // and is expected as an extra entry at the end.
        for (int k = 0; k < w->FRows[2].ComboBox->count(); ++k) port3Items.push_back(w->FRows[2].ComboBox->itemText(k));
        EXPECT_EQ(w->FRows[2].ComboBox->currentText(), "15 s");
        // An entry that is missing gives index -1, which clears the selection; the later checks of
        // the rules would then fail.
        w->FRows[0].ComboBox->setCurrentIndex(w->FRows[0].ComboBox->findText("30 s"));
        for (std::size_t p = 1; p < 8; ++p) w->FRows[p].ComboBox->setCurrentIndex(w->FRows[p].ComboBox->findText("10 s"));
      } else if (w->currentPage() == w->wzpMemoryBehavior) {
        EXPECT_TRUE(w->rbContinueRecording->isChecked());
        w->rbStopRecording->click();
      } else if (w->currentPage() == w->wzpStartTime) {
        // click() also emits clicked(), as a user's click does; setChecked() would not.
        w->chkSetStartTime->click();
        proposed = w->dtEdtStartAt->text();
      }
      Next(*w);
    }
    pages.push_back(w->currentPage()->objectName());
    transferCaption = w->chkApplySettings->text();
    // Ticked only to see whether it makes the immediate start available, then unticked so that
    // Finish saves without writing to the logger.
    w->chkApplySettings->setChecked(true);
    startNowEnabled = w->chkStartRecordingNow->isEnabled();
    w->chkApplySettings->setChecked(false);
    w->chkSaveSettings->setChecked(true);
    FinishLater(*w);
    return true;
  });
  std::vector<std::string> previewed;
  PreviewReportExportProc = [&previewed, original = PreviewReportExportProc](TController& ctl, const std::string& f) {
    const std::string* port0 = dynamic_cast<const TZUV880&>(*ctl.ZUVSetup()).FVamoPortRules.Find(0);
    previewed.push_back(port0 ? *port0 : "");
    if (original) original(ctl, f);
  };
  setup->btnConfRecord->trigger();
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(previewed, std::vector<std::string>{"30s"}) << "Finish renders the preview with the new setup";
  EXPECT_EQ(pages, (std::vector<QString>{"wzpWizardStart", "wzpSamplePeriods", "wzpMemoryBehavior", "wzpStartTime",
                                         "wzpApplyConfiguration"}));
  EXPECT_EQ(port1Caption, "Port 1");
  EXPECT_EQ(port2Label, "Port 2: <b>Fan</b>");
  EXPECT_EQ(port3Items, (std::vector<QString>{"1 s", "2 s", "5 s", "10 s", "30 s", "1 min", "5 min", "10 min", "30 min",
                                              "1 h", "15 s"}));
  // Ticked at 10:07: the second quarter-hour boundary, 10:30.
  EXPECT_EQ(proposed, "04/03/2031  10:30");
  EXPECT_EQ(transferCaption, "Transfer configuration to the data logger and start recording on 04/03/2031 at 10:30");
  EXPECT_FALSE(startNowEnabled) << "a scheduled start leaves no start now";
  // Saved at once with the new setup; no order.
  EXPECT_EQ(savedFiles, std::vector<std::string>{file});
  EXPECT_EQ(*savedRules.Find(0), "30s");
  EXPECT_EQ(*savedRules.Find(7), "10s");
  // 10:07 plus 23 minutes is 10:30. The sum is a fraction of a day in floating point, hence the
  // comparison with tolerance.
  EXPECT_DOUBLE_EQ(savedStart, now + 23 * kMinute);
  const TZUV880& s = *c->ZUVSetup();
  EXPECT_EQ(*s.FVamoPortRules.Find(0), "30s");
  EXPECT_EQ(*s.FVamoPortRules.Find(2), "10s");
  EXPECT_EQ(s.FVamoSensorRules.Count(), 0);
  EXPECT_EQ(s.FRecordStoreMode, rsmLinear);
  EXPECT_DOUBLE_EQ(s.FStartAt, now + 23 * kMinute);
  EXPECT_TRUE(s.ConfigSections().RecordSection().isChanged);
  EXPECT_TRUE(NoOrderButPolling(*c));
  EXPECT_TRUE(setup->pnlTemporaryConfigChanged->isVisible());
}

TEST_F(Wizards880, TheRecordWizardChecksTheStartAgainstTheClockWhenApplying) {
  TControllerZUV880* c = OpenSetup();
  ASSERT_NE(c, nullptr);
  TDateTime now = EncodeDateTime(2031, 3, 4, 10, 0, 0, 0);
  // Captured by reference, so the step can move the clock while the wizard is open.
  RecordWizardClockZUV880 = [&now] { return now; };
  QString refused;
  QString pageAfter;
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<TWizardSettingsRecordZUV880*>(m);
    if (w == nullptr) return false;
    while (w->currentPage() != w->wzpStartTime) Next(*w);
    w->chkSetStartTime->setChecked(true);
    // 10:05 with the clock at 10:00 is far enough ahead to pass Next. Once the clock reads 10:04,
    // the same start falls short of the two minutes.
    w->dtEdtStartAt->setDateTime(WizardDateTimeToQt(now + 5 * kMinute));
    Next(*w);
    w->chkApplySettings->setChecked(true);
    // The wizard stands open for four minutes: the start is one minute off.
    now += 4 * kMinute;
    AnswerNextBox(&refused);
    w->button(QWizard::FinishButton)->click();
    pageAfter = w->currentPage()->objectName();
    QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    return true;
  });
  EXPECT_EQ(c->StartWizard(WizardSettingsRecordZUV880()), mrCancel);
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(refused, "The selected start time is invalid. Select a time that is at least two minutes in the future.");
  EXPECT_EQ(pageAfter, "wzpStartTime");
  // The refused Finish and the cancel after it leave the setup copy without a start.
  EXPECT_EQ(c->ZUVSetup()->FStartAt, 0);
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().RecordSection().isChanged);
  EXPECT_TRUE(NoOrderButPolling(*c)) << "no write was started";
}

// Keeps the name in the software first and transfers it with the recording setup, so one apply has
// to write both changes.
TEST_F(Wizards880, BothWizardsWriteThroughTheToolAndTheLoggerRecords) {
  TControllerZUV880* c = Plug(880302);
  ASSERT_NE(c, nullptr);
  // Opened as a user opens it: the tile's double-click reads the setup.
  QTest::mouseDClick(view->TileOf(*c), Qt::LeftButton, {}, QPoint(200, 100));
  ASSERT_TRUE(WaitFor(
      [&] {
        // Assigned anew on each poll, and null until the Setup view is the current one. The view
        // may be there before the read has ended, hence the second condition.
        setup = dynamic_cast<TViewSetupZUV880*>(app->CurrentView());
        return setup != nullptr && !c->HasPendingWork();
      },
      30000));
  ASSERT_TRUE(setup->btnConfDevice->isEnabled());
  const std::string sixteen = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";
  ScriptedAnswerer answers;
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<TWizardSettingsDeviceZUV880*>(m);
    if (w == nullptr) return false;
    Next(*w);
    w->txtEdtDeviceName->setText(QString::fromStdString(sixteen));
    Next(*w);
    FinishLater(*w);  // kept in the software
    return true;
  });
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<TWizardSettingsRecordZUV880*>(m);
    if (w == nullptr) return false;
    Next(*w);
    for (std::size_t p = 0; p < 8; ++p)
      w->FRows[p].ComboBox->setCurrentIndex(w->FRows[p].ComboBox->findText(p == 0 ? "30 s" : "10 s"));
    while (w->currentPage() != w->wzpApplyConfiguration) Next(*w);
    w->chkApplySettings->setChecked(true);
    w->chkStartRecordingNow->setChecked(true);
    FinishLater(*w);
    return true;
  });
  setup->btnConfDevice->trigger();
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().Device().isChanged);
  setup->btnConfRecord->trigger();
  EXPECT_TRUE(answers.done());
  Sim880Logger& logger = *sims.back();
  const auto recording = [&] {
    bool a = false;
    logger.flash.Edit([&](zuvsim::FlashStore& f) { a = f.active; });
    return a;
  };
  // A running recording is not enough: the setup copy is compared below, so the work still queued
  // has to end too.
  ASSERT_TRUE(WaitFor([&] { return !c->HasPendingWork() && recording(); }, 60000));
  const auto blocks = logger.settings.State().blocks;
  ASSERT_EQ(blocks.count(2), 1u);
  // The name fills all 16 bytes, so exactly that many are compared and no terminator is expected.
  EXPECT_EQ(std::string(blocks.at(2).begin(), blocks.at(2).begin() + 16), sixteen);
  // Written and read back: nothing pending, the periods as chosen, no
  // sensor rules; the buttons follow the recording.
  const TZUV880& s = *c->ZUVSetup();
  EXPECT_FALSE(s.ConfigSections().Changed());
  EXPECT_EQ(s.FSettingsDeviceName, sixteen);
  EXPECT_EQ(*s.FVamoPortRules.Find(0), "30s");
  EXPECT_EQ(*s.FVamoPortRules.Find(7), "10s");
  EXPECT_EQ(s.FVamoSensorRules.Count(), 0);
  EXPECT_TRUE(WaitFor([&] { return !setup->btnConfRecord->isEnabled(); }, 5000)) << "a recording disables the wizards";
  EXPECT_FALSE(setup->pnlTemporaryConfigChanged->isVisible());
}

}  // namespace
}  // namespace zuv::gui::test
