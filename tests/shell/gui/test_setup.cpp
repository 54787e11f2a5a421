// The Setup view offscreen against a ZUV610C simulator on a pseudo-terminal:
// opened from the tile, its report preview, saving and loading
// configuration files, applying to a recording logger; and the two channel
// dialogs the device wizards open.
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "core/ubConfConvert.h"
#include "core/ubController.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "platform/UsbDevices.h"
#include "reports/gui/ucSetupReportPdf.h"
#include "reports/ucSetupReportRenderer.h"
#include "reports/zuv610c/uSetupReportBuilderZUV610c.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/uWizardLoadSettings.h"
#include "shell/gui/ufChannelCalc.h"
#include "shell/gui/ufChannelFormat.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufPDFPreview.h"
#include "shell/gui/ufSetup.h"
#include "tests/core/link_support.h"
#include "tests/shell/gui/gui_support.h"
#include "tests/shell/gui/setup_support.h"
#include "tests/sim/SimZUV610C.h"

namespace zuv::gui::test {
namespace {

// In the calls below, the first argument receives the text of the message box, or is null where
// the text does not matter; the second names the button to press.
const auto Box = BoxStep;

TEST_F(SetupView, ADoubleClickOnTheTileOpensTheSetupViewWithItsReport) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  TViewSetup* setup = Open(*c);
  ASSERT_NE(setup, nullptr);
  EXPECT_TRUE(setup->IsSetupViewOf(*c));
  EXPECT_EQ(c->GUI()->Setup, setup->Window());
  EXPECT_FALSE(setup->btnConfZUVApplyAll->isEnabled());
  EXPECT_TRUE(setup->btnConfZUVLoadFile->isEnabled());
  EXPECT_FALSE(setup->pnlTemporaryConfigChanged->isVisible());
  EXPECT_GT(c->SetupLastChanged, 0);
  // Its buttons are in the ribbon, named for screen readers.
  auto* apply = main->findChild<QToolButton*>("btnConfZUVApplyAll");
  ASSERT_NE(apply, nullptr);
  EXPECT_EQ(apply->accessibleName(), "Apply to data logger");
  EXPECT_NE(main->findChild<QToolButton*>("btnPreviewZoomIn"), nullptr);

  // The report: page 1 shown, from one file in the private folder.
  TFramePDFPreview* preview = setup->PDFPreview();
  EXPECT_GE(preview->Document()->pageCount(), 1);
  EXPECT_FALSE(preview->PreviewState()->isVisible());
  EXPECT_TRUE(preview->HandTool());
  ASSERT_EQ(PreviewFiles().size(), 1u);
  // Masking with all (0777) drops the set-ID and sticky bits, so the comparison demands exactly
  // 0700: nothing for group or others.
  EXPECT_EQ(fs::status(runtime + "/SetupPreview").permissions() & fs::perms::all, fs::perms::owner_all);
  const fs::path first = PreviewFiles().front();
  // Two refreshes leave the newest file alone.
  setup->updateView(viewUPDATE);
  setup->updateView(viewUPDATE);
  ASSERT_EQ(PreviewFiles().size(), 1u);
  // The count alone would also pass if the refreshes did nothing. The changed name shows that a
  // new file was written and the old one removed.
  EXPECT_NE(PreviewFiles().front(), first);
  EXPECT_EQ(PreviewFiles().front().string(), preview->PreviewFileName().toStdString());
  const qreal before = preview->Viewer()->zoomFactor();
  setup->btnPreviewZoomIn->trigger();
  EXPECT_GT(preview->Viewer()->zoomFactor(), before);
  setup->btnPreviewZoomFit->trigger();
  EXPECT_EQ(preview->Viewer()->zoomMode(), QPdfView::ZoomMode::FitToWidth);

