// The Dataloggers view offscreen, with a fake USB source and ZUV610C
// simulators on pseudo-terminals: tiles on arrival, the removal of lost
// loggers, and read-outs of several loggers through the selection wizard.
// ZUV880 simulators arrive as ZUV880 USB devices and are identified through
// the real tool.
#include <QAccessible>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>
#include <QFileDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <set>
#include <typeinfo>

#include "core/gui/QtTranslations.h"
#include "core/uControllerUNSUPPORTED.h"
#include "core/ubConvert.h"
#include "core/ubController.h"
#include "datafiles/gui/ufDataFiles.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "drivers/zuv880/gui/uFrameDataloggerZUV880.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "platform/ChildProcess.h"
#include "platform/UsbDevices.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufViews.h"
#include "tests/core/link_support.h"
#include "tests/shell/gui/gui_support.h"
#include "tests/shell/gui/setup880_support.h"
#include "tests/sim/SimZUV610C.h"
#include "tests/sim/zuv880/flash/attach.h"
#include "tests/sim/zuv880/settings/settingsstore.h"
#include "tests/sim/zuv880/sim.h"

namespace zuv::gui::test {
namespace {

namespace fs = std::filesystem;

// One simulated ZUV610C on its pty.
struct SimLogger {
  // The simulator is built before the logger model is attached to it. Members are initialised in
  // the order they are declared, so `sim` has to stay above `logger`, which is a reference into
  // what `Attach` made for it.
  explicit SimLogger(std::uint32_t sn) : sim(sim::SimZUV610C::Identity(sn)), logger(sim::SimZUV610C::Attach(sim)) {}
  sim::SerialLoggerSim sim;
  sim::SimZUV610C& logger;
};

// Makes a recording of `count` samples, one minute apart at 512 ticks a second. The first field of
// the samples cycles through 0, 1, 2, and the values climb by 7 and wrap below 2000: sample 285
// holds 1995, sample 286 holds 2. With `count` 0 the recording has a start and no samples.
sim::Sim610Recording Recording(std::int64_t start, int count) {
  sim::Sim610Recording r{start, {}};
  std::int64_t t = start;
  for (int i = 0; i < count; ++i) {
    // The time moves on before the sample is stored, so the first sample lies one minute (30720
    // ticks) after `start` and the last one `count` minutes after it.
    t += 512 * 60;
    r.samples.push_back({i % 3, t, static_cast<std::int16_t>(i * 7 % 2000)});
  }
  return r;
}

class Dataloggers : public GuiFixture {
 protected:
  // Registers the ZUV610C family alone; a test with ZUV880 loggers sets the tool path and
  // registers that family and the unsupported placeholder itself before it plugs one in. Detection
  // starts last, when the view that receives the arrivals exists.
  void SetUp() override {
    GuiFixture::SetUp();
    RegisterZUV610c();
    main = MakeMainForm();
    app = std::make_unique<TGUIApplication>(*main);
    view = app->DataloggersView();
    view->StartUsbDetection(usb);
  }
  // The program is closed first, while the simulators still answer; then the clock lets go of them
  // and they are stopped. The hook and the limit scale are process-wide, so they are put back here
  // for the next test, even when a failed assertion has ended this one early.
  void TearDown() override {
    CloseProgram(app, main);
    clock.attach(nullptr);
    for (auto& s : sims) s->sim.stop();
    SetupViewActiveProc = nullptr;
    TCliZUV880::SetLimitScale(1);
    GuiFixture::TearDown();
  }