  // Exit goes back to the Dataloggers view; the view stays for the next time.
  setup->btnViewExit->trigger();
  EXPECT_EQ(app->CurrentView(), view);
  EXPECT_EQ(Open(*c), setup);
  EXPECT_EQ(PreviewFiles().size(), 1u);
}

TEST_F(SetupView, AReportThatCannotBeMadeSaysWhyAndLeavesNoFile) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  TViewSetup* setup = Open(*c);
  ASSERT_NE(setup, nullptr);
  PreviewReportExportProc = [](TController&, const std::string& file) {
    std::ofstream(file) << "%PDF-1.4 half";
    throw std::runtime_error("The template is damaged.");
  };
  setup->updateView(viewUPDATE);
  TFramePDFPreview* preview = setup->PDFPreview();
  EXPECT_TRUE(preview->PreviewState()->isVisible());
  // The exception's what() text becomes the second line, below a fixed first line.
  EXPECT_EQ(preview->PreviewState()->text(), "Unable to generate the PDF preview.\nThe template is damaged.");
  // Opening the view had already produced a good report, so an empty folder means that the
  // previous preview is gone too, not just the half-written file.
  EXPECT_TRUE(PreviewFiles().empty());
  EXPECT_TRUE(preview->PreviewFileName().isEmpty());
  // Nothing loaded: zooming in and out changes nothing.
  const qreal f = preview->Viewer()->zoomFactor();
  preview->ZoomIn();
  preview->ZoomOut();
  EXPECT_EQ(preview->Viewer()->zoomFactor(), f);
}

TEST_F(SetupView, ConfigurationFilesSaveAndLoadForTheirOwnLoggerOnly) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  TViewSetup* setup = Open(*c);
  ASSERT_NE(setup, nullptr);
  // Saved before the name is edited below, so this file still holds the logger's original name.
  const std::string own = Save(*setup, *c, "SN777.zuvcfg610");
  std::string ini;
  ASSERT_TRUE(Conf2Ini(own, ini));
  EXPECT_EQ(TZUVIniFile(ini).ReadString("Info", "SN", ""), "777");

  // A file of another logger is refused with the text; nothing is loaded.
  std::string other = ini;
  // Only the first SN=777 is changed, and both strings have six characters, so the rest of the INI
  // text stays as it is. If the text were not found, find would return npos and replace would
  // throw std::out_of_range.
  other.replace(other.find("SN=777"), 6, "SN=778");
  const std::string foreign = dir + "/Documents/SN778.zuvcfg610";
  { std::ofstream(foreign, std::ios::binary) << IniToConf(other); }
  // A damaged file says why.
  const std::string damaged = dir + "/Documents/damaged.zuvcfg610";
  { std::ofstream(damaged, std::ios::binary) << "not a configuration file"; }
  TZUV610c& s = *dynamic_cast<TZUV610c*>(c->ZUVSetup());
  // EDITED is the marker for everything that follows: neither a refused file nor a load of another
  // section may overwrite it. Setting the name does not flag the device section as changed, which
  // is why Changed() can still be false after both refusals.
  ASSERT_TRUE(s.setZuvName("EDITED"));
  QString mismatch, broken;
  ScriptedAnswerer answers;
  // The answers are queued before the action is triggered, so they are in place when the dialogs
  // open: first the file dialog, then the message box.
  answers.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(foreign)));
  answers.add(Box(&mismatch, "OK"));
  setup->btnConfZUVLoadFile->trigger();
  ASSERT_TRUE(WaitFor([&] { return answers.done(); }));
  EXPECT_EQ(mismatch, "The data logger’s serial number does not match the one in the file. Both must match to apply "
                      "the configuration.");
  answers.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(damaged)));
  answers.add(Box(&broken, "OK"));
  setup->btnConfZUVLoadFile->trigger();
  ASSERT_TRUE(WaitFor([&] { return answers.done(); }));
  EXPECT_TRUE(broken.startsWith("The configuration file cannot be loaded: ")) << broken.toStdString();
  // The fixed beginning is 41 characters long, so more than 45 means that at least five characters
  // of an actual reason follow it.
  EXPECT_GT(broken.size(), 45) << broken.toStdString();
  EXPECT_TRUE(NoOrderButPolling(*c));
  EXPECT_EQ(s.ZUVNAME, "EDITED");
  EXPECT_FALSE(s.ConfigSections().Changed());

  // The own file with only the calibration ticked loads that section alone.
  bool finishBefore = true, finishAfter = false;
  answers.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(own)));
  answers.add([&](QWidget* m) {
    auto* w = dynamic_cast<TWizardLoadSettings*>(m);
    // Returning false tells the answerer that the step has not dealt with this widget; true
    // completes the step.
    if (!w) return false;
    finishBefore = w->btnFinish->isEnabled();
    auto* cal = w->findChild<QCheckBox*>("chkCfgGroupCalibration");
    auto* dev = w->findChild<QCheckBox*>("chkCfgGroupDevice");
    dev->setChecked(true);
    dev->setChecked(false);
    if (w->btnFinish->isEnabled()) return false;  // unticked again: Finish goes too
    cal->setChecked(true);
    finishAfter = w->btnFinish->isEnabled();
    // A queued call runs only after this step has returned to the event loop, so the wizard does
    // not close, nor the load begin, in the middle of the answerer's own callback.
    QMetaObject::invokeMethod(w->btnFinish, "click", Qt::QueuedConnection);
    return true;
  });
  setup->btnConfZUVLoadFile->trigger();
  ASSERT_TRUE(WaitFor([&] { return answers.done(); }));
  // The last answer can be given while the load is still under way, so the sections are read only
  // once the controller is idle.
  ASSERT_TRUE(Idle(*c));
  // Both flags start with the opposite of the expected value, so a step that never reached its
  // reads would fail here.
  EXPECT_FALSE(finishBefore);
  EXPECT_TRUE(finishAfter);
  EXPECT_TRUE(s.ConfigSections().Calibration().isChanged);
  EXPECT_FALSE(s.ConfigSections().Device().isChanged);
  EXPECT_FALSE(s.ConfigSections().RecordSection().isChanged);
  // The file carries the original name, so EDITED surviving shows that the device section was not
  // loaded along with the calibration.
  EXPECT_EQ(s.ZUVNAME, "EDITED");
  // Changes to apply: Apply and the notice.
  EXPECT_TRUE(setup->btnConfZUVApplyAll->isEnabled());
  EXPECT_TRUE(setup->pnlTemporaryConfigChanged->isVisible());
  EXPECT_EQ(setup->lblTemporaryConfigChanged->text(),
            "Configuration has changed and must be applied before it is reflected in the data logger.");
}