  // Starts a simulator and plugs it in; returns its controller once the
  // initial read has finished and its tile takes clicks.
  TController* Plug(std::uint32_t sn, std::vector<sim::Sim610Recording> recordings = {}) {
    // Held by pointer, because the clock keeps the address of the simulator and `logger` refers to
    // it: when the vector grows, the pointers move and the simulators stay where they are.
    sims.push_back(std::make_unique<SimLogger>(sn));
    SimLogger& s = *sims.back();
    // Loaded before the port is announced, so the initial read already finds the recordings.
    if (!recordings.empty()) s.logger.loadRecordings(recordings);
    EXPECT_TRUE(s.sim.start());
    // Added to the simulators already on the clock, since a test may have several loggers plugged
    // in at once.
    clock.attachAlso(&s.sim);
    usb->arrive(FtdiDevice(s.sim.path(), "FT" + std::to_string(sn)));
    TController* found = WaitForReadyLogger(*view, sn);
    // An EXPECT, because ASSERT_NE returns without a value and cannot stand in a function that
    // returns one. The caller gets the null pointer and has to assert on it.
    EXPECT_NE(found, nullptr) << "SN" << sn;
    return found;
  }
  // The files in the default data folder, in no particular order, so a test that expects several
  // sorts their names. A folder that does not exist counts as empty, where the iterator alone
  // would throw.
  std::vector<fs::path> DataFiles() {
    std::vector<fs::path> files;
    const fs::path folder = dir + "/Documents/Dovrane/data";
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    return files;
  }
  // Answers the record selection wizard. With `selectAll` false, the ticks the wizard sets by
  // itself are kept: the newest recording of each logger. `loggers` receives the number of
  // top-level entries, one per logger, and may be null.
  static ScriptedAnswerer::Step FinishWizard(bool selectAll, int* loggers) {
    return [selectAll, loggers](QWidget* m) {
      if (m->objectName() != "WizardSelectRecords") return false;
      auto* tree = m->findChild<QTreeWidget*>("tvTree");
      if (loggers) *loggers = tree->topLevelItemCount();
      if (selectAll) m->findChild<QPushButton*>("btnSelectAll")->click();
      // Queued, so the click runs from the event loop after this step has returned, and the wizard
      // does not close while the step is still working on it.
      QMetaObject::invokeMethod(m->findChild<QPushButton*>("btnFinish"), "click", Qt::QueuedConnection);
      return true;
    };
  }
  static ScriptedAnswerer::Step Box(QString* text, const QString& button) { return BoxStep(text, button); }

  // Plugs in a ZUV880 simulator as the ZUV880's USB device; returns its
  // controller once its tile is there, nothing runs for it and the tile has
  // taken down the progress of its initial read (see Plug).
  TController* Plug880(std::uint32_t sn, bool locked) {
    // The tool path and the family must be set up before this call, since the arrival starts the
    // identification through the tool.
    sims880.push_back(std::make_unique<Sim880Logger>(sn, 1, locked));
    UsbSerialDevice d;
    d.devNode = sims880.back()->sim.Path();
    d.vendorId = kZUV880VID;
    d.productId = kZUV880PID;
    usb->arrive(d);
    TController* found = nullptr;
    // Polls the controller list instead of using `WaitForReadyLogger`, because the tile of a
    // locked logger never takes clicks. The wait therefore leaves `Clickable()` out and settles
    // for an idle controller whose tile shows no progress.
    EXPECT_TRUE(WaitFor(
        [&] {
          for (int i = 0; i < ControllerList().Count(); ++i) {
            TController* c = ControllerList().getItem(i);
            TFrameDatalogger* tile = view->TileOf(*c);
            // Matched by the serial number of the port, which the identification also supplies for
            // a locked logger, whose settings are not read.
            if (c->ZuvPort().id_sn == sn && tile && !c->HasPendingWork() && !tile->ProgressVisible()) found = c;
          }
          return found != nullptr;
        },
        30000))
        << "SN" << sn << " log: " << view->memComConnLog->toPlainText().toStdString() << " controllers "
        << ControllerList().Count();
    return found;
  }

  std::vector<std::unique_ptr<Sim880Logger>> sims880;  // outlive the controllers (cleared in TearDown)
  zuv::test::FastLinkClock clock;
  std::shared_ptr<FakeUsbDeviceSource> usb = std::make_shared<FakeUsbDeviceSource>();
  // Declared before `main` and `app`. Members are destroyed in reverse order, so the simulators go
  // after the program that talks to them.
  std::vector<std::unique_ptr<SimLogger>> sims;
  std::unique_ptr<TMainForm> main;
  // Built on `*main`, so it is declared after it and destroyed before it.
  std::unique_ptr<TGUIApplication> app;
  // Not owned here: it is the view that `app` hands out, and it is valid no longer than the
  // program runs.
  TViewDataloggers* view = nullptr;
};

// Follows one logger from its arrival to a tile that can be used: `Plug` returns after the initial
// read, so the labels, the log and the flags can be checked without further waiting. The two
// clicks then differ in x alone: 200 lies on the content, 40 in the tick-box column.
TEST_F(Dataloggers, ATileAppearsOnArrivalAndTheInitialReadRuns) {
  TController* c = Plug(777);
  ASSERT_NE(c, nullptr);
  TFrameDatalogger* tile = view->TileOf(*c);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(view->LoggerCount(), 1);
  EXPECT_EQ(tile->objectName(), "frmLoggerFrame_" + QString::number(c->ControllerID()));
  EXPECT_EQ(tile->lblSerialNumber->text(), "SN: 777");
  EXPECT_EQ(tile->lblMain->text(), "ZUV610 sim");
  EXPECT_FALSE(c->InitialReadPending);
  EXPECT_TRUE(tile->Clickable());
  EXPECT_FALSE(tile->ProgressVisible());
  EXPECT_TRUE(tile->lblStatus[0]->text().contains("Memory:")) << tile->lblStatus[0]->text().toStdString();
  EXPECT_TRUE(view->memComConnLog->toPlainText().contains("Serial number-777"));
  EXPECT_TRUE(view->memComConnLog->toPlainText().contains("Connected successfully."));

  // A click on the content selects the logger alone; the buttons follow.
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_TRUE(c->Selected);
  EXPECT_TRUE(view->actReadout->isEnabled());
  EXPECT_TRUE(view->actSetup->isEnabled());
  // A click on the tick-box column toggles it off again.
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, 100));
  EXPECT_FALSE(c->Selected);
  EXPECT_FALSE(view->actReadout->isEnabled());
}

// Drives the tiles with key presses and through the accessibility interface, without a mouse. The
// selection is checked on the controllers, on the tick box and on the read-out button, which must
// agree after each step.
TEST_F(Dataloggers, ATileIsReachedByKeyboardAndScreenReader) {
  TController* a = Plug(781);
  TController* b = Plug(782);
  ASSERT_TRUE(a && b);
  TFrameDatalogger* ta = view->TileOf(*a);
  TFrameDatalogger* tb = view->TileOf(*b);

  // Each tile is a stop of the tab chain, in the order of the tiles, and is
  // named by the logger's serial number and name.
  app->activateView(view, false);
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  ASSERT_TRUE(WaitFor([&] { return app->CurrentView() == view; }));
  ta->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(ta->hasFocus());
  QTest::keyClick(ta, Qt::Key_Tab);
  // Serial number 781 was plugged in first, so its tile comes first and Tab leads on to that of
  // 782.
  EXPECT_EQ(QApplication::focusWidget(), tb)
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(ta);
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->text(QAccessible::Name).contains("781")) << tile->text(QAccessible::Name).toStdString();
  EXPECT_TRUE(tile->text(QAccessible::Name).contains("ZUV610 sim")) << tile->text(QAccessible::Name).toStdString();

  // Space selects the logger, together with the others selected.
  QTest::keyClick(tb, Qt::Key_Space);
  QTest::keyClick(ta, Qt::Key_Space);
  EXPECT_TRUE(a->Selected);
  EXPECT_TRUE(b->Selected);
  EXPECT_TRUE(view->actReadout->isEnabled());

  // The tick is a check box that shows and toggles the selection.
  auto* tick = ta->findChild<QCheckBox*>("imgCheck");
  ASSERT_NE(tick, nullptr);
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(tick);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::CheckBox);
  EXPECT_TRUE(box->state().checked);
  EXPECT_FALSE(box->text(QAccessible::Name).isEmpty());
  ASSERT_NE(box->actionInterface(), nullptr);
  // Toggles through the accessibility action, the way a screen reader does it, and not through a
  // click. The tick box and the controller must both follow, while the other logger stays
  // selected.
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(a->Selected);
  EXPECT_FALSE(box->state().checked);
  EXPECT_TRUE(b->Selected);
  QTest::keyClick(tb, Qt::Key_Space);
  EXPECT_FALSE(b->Selected);
  EXPECT_FALSE(view->actReadout->isEnabled());
}

// Runs the removal on a clock of its own and calls the removal tick by hand, so the thirty seconds
// pass without waiting. The logger must survive at 29 s, survive at 31 s while its Setup view
// counts as active, and go at the next tick once it does not.
TEST_F(Dataloggers, ALoggerGoneForThirtySecondsIsRemovedUnlessItsSetupIsActive) {
  TController* c = Plug(778);
  ASSERT_NE(c, nullptr);
  std::uint64_t now = 1'000'000;
  // Installed before the port leaves, so that the loss is timed on this clock too. `now` is
  // captured by reference: adding to it moves the time, in milliseconds.
  SetTickCountProc([&now] { return now; });
  const std::string path = c->ZuvPort().comport;
  usb->leave(path);
  ASSERT_TRUE(WaitFor([&] { return !c->ActivePort(); }));
  EXPECT_TRUE(view->TileOf(*c)->lblStatus[1]->text().contains("No active port!"));
  EXPECT_TRUE(view->memComConnLog->toPlainText().contains("COM port disconnected. Device will be removed."));

  now += 29'000;
  view->loggerRemovalTick();
  EXPECT_EQ(ControllerList().Count(), 1);
  // 29,000 + 2,000 = 31,000 ms since the loss, past the limit; from here on the hook alone keeps
  // the logger.
  now += 2'000;
  SetupViewActiveProc = [](const TController&) { return true; };
  view->loggerRemovalTick();
  EXPECT_EQ(ControllerList().Count(), 1) << "its Setup view is active";
  SetupViewActiveProc = nullptr;
  view->loggerRemovalTick();
  EXPECT_EQ(ControllerList().Count(), 0);
  // The controller is gone as soon as the tick returns, but its tile may take a turn of the event
  // loop to be deleted, so the widgets are waited for.
  EXPECT_TRUE(WaitFor([&] { return view->LoggerCount() == 0 && view->fpnlLoggers->findChildren<TFrameDatalogger*>().isEmpty(); }));
}