TEST_F(SetupView, ApplyOnARecordingLoggerAsksFirstAndStopsBeforeItWrites) {
  // Set before plugging in, so that the settings read on connection already report a running
  // recording, which the isRecordRunning check below relies on.
  logger.setRecordCtrl(1);
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  TViewSetup* setup = Open(*c);
  ASSERT_NE(setup, nullptr);
  TZUV610c& s = *dynamic_cast<TZUV610c*>(c->ZUVSetup());
  ASSERT_TRUE(c->isRecordRunning(s));
  ASSERT_TRUE(s.setZuvName("APPLIED"));
  // setZuvName changes only the value, so the section is flagged by hand; the refresh after it
  // then enables Apply.
  s.ConfigSections().Device().isChanged = true;
  setup->updateView(viewUPDATE);
  ASSERT_TRUE(setup->btnConfZUVApplyAll->isEnabled());

  QString question;
  ScriptedAnswerer answers;
  answers.add(Box(&question, "No"));
  // Cleared right before the trigger, so the empty log further down speaks only for what Apply
  // sent after the answer No.
  sim.clearLog();
  setup->btnConfZUVApplyAll->trigger();
  ASSERT_TRUE(WaitFor([&] { return answers.done(); }));
  EXPECT_EQ(question, "Recording is currently active. To apply the configuration, recording must be stopped. Do you "
                      "want to stop recording now?");
  EXPECT_TRUE(NoOrderButPolling(*c));
  EXPECT_TRUE(sim.frames().empty());

  answers.add(Box(nullptr, "Yes"));
  setup->btnConfZUVApplyAll->trigger();
  ASSERT_TRUE(WaitFor([&] { return answers.done(); }));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // anything after the name is ignored. The second condition is needed as well: the name may
  // already have arrived while the rest of the order is still running.
  ASSERT_TRUE(WaitFor([&] { return logger.settings().name.rfind("APPLIED", 0) == 0 && !c->HasPendingWork(); }, 20000))
      << logger.settings().name;
  // The value was set to 1 at the start of the test, so two clear low bits show that the recording
  // was really stopped.
  EXPECT_EQ(logger.recordCtrl() & 3, 0);
  EXPECT_FALSE(s.ConfigSections().Changed());
  EXPECT_FALSE(setup->btnConfZUVApplyAll->isEnabled());
}