// One read-out covers both loggers: the wizard lists them together, each writes a file of its own,
// and the closing question comes once for the whole run. Three recordings are stored but two files
// are expected, as the wizard ticks the newest of each logger.
TEST_F(Dataloggers, AReadOutOfTwoLoggersWritesTwoFilesAndAsksOnce) {
  // A day in logger ticks: 512 a second for 86400 seconds. Multiples of it place the recordings on
  // different days.
  const std::int64_t day = 512LL * 86400;
  TController* a = Plug(801, {Recording(day * 9000, 60), Recording(day * 9001, 40)});
  TController* b = Plug(802, {Recording(day * 9002, 30)});
  ASSERT_TRUE(a && b);
  // Both clicks hit the tick-box column, which adds to the selection. A click on the content would
  // select the second logger alone.
  QTest::mouseClick(view->TileOf(*a), Qt::LeftButton, {}, QPoint(40, 100));
  QTest::mouseClick(view->TileOf(*b), Qt::LeftButton, {}, QPoint(40, 100));
  ASSERT_TRUE(view->actReadout->isEnabled());

  ScriptedAnswerer answerer;
  int loggers = 0;
  QString question;
  answerer.add(FinishWizard(false, &loggers));
  answerer.add(Box(&question, "No"));
  view->actReadout->trigger();
  // The answered dialogs alone do not mean the end, nor does an idle moment before the wizard is
  // up, so both are asked for together.
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !a->HasPendingWork() && !b->HasPendingWork(); }, 60000));
  EXPECT_EQ(loggers, 2);
  EXPECT_EQ(question, "All data files have been successfully read out. Would you like to switch to the data files view?");
  const auto files = DataFiles();
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.filename().string());
  // A directory is listed in no fixed order; sorted, SN801 comes before SN802.
  std::sort(names.begin(), names.end());
  // `rfind` with position 0 looks at the very beginning, so this is a test for the prefix.
  EXPECT_EQ(names[0].rfind("SN801_", 0), 0u) << names[0];
  EXPECT_EQ(names[1].rfind("SN802_", 0), 0u) << names[1];
  for (const auto& n : names) EXPECT_EQ(fs::path(n).extension(), ".zuvrec");
  // Only the newest recording of the first logger was ticked.
  EXPECT_TRUE(a->RecordInfoList()->Items(0)->bSelected);
  EXPECT_FALSE(a->RecordInfoList()->Items(1)->bSelected);
  // The queue must be left empty with its counter back at 0, or the next read-out would start with
  // records of this one.
  EXPECT_EQ(view->ReadoutQueue().CounterSelectedRecords(), 0);
  EXPECT_TRUE(view->ReadoutQueue().Empty());
  EXPECT_FALSE(view->TileOf(*a)->ProgressVisible());
}

// A data folder chosen on the settings sheet is where the next read-out
// writes, without a restart.
TEST_F(Dataloggers, AReadOutWritesIntoTheDataFolderChosenOnTheSettingsSheet) {
  const std::int64_t day = 512LL * 86400;
  TController* c = Plug(807, {Recording(day * 9000, 30)});
  ASSERT_NE(c, nullptr);
  const std::string other = dir + "/elsewhere";
  fs::create_directories(other);
  {
    // This answerer has a block of its own, so it is destroyed before the one for the read-out is
    // created.
    ScriptedAnswerer answerer;
    answerer.add(ChooseFolder(other));
    main->Backstage();  // the settings sheet is built with the backstage page
    // Posted, so the click happens inside the event loop of the `WaitFor` below, where the
    // answerer can deal with the folder dialog that the click opens.
    QTimer::singleShot(0, [&] { main->findChild<QPushButton*>("btnAppSettingsuser_data_folder")->click(); });
    // The setting is stored with a closing slash, which `other` does not have.
    ASSERT_TRUE(WaitFor([&] { return answerer.done() && main->Settings().FUserDataFolder->AsString() == other + "/"; },
                        15000));
  }
  QTest::mouseClick(view->TileOf(*c), Qt::LeftButton, {}, QPoint(200, 100));
  ScriptedAnswerer answerer;
  QString question;
  answerer.add(FinishWizard(true, nullptr));
  answerer.add(Box(&question, "No"));
  view->actReadout->trigger();
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !c->HasPendingWork(); }, 60000));
  // `DataFiles` looks in the default folder, which must stay empty now that the files go
  // elsewhere.
  EXPECT_TRUE(DataFiles().empty());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(other)) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("SN807_", 0), 0u) << names[0];
}