TEST_F(SetupView, ALostPortDisablesTheLoggerButtonsAndItsReturnResumesOnce) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  TViewSetup* setup = Open(*c);
  ASSERT_NE(setup, nullptr);
  QString lost, back;
  ScriptedAnswerer answers;
  answers.add(Box(&lost, "OK"));
  usb->leave(sim.path());
  ASSERT_TRUE(WaitFor([&] { return answers.done(); }));
  sim.stop();  // unplugged: nothing answers on the old port any more
  EXPECT_EQ(lost, "The device’s COM port is no longer active. Please connect the device to enable the controls again!");
  EXPECT_TRUE(c->DisconnectedDuringSetup);
  EXPECT_FALSE(setup->btnConfZUVLoadFromDevice->isEnabled());
  EXPECT_FALSE(setup->btnConfZUVLoadFile->isEnabled());
  // A refresh meanwhile does not make Apply usable.
  c->ZUVSetup()->ConfigSections().Device().isChanged = true;
  setup->updateView(viewUPDATE);
  // The pending change and the lost port are judged separately: the notice still reports the
  // change, while the missing port keeps Apply disabled.
  EXPECT_FALSE(setup->btnConfZUVApplyAll->isEnabled());
  EXPECT_TRUE(setup->pnlTemporaryConfigChanged->isVisible());

  // The answerer can be done before the box has closed, so this waits until no modal widget is
  // left; otherwise the next step could meet the old box.
  ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
  // Back: the Dataloggers view activates the Setup view again once the
  // logger's port is identified (a logger that comes back changed is
  // replaced instead, which a re-plugged simulator may be taken for).
  c->setActivePort(true);
  answers.add(Box(&back, "OK"));
  setup->updateView(viewACTIVATE);
  ASSERT_TRUE(WaitFor([&] { return answers.done(); }));
  EXPECT_EQ(back, "The device’s COM port is active again. The interrupted setup has been resumed.");
  EXPECT_FALSE(c->DisconnectedDuringSetup);
  // The change flagged while the port was away is still pending, so Apply becomes usable as soon
  // as the setup resumes.
  EXPECT_TRUE(setup->btnConfZUVApplyAll->isEnabled());
  EXPECT_TRUE(setup->btnConfZUVLoadFromDevice->isEnabled());
  // Once: the next activation says nothing.
  const int shown = answers.answered();
  setup->updateView(viewACTIVATE);
  EXPECT_EQ(answers.answered(), shown);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SetupView, WriteWithStartAndSaveSavesEvenWhenTheStartFails) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  TViewSetup* setup = Open(*c);
  ASSERT_NE(setup, nullptr);
  TZUV610c& s = *dynamic_cast<TZUV610c*>(c->ZUVSetup());
  ASSERT_TRUE(s.setZuvName("STARTED"));
  s.ConfigSections().Device().isChanged = true;
  const std::string file = dir + "/Documents/after-start.zuvcfg610";
  // Takes the place of the file dialog: it fills in the path and returns true for a confirmed
  // choice. The path is captured by value, so the hook does not depend on the local string.
  SaveFileDialogProc = [file](const TSaveFileRequest&, std::string& chosen) {
    chosen = file;
    return true;
  };
  logger.setResults(0, 4);  // the logger refuses the start
  ASSERT_TRUE(c->startOrder(orderWriteSetupAndStartAndSave, setup->Window()));
  // The file can exist before it is completely written, so the test also waits for the order to
  // finish before it reads the content.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(file) && !c->HasPendingWork(); }, 20000));
  // The new name shows that the settings were written, and the clear low bits after it that the
  // refused start left the logger idle. The save must still have followed.
  EXPECT_EQ(logger.settings().name.rfind("STARTED", 0), 0u) << logger.settings().name;
  EXPECT_EQ(logger.recordCtrl() & 3, 0);
  std::string ini;
  ASSERT_TRUE(Conf2Ini(file, ini));
  EXPECT_EQ(TZUVIniFile(ini).ReadString("Info", "SN", ""), "777");
}