TEST_F(Dataloggers, AReadOutLandsInTheCatalogueOpenedByTheFirstShowing) {
  // The first showing opens the catalogue. It is waited for before the logger arrives, so the
  // read-out meets a catalogue that is ready to take the file.
  main->show();
  auto* files = dynamic_cast<datafiles::TViewDataFiles*>(app->DataFilesView());
  ASSERT_NE(files, nullptr) << "the start-up hooks install the real view";
  ASSERT_TRUE(WaitFor([&] { return files->Catalogue() && files->Catalogue()->Initialized(); }, 20000));
  const std::int64_t day = 512LL * 86400;
  TController* c = Plug(806, {Recording(day * 9000, 60)});
  ASSERT_NE(c, nullptr);
  QTest::mouseClick(view->TileOf(*c), Qt::LeftButton, {}, QPoint(40, 100));
  ScriptedAnswerer answerer;
  answerer.add(FinishWizard(false, nullptr));
  answerer.add(Box(nullptr, "No"));
  view->actReadout->trigger();
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !c->HasPendingWork(); }, 60000));
  // Not being busy is no proof by itself, since the catalogue may not have begun with the new file
  // yet; a visible row shows that it has.
  ASSERT_TRUE(WaitFor([&] { return !files->Catalogue()->Busy() && files->Model()->visibleRowCount() > 0; }, 20000));
  const auto written = DataFiles();
  ASSERT_EQ(written.size(), 1u);
  // A set, so several rows of the same file count as one path.
  std::set<std::string> paths;
  for (const auto& r : files->Model()->rows()) {
    paths.insert(r.DataFilePath);
    EXPECT_EQ(r.SerialNumber, "806");
  }
  EXPECT_EQ(paths, std::set<std::string>{written[0].string()});
  // As a read-out of this run it passes the recent-files filter.
  EXPECT_EQ(files->Catalogue()->currentFilesList(), std::vector<std::string>{written[0].string()});
  // Closing the window stops the catalogue before its database closes.
  main->close();
  // The connection must be gone as soon as `close()` returns, with no waiting here.
  EXPECT_EQ(files->Catalogue()->MainConnection(), nullptr);
  EXPECT_FALSE(files->Catalogue()->Busy());
}

TEST_F(Dataloggers, AReadOutThatFailsMidwayKeepsTheFinishedFileAndNamesTheLogger) {
  const std::int64_t day = 512LL * 86400;
  // The older recording is the long one, 400 samples against 40, and the page after its first is
  // made unreadable. Its read-out therefore breaks off when it is already under way, with the
  // newer recording's file finished.
  TController* c = Plug(803, {Recording(day * 9000, 400), Recording(day * 9001, 40)});
  ASSERT_NE(c, nullptr);
  // The older recording is read second; the logger falls silent in it.
  sims.back()->logger.setUnreadablePage(sims.back()->logger.recordingPages()[0].first + 1);
  QTest::mouseClick(view->TileOf(*c), Qt::LeftButton, {}, QPoint(200, 100));

  ScriptedAnswerer answerer;
  QString error, question;
  // Everything is ticked, because the wizard's own choice would leave out the older recording and
  // the failure would not happen.
  answerer.add(FinishWizard(true, nullptr));
  answerer.add(Box(&error, "OK"));
  answerer.add(Box(&question, "No"));
  view->actReadout->trigger();
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !c->HasPendingWork(); }, 60000));
  EXPECT_TRUE(error.startsWith("SN803 - The read-out failed: ")) << error.toStdString();
  EXPECT_EQ(question, "Not all data files could be read out. Would you like to switch to the data files view?");
  const auto files = DataFiles();
  ASSERT_EQ(files.size(), 1u) << "the finished file stays, nothing of the failed one";
  EXPECT_EQ(files[0].extension(), ".zuvrec");
  // The failed record must leave the counter as well, not just the one that was read.
  EXPECT_EQ(view->ReadoutQueue().CounterSelectedRecords(), 0);
}