TEST_F(SetupView, TheVirtualCommandMakesALoggerFromAFileOnlyWhenSectionsAreChosen) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  TViewSetup* setup = Open(*c);
  ASSERT_NE(setup, nullptr);
  const std::string own = Save(*setup, *c, "SN777.zuvcfg610");
  setup->btnViewExit->trigger();
  // The baseline for the counts below: just the plugged logger.
  ASSERT_EQ(ControllerList().Count(), 1);

  // Cancelled in the wizard: the logger goes again.
  ScriptedAnswerer answers;
  answers.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(own)));
  answers.add([](QWidget* m) {
    auto* w = dynamic_cast<TWizardLoadSettings*>(m);
    if (!w) return false;
    // The rejection is queued too, so the wizard closes after the step has returned.
    QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    return true;
  });
  view->actVirtual->trigger();
  ASSERT_TRUE(WaitFor([&] { return answers.done(); }));
  EXPECT_EQ(ControllerList().Count(), 1);

  answers.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(own)));
  answers.add([](QWidget* m) {
    auto* w = dynamic_cast<TWizardLoadSettings*>(m);
    if (!w) return false;
    w->findChild<QCheckBox*>("chkCfgGroupDevice")->setChecked(true);
    QMetaObject::invokeMethod(w->btnFinish, "click", Qt::QueuedConnection);
    return true;
  });
  view->actVirtual->trigger();
  ASSERT_TRUE(WaitFor([&] { return answers.done(); }));
  ASSERT_EQ(ControllerList().Count(), 2);
  // The new logger is appended, so it sits at index 1 behind the plugged one at index 0.
  TController* v = ControllerList().getItem(1);
  EXPECT_TRUE(v->IsVirtual());
  // The file was saved from the plugged logger, so both entries carry the same serial number; the
  // virtual one must still be an entry of its own.
  EXPECT_EQ(v->ZuvPort().id_sn, kSN);
  EXPECT_EQ(v->ZuvPort().comport, "virtual");
  EXPECT_EQ(v->SettingsFile, own);
  EXPECT_NE(view->TileOf(*v), nullptr);
  // Only the section ticked in the wizard is marked in enqLoad; calibration was left unticked and
  // must stay unmarked.
  EXPECT_TRUE(v->ZUVSetup()->ConfigSections().Device().enqLoad);
  EXPECT_FALSE(v->ZUVSetup()->ConfigSections().Calibration().enqLoad);
}