// The record selection shows a recording's start in the short date and
// long time of the UI language's locale.
TEST_F(Dataloggers, TheRecordSelectionShowsStartsInTheLocalesForm) {
  // The format settings, the time zone and the default locale belong to the whole process. All
  // three are saved here and restored before the first assertion that could leave the test after
  // the language change.
  const TFormatSettings saved = FormatSettings;
  // Copied into a string, since the pointer from `getenv` need not survive the `setenv` that
  // follows. An empty string stands for a variable that was not set.
  const std::string savedTz = std::getenv("TZ") ? std::getenv("TZ") : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const std::int64_t day = 512LL * 86400;
  // Ticks count from the start of 2000: 9000 days later is 22 August 2024, and 512 * 3600 * 10
  // ticks add ten hours. The expected text is thus 10:00:00, the start itself and not the first
  // sample a minute later.
  TController* c = Plug(807, {Recording(day * 9000 + 512 * 3600 * 10, 20)});
  ASSERT_NE(c, nullptr);
  QTest::mouseClick(view->TileOf(*c), Qt::LeftButton, {}, QPoint(200, 100));
  QString start;
  ScriptedAnswerer answerer;
  // Reads the start from the third column of the first logger's first recording, then cancels, as
  // no file is needed. The click is queued so that the text is taken before the wizard closes.
  answerer.add([&](QWidget* m) {
    if (m->objectName() != "WizardSelectRecords") return false;
    start = m->findChild<QTreeWidget*>("tvTree")->topLevelItem(0)->child(0)->text(2);
    QMetaObject::invokeMethod(m->findChild<QPushButton*>("btnCancel"), "click", Qt::QueuedConnection);
    return true;
  });
  // A default-constructed `QLocale` is a copy of the current default, so it has to be made before
  // the language changes.
  const QLocale savedLocale;
  UseUiLanguage("de");
  view->actReadout->trigger();
  // The result is kept and asserted after the restoring below. An assertion here would return at
  // once and leave German formats and UTC to the tests that follow.
  const bool answered = WaitFor([&] { return answerer.done() && !c->HasPendingWork(); }, 30000);
  InstallQtTranslations("en");
  QLocale::setDefault(savedLocale);
  FormatSettings = saved;
  if (savedTz.empty())
    ::unsetenv("TZ");
  else
    ::setenv("TZ", savedTz.c_str(), 1);
  ::tzset();
  ASSERT_TRUE(answered);
  EXPECT_EQ(start, "22.08.24 10:00:00");
}

// A read-out that cannot create its file tells why, for a serial family
// and for the ZUV880 through the tool.
TEST_F(Dataloggers, AReadOutThatCannotWriteItsFileSaysWhy) {
  TCliZUV880::SetToolPath(ZUV880_TARNIC);
  RegisterZUV880();
  RegisterUnsupportedController();
  TCliZUV880::SetLimitScale(10);
  const std::int64_t day = 512LL * 86400;
  TController* serial = Plug(806, {Recording(day * 9000, 60)});
  TController* tool = Plug880(880121, false);
  ASSERT_TRUE(serial && tool);
  // The data folder becomes a file: nothing can be created in it.
  const fs::path folder = dir + "/Documents/Dovrane/data";
  // Done after both loggers are plugged in and right before the read-outs. With a plain file in
  // the folder's place, creating anything below it fails with "Not a directory", which both
  // families must pass on in their message.
  fs::remove_all(folder);
  std::ofstream(folder) << "not a folder";
  for (TController* c : {serial, tool}) {
    SCOPED_TRACE(c->ZuvPort().id_sn);
    // A click on the content selects this logger alone, so the second round does not read the
    // first logger again.
    QTest::mouseClick(view->TileOf(*c), Qt::LeftButton, {}, QPoint(200, 100));
    ScriptedAnswerer answerer;
    QString error;
    answerer.add(FinishWizard(true, nullptr));
    answerer.add(Box(&error, "OK"));
    view->actReadout->trigger();
    ASSERT_TRUE(WaitFor([&] { return answerer.done() && !c->HasPendingWork(); }, 60000));
    const QString head = "SN" + QString::number(c->ZuvPort().id_sn) + " - The read-out failed: The data file ";
    // The same wording is expected from both families, although one writes the file itself and the
    // other reads out through the tool.
    EXPECT_TRUE(error.startsWith(head) && error.contains("cannot be created: Not a directory")) << error.toStdString();
  }
}

// The wizard offers the enabled channels of the selected logger. One is ticked, and the choice is
// then looked for in the channels of the current settings, after the live view has started.
TEST_F(Dataloggers, LiveChannelsAreChosenAfterTheLiveStartAndStoredInTheChannels) {
  TController* c = Plug(805);
  ASSERT_NE(c, nullptr);
  QTest::mouseClick(view->TileOf(*c), Qt::LeftButton, {}, QPoint(200, 100));
  ASSERT_TRUE(view->actRealTime->isEnabled());
  ScriptedAnswerer answerer;
  int channels = -1;
  bool finishAtFirst = true;
  answerer.add([&](QWidget* m) {
    if (m->objectName() != "WizardSelectRealTimeChannels") return false;
    auto* tree = m->findChild<QTreeWidget*>("tvTree");
    // Stays -1 unless exactly one logger is listed, so a wrong number of loggers fails the
    // comparison with the enabled channels below.
    channels = tree->topLevelItemCount() == 1 ? tree->topLevelItem(0)->childCount() : -1;
    auto* finish = m->findChild<QPushButton*>("btnFinish");
    // Read before anything is ticked; the tick that follows enables the button for the queued
    // click.
    finishAtFirst = finish->isEnabled();
    tree->topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);
    QMetaObject::invokeMethod(finish, "click", Qt::QueuedConnection);
    return true;
  });
  int liveStarts = 0;
  // The first hook counts the starts, the second is left empty. The counter is a local captured by
  // reference, so the hooks are cleared again as soon as the wait is over.
  SetRealtimeViewerHooks({[&] { ++liveStarts; }, {}});
  view->actRealTime->trigger();
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !c->HasPendingWork() && liveStarts > 0; }, 30000));
  SetRealtimeViewerHooks({});
  EXPECT_EQ(liveStarts, 1) << "the live view starts once the wizard is finished";
  EXPECT_FALSE(finishAtFirst) << "nothing is ticked at first";
  int enabled = 0;
  // Adds a bool as 0 or 1, which counts the enabled channels; the loop below counts the ticked
  // ones in the same way.
  for (int i = 0; i < c->ZUVCurrent()->Channels().Count(); ++i) enabled += c->ZUVCurrent()->Channels()[i]->Enabled;
  EXPECT_EQ(channels, enabled);
  int ticked = 0;
  for (int i = 0; i < c->ZUVCurrent()->Channels().Count(); ++i) ticked += c->ZUVCurrent()->Channels()[i]->RTSelected;
  EXPECT_EQ(ticked, 1);
}

// Plugs in an unlocked and a locked logger one after the other and leaves both connected, so the
// final count of two also shows that neither took the other's tile. The controller's class, the
// tile's class and the lock state must fit together for each.
TEST_F(Dataloggers, AZUV880IsIdentifiedThroughTheToolAndShownOnItsFamilysTile) {
  TCliZUV880::SetToolPath(ZUV880_TARNIC);
  RegisterZUV880();
  RegisterUnsupportedController();
  // The tool may start late when many tests run at once.
  TCliZUV880::SetLimitScale(10);
  struct Case {
    std::uint32_t sn;
    bool locked;
  } cases[] = {{880101, false}, {880102, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sn);
    TController* c = Plug880(k.sn, k.locked);
    ASSERT_NE(c, nullptr);
    // A locked logger gets the placeholder of unsupported loggers.
    if (k.locked)
      EXPECT_NE(dynamic_cast<TControllerUNSUPPORTED*>(c), nullptr);
    else
      EXPECT_NE(dynamic_cast<TControllerZUV880*>(c), nullptr);
    EXPECT_TRUE(c->ZuvPort().useCLI);
    EXPECT_EQ(c->ZuvPort().CliDetection, k.locked ? cpdLoggerLocked : cpdLoggerUnlocked);
    TFrameDatalogger* tile = view->TileOf(*c);
    ASSERT_NE(tile, nullptr);
    // A locked logger is the unsupported placeholder, on the generic tile.
    if (k.locked) {
      // Compares the exact class of the tile. A `dynamic_cast` would also accept a family's tile
      // derived from the generic one.
      EXPECT_TRUE(typeid(*tile) == typeid(TFrameDatalogger)) << "the generic tile";
    } else {
      EXPECT_NE(dynamic_cast<TFrameDataloggerZUV880*>(tile), nullptr) << "the family's tile";
    }
    EXPECT_EQ(tile->lblSerialNumber->text(), "SN: " + QString::number(k.sn));
    EXPECT_TRUE(tile->lblModel->text().contains("ZUV880")) << tile->lblModel->text().toStdString();
    EXPECT_TRUE(view->memComConnLog->toPlainText().contains("Serial number-" + QString::number(k.sn)));
    if (k.locked) {
      // A locked logger gets no orders: the tile says so and shows the lock.
      EXPECT_EQ(c->SupportStatus(), lssUnsupportedLocked);
      EXPECT_EQ(tile->lblMain->text(), "Password-protected");
      EXPECT_FALSE(tile->imgLock->isHidden());
      EXPECT_FALSE(tile->Clickable());
      EXPECT_EQ(tile->cursor().shape(), Qt::ForbiddenCursor);
    } else {
      // The initial read through the tool has filled the model.
      EXPECT_FALSE(c->InitialReadPending);
      EXPECT_EQ(c->ZUV()->SN, k.sn);
      // The name comes from `Sim880Logger::Identity`, "LAB" and the serial number, for example
      // LAB880101. Seeing it on the tile shows that the settings were read through the tool.
      EXPECT_EQ(tile->lblMain->text(), "LAB" + QString::number(k.sn));
      EXPECT_TRUE(tile->imgLock->isHidden());
      EXPECT_TRUE(tile->Clickable());
      for (QLabel* l : tile->lblStatus) EXPECT_FALSE(l->text().contains("No active port!"));
      QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(200, 100));
      EXPECT_TRUE(c->Selected);
    }
  }
  EXPECT_EQ(view->LoggerCount(), 2);
  // Every tool run of the identification and the orders has been reaped.
  EXPECT_TRUE(WaitFor([] { return platform::LiveChildCount() == 0; }, 10000));
}