// The channel dialogs, each case a few edits and the button pressed.
TEST_F(SetupView, ChannelDialogsEdgeCases) {
  TfrmChannelCalc calc(main.get());
  // A row holds two points, target value (out) against actual value (in), and the expected line
  // through them. For the first row the gain is (100 - 0) / (20 - 4) = 6.25 and the zero is 0 -
  // 6.25 * 4 = -25. Equal actual values would mean dividing by zero, and a lone "-" or "." is no
  // number, so those rows expect an error.
  struct CalcCase {
    const char *out1, *in1, *out2, *in2;
    bool computed;
    double gain, zero;
  } calcCases[] = {
      {"0", "4", "100", "20", true, 6.25, -25},
      {"1", "5", "2", "5", false, 0, 0},  // equal actual values
      {"-", "1", "2", "3", false, 0, 0},
      {".", "1", "2", "3", false, 0, 0},
  };
  for (const CalcCase& k : calcCases) {
    shell::TChannelCalcData d;
    d.sOutUnit = "m";
    // Neither 3 nor 4 is a result of the successful row, so these values reveal both a calculation
    // that was not stored and a failed one that overwrote the data.
    d.dGain = 3;
    d.dOfs = 4;
    QString error;
    ScriptedAnswerer answers;
    answers.add([&](QWidget* m) {
      // The same dialog object serves all rows, and comparing addresses keeps this step from
      // acting on another modal widget such as the error box.
      if (m != &calc) return false;
      calc.sedA1L_out->setText(k.out1);
      calc.sedA1L_adc->setText(k.in1);
      calc.sedA1H_out->setText(k.out2);
      calc.sedA1H_adc->setText(k.in2);
      QMetaObject::invokeMethod(calc.btnOK, "click", Qt::QueuedConnection);
      return true;
    });
    // A failed calculation shows a box and keeps the dialog open, so two more steps are needed;
    // without the cancel, Execute would not return.
    if (!k.computed) {
      answers.add(Box(&error, "OK"));
      // Still open after the box: cancelled.
      answers.add(Press(&calc, calc.btnCancel));
    }
    EXPECT_EQ(calc.Execute(d), k.computed) << k.out1 << " " << k.in1;
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(calc.lblOutName[0]->text(), "Target value");
    EXPECT_EQ(calc.lblOutUnit[1]->text(), "m");
    if (k.computed) {
      EXPECT_DOUBLE_EQ(d.dGain, k.gain);
      EXPECT_DOUBLE_EQ(d.dOfs, k.zero);
    } else {
      EXPECT_EQ(error, "Gain and offset cannot be calculated!");
      EXPECT_EQ(d.dGain, 3);
      EXPECT_EQ(d.dOfs, 4);
    }
  }

  TfrmChannelFormat format(main.get());
  shell::TChannelFormatData base;
  // Counted from 0: the caption expected for mode 2 calls this channel 4.
  base.channel = 3;
  // The trailing blanks are padding; the dialog is expected to show the name as "T1".
  base.sBaseName = "T1  ";
  base.sBaseUnit = "°C";
  // The number of decimals, which the dialog shows as the pattern 0.00.
  base.nBaseFmt = 2;
  base.sUserName = "Temp";
  base.sUserUnit = "K";
  base.dGain = 2;
  base.dOfs = 1;
  // The mode decides the caption and whether the check box is shown, which is the case for 0 and 1
  // but not for 2. The two failing rows use an empty gain and a lone minus sign.
  struct FormatCase {
    int mode;
    const char *unit, *gain;
    bool ok;
    const char* caption;
  } formatCases[] = {
      {0, "m", "1.5", true, "Custom base quantity settings"},
      {1, "m", "", false, "Custom output quantity settings"},  // an empty gain keeps the dialog open
      {2, "m", "-", false, "Gerätegrösse von Kanal 4 ändern"},
  };
  for (const FormatCase& k : formatCases) {
    // Each case works on a fresh copy, so values stored by an accepted dialog do not leak into the
    // next one.
    shell::TChannelFormatData d = base;
    d.mode = k.mode;
    bool tickedBefore = true, tickedAfter = false, checkShown = false;
    QString caption, error;
    ScriptedAnswerer answers;
    answers.add([&](QWidget* m) {
      if (m != &format) return false;
      caption = format.windowTitle();
      checkShown = format.chkUser->isVisibleTo(&format);
      tickedBefore = format.chkUser->isChecked();
      EXPECT_EQ(format.edtBaseName->text(), "T1");
      EXPECT_EQ(format.edtBaseFmt->text(), "0.00");
      format.medUserUnit->setText(k.unit);
      format.sedGain->setText(k.gain);
      // Read right after the edits and before OK: changing the texts must tick the box by itself,
      // even in mode 2, where it is hidden.
      tickedAfter = format.chkUser->isChecked();
      QMetaObject::invokeMethod(format.btnOK, "click", Qt::QueuedConnection);
      return true;
    });
    if (!k.ok) {
      answers.add(Box(&error, "OK"));
      answers.add(Press(&format, format.btnCancel));
    }
    EXPECT_EQ(format.Execute(d), k.ok) << k.mode;
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(caption, k.caption);
    EXPECT_EQ(checkShown, k.mode != 2);
    EXPECT_FALSE(tickedBefore);
    EXPECT_TRUE(tickedAfter);
    if (k.ok) {
      // On acceptance, unit and name are padded with blanks to six characters: "m" gains five and
      // "Temp" two.
      EXPECT_EQ(d.sUserUnit, "m     ");
      EXPECT_EQ(d.sUserName, "Temp  ");
      EXPECT_EQ(d.dGain, 1.5);
      EXPECT_TRUE(d.bUserName);
    } else {
      EXPECT_EQ(error, "Gain and offset must be numbers.");
      // After the cancel, the data must still hold the values from base, although the unit field
      // already showed "m".
      EXPECT_EQ(d.sUserUnit, "K");
      EXPECT_EQ(d.dGain, 2);
      EXPECT_FALSE(d.bUserName);
    }
  }

  // "..." takes the calculation's gain and zero, which ticks the box.
  shell::TChannelFormatData d = base;
  ScriptedAnswerer answers;
  // Three steps in the order of the dialogs: the button opens the calculation, its fields are
  // filled in and confirmed, and then the format dialog is confirmed.
  answers.add(Press(&format, format.spbCalc));
  answers.add([&](QWidget* m) {
    // Calc() is asked when the step runs, so the test does not depend on the calculation dialog
    // existing before the button is pressed.
    if (m != format.Calc()) return false;
    TfrmChannelCalc& c = *format.Calc();
    c.sedA1L_out->setText("0");
    c.sedA1L_adc->setText("4");
    c.sedA1H_out->setText("100");
    c.sedA1H_adc->setText("20");
    QMetaObject::invokeMethod(c.btnOK, "click", Qt::QueuedConnection);
    return true;
  });
  answers.add([&](QWidget* m) {
    // Until the calculated gain has arrived in the field, the step declines; pressing OK too early
    // would store the old gain of 2.
    if (m != &format || format.sedGain->text() != "6.25") return false;
    QMetaObject::invokeMethod(format.btnOK, "click", Qt::QueuedConnection);
    return true;
  });
  ASSERT_TRUE(format.Execute(d));
  // The points are those of the first calculation row, so the same 6.25 and -25 must replace the
  // gain of 2 and the zero of 1 from base.
  EXPECT_EQ(d.dGain, 6.25);
  EXPECT_EQ(d.dOfs, -25);
  EXPECT_TRUE(d.bUserName);
}

}  // namespace
}  // namespace zuv::gui::test