// Swaps the lock state of two connected loggers in their simulators, without unplugging them, and
// waits for the program to notice. One goes from unlocked to locked and the other the opposite
// way.
TEST_F(Dataloggers, ALockOrUnlockOfAShownZUV880ChangesItsTile) {
  TCliZUV880::SetToolPath(ZUV880_TARNIC);
  RegisterZUV880();
  RegisterUnsupportedController();
  TCliZUV880::SetLimitScale(10);
  // The controllers are checked but not kept: each logger gets another one when its state changes,
  // so a pointer from here would be out of date.
  ASSERT_NE(Plug880(880111, false), nullptr);
  ASSERT_NE(Plug880(880112, true), nullptr);
  // Sets the same pair that `Sim880Logger` uses for a locked logger, role -1 with the lock on; the
  // edit below sets the unlocked pair, role 2 with it off.
  sims880[0]->settings.Edit([](zuvsim::SettingsState& s) {
    s.role = -1;
    s.locked = true;
  });
  sims880[1]->settings.Edit([](zuvsim::SettingsState& s) {
    s.role = 2;
    s.locked = false;
  });
  // The periodic lock check notices both; each logger gets the controller
  // of its new state, and its tile shows it.
  auto tileOf = [&](std::uint32_t sn) -> TFrameDatalogger* {
    // Looks the logger up afresh at each poll and gives null while it still has work pending, so a
    // tile is not judged halfway through the change.
    for (int i = 0; i < ControllerList().Count(); ++i) {
      TController* c = ControllerList().getItem(i);
      if (c->ZuvPort().id_sn == sn && !c->HasPendingWork()) return view->TileOf(*c);
    }
    return nullptr;
  };
  // Unlike `tileOf`, this also finds a controller that is busy. It gives null while the logger has
  // none, and the casts below turn that into false, so the wait goes on.
  auto controllerOf = [&](std::uint32_t sn) -> TController* {
    for (int i = 0; i < ControllerList().Count(); ++i)
      if (ControllerList().getItem(i)->ZuvPort().id_sn == sn) return ControllerList().getItem(i);
    return nullptr;
  };
  EXPECT_TRUE(WaitFor(
      [&] {
        TFrameDatalogger* t = tileOf(880111);
        return t && dynamic_cast<TControllerUNSUPPORTED*>(controllerOf(880111)) && !t->imgLock->isHidden();
      },
      30000));
  EXPECT_TRUE(WaitFor(
      [&] {
        TFrameDatalogger* t = tileOf(880112);
        TController* c = controllerOf(880112);
        // More is asked than for the logger that became locked: an unlocked one starts with an
        // initial read, and its tile takes clicks after that.
        return t && dynamic_cast<TControllerZUV880*>(c) && !c->InitialReadPending && t->Clickable() &&
               t->imgLock->isHidden();
      },
      30000));
  // The controllers were replaced, not added: two loggers still mean two tiles and two
  // controllers.
  EXPECT_EQ(view->LoggerCount(), 2);
  EXPECT_EQ(ControllerList().Count(), 2);
}

}  // namespace
}  // namespace zuv::gui::test
