// The Dataloggers view offscreen, with a fake USB source and ZUV610C
// simulators on pseudo-terminals: tiles on arrival, the removal of lost
// loggers, and read-outs of several loggers through the selection wizard.
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "core/ubController.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "platform/UsbDevices.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufViews.h"
#include "tests/core/link_support.h"
#include "tests/shell/gui/gui_support.h"
#include "tests/sim/SimZUV610C.h"

namespace zuv::gui::test {
namespace {

namespace fs = std::filesystem;

// One simulated ZUV610C on its pty.
struct SimLogger {
  explicit SimLogger(std::uint32_t sn) : sim(sim::SimZUV610C::Identity(sn)), logger(sim::SimZUV610C::Attach(sim)) {}
  sim::SerialLoggerSim sim;
  sim::SimZUV610C& logger;
};

sim::Sim610Recording Recording(std::int64_t start, int count) {
  sim::Sim610Recording r{start, {}};
  std::int64_t t = start;
  for (int i = 0; i < count; ++i) {
    t += 512 * 60;
    r.samples.push_back({i % 3, t, static_cast<std::int16_t>(i * 7 % 2000)});
  }
  return r;
}

class Dataloggers : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    RegisterZUV610c();
    main = MakeMainForm();
    app = std::make_unique<TGUIApplication>(*main);
    view = app->DataloggersView();
    view->StartUsbDetection(usb);
  }
  void TearDown() override {
    // Nothing may run on the pty when the simulators go.
    for (int i = 0; i < ControllerList().Count(); ++i) {
      TController* c = ControllerList().getItem(i);
      WaitFor([c] { return !c->HasPendingWork(); }, 20000);
    }
    app.reset();
    main.reset();
    ControllerList().Clear();
    clock.attach(nullptr);
    for (auto& s : sims) s->sim.stop();
    SetupViewActiveProc = nullptr;
    GuiFixture::TearDown();
  }

  // Starts a simulator and plugs it in; returns its controller once the
  // initial read has finished and its tile takes clicks. The tile hears of
  // the read's end through its own message queue, which may be drained after
  // the view's: until then its progress panel is up and a click is ignored.
  TController* Plug(std::uint32_t sn, std::vector<sim::Sim610Recording> recordings = {}) {
    sims.push_back(std::make_unique<SimLogger>(sn));
    SimLogger& s = *sims.back();
    if (!recordings.empty()) s.logger.loadRecordings(recordings);
    EXPECT_TRUE(s.sim.start());
    clock.attachAlso(&s.sim);
    UsbSerialDevice d;
    d.devNode = s.sim.path();
    d.vendorId = 0x0403;
    d.productId = 0x6001;
    d.serialNumber = "FT" + std::to_string(sn);
    usb->arrive(d);
    TController* found = nullptr;
    EXPECT_TRUE(WaitFor(
        [&] {
          for (int i = 0; i < ControllerList().Count(); ++i) {
            TController* c = ControllerList().getItem(i);
            TFrameDatalogger* tile = view->TileOf(*c);
            if (c->ZuvPort().id_sn == sn && tile && !c->HasPendingWork() && c->ZUV()->SN == sn &&
                tile->Clickable() && !tile->ProgressVisible())
              found = c;
          }
          return found != nullptr;
        },
        20000))
        << "SN" << sn;
    return found;
  }
  std::vector<fs::path> DataFiles() {
    std::vector<fs::path> files;
    const fs::path folder = dir + "/Documents/Dovrane/data";
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    return files;
  }
  static ScriptedAnswerer::Step FinishWizard(bool selectAll, int* loggers) {
    return [selectAll, loggers](QWidget* m) {
      if (m->objectName() != "WizardSelectRecords") return false;
      auto* tree = m->findChild<QTreeWidget*>("tvTree");
      if (loggers) *loggers = tree->topLevelItemCount();
      if (selectAll) m->findChild<QPushButton*>("btnSelectAll")->click();
      QMetaObject::invokeMethod(m->findChild<QPushButton*>("btnFinish"), "click", Qt::QueuedConnection);
      return true;
    };
  }
  static ScriptedAnswerer::Step Box(QString* text, const QString& button) {
    return [text, button](QWidget* m) {
      auto* box = qobject_cast<QMessageBox*>(m);
      if (!box) return false;
      if (text) *text = box->text();
      for (QAbstractButton* b : box->buttons())
        if (b->text().remove('&') == button) {
          QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
          return true;
        }
      return false;
    };
  }

  zuv::test::FastLinkClock clock;
  std::shared_ptr<FakeUsbDeviceSource> usb = std::make_shared<FakeUsbDeviceSource>();
  std::vector<std::unique_ptr<SimLogger>> sims;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TGUIApplication> app;
  TViewDataloggers* view = nullptr;
};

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

TEST_F(Dataloggers, ALoggerGoneForThirtySecondsIsRemovedUnlessItsSetupIsActive) {
  TController* c = Plug(778);
  ASSERT_NE(c, nullptr);
  std::uint64_t now = 1'000'000;
  SetTickCountProc([&now] { return now; });
  const std::string path = c->ZuvPort().comport;
  usb->leave(path);
  ASSERT_TRUE(WaitFor([&] { return !c->ActivePort(); }));
  EXPECT_TRUE(view->TileOf(*c)->lblStatus[1]->text().contains("No active port!"));
  EXPECT_TRUE(view->memComConnLog->toPlainText().contains("COM port disconnected. Device will be removed."));

  now += 29'000;
  view->loggerRemovalTick();
  EXPECT_EQ(ControllerList().Count(), 1);
  now += 2'000;
  SetupViewActiveProc = [](const TController&) { return true; };
  view->loggerRemovalTick();
  EXPECT_EQ(ControllerList().Count(), 1) << "its Setup view is active";
  SetupViewActiveProc = nullptr;
  view->loggerRemovalTick();
  EXPECT_EQ(ControllerList().Count(), 0);
  EXPECT_TRUE(WaitFor([&] { return view->LoggerCount() == 0 && view->fpnlLoggers->findChildren<TFrameDatalogger*>().isEmpty(); }));
}

TEST_F(Dataloggers, AReadOutOfTwoLoggersWritesTwoFilesAndAsksOnce) {
  const std::int64_t day = 512LL * 86400;
  TController* a = Plug(801, {Recording(day * 9000, 60), Recording(day * 9001, 40)});
  TController* b = Plug(802, {Recording(day * 9002, 30)});
  ASSERT_TRUE(a && b);
  QTest::mouseClick(view->TileOf(*a), Qt::LeftButton, {}, QPoint(40, 100));
  QTest::mouseClick(view->TileOf(*b), Qt::LeftButton, {}, QPoint(40, 100));
  ASSERT_TRUE(view->actReadout->isEnabled());

  ScriptedAnswerer answerer;
  int loggers = 0;
  QString question;
  answerer.add(FinishWizard(false, &loggers));
  answerer.add(Box(&question, "No"));
  view->actReadout->trigger();
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !a->HasPendingWork() && !b->HasPendingWork(); }, 60000));
  EXPECT_EQ(loggers, 2);
  EXPECT_EQ(question, "All data files have been successfully read out. Would you like to switch to the data files view?");
  const auto files = DataFiles();
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names[0].rfind("SN801_", 0), 0u) << names[0];
  EXPECT_EQ(names[1].rfind("SN802_", 0), 0u) << names[1];
  for (const auto& n : names) EXPECT_EQ(fs::path(n).extension(), ".zuvrec");
  // Only the newest recording of the first logger was ticked.
  EXPECT_TRUE(a->RecordInfoList()->Items(0)->bSelected);
  EXPECT_FALSE(a->RecordInfoList()->Items(1)->bSelected);
  EXPECT_EQ(view->ReadoutQueue().CounterSelectedRecords(), 0);
  EXPECT_TRUE(view->ReadoutQueue().Empty());
  EXPECT_FALSE(view->TileOf(*a)->ProgressVisible());
}

TEST_F(Dataloggers, AReadOutThatFailsMidwayKeepsTheFinishedFileAndNamesTheLogger) {
  const std::int64_t day = 512LL * 86400;
  TController* c = Plug(803, {Recording(day * 9000, 400), Recording(day * 9001, 40)});
  ASSERT_NE(c, nullptr);
  // The older recording is read second; the logger falls silent in it.
  sims.back()->logger.setUnreadablePage(sims.back()->logger.recordingPages()[0].first + 1);
  QTest::mouseClick(view->TileOf(*c), Qt::LeftButton, {}, QPoint(200, 100));

  ScriptedAnswerer answerer;
  QString error, question;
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
  EXPECT_EQ(view->ReadoutQueue().CounterSelectedRecords(), 0);
}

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
    channels = tree->topLevelItemCount() == 1 ? tree->topLevelItem(0)->childCount() : -1;
    auto* finish = m->findChild<QPushButton*>("btnFinish");
    finishAtFirst = finish->isEnabled();
    tree->topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);
    QMetaObject::invokeMethod(finish, "click", Qt::QueuedConnection);
    return true;
  });
  view->actRealTime->trigger();
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !c->HasPendingWork(); }, 30000));
  EXPECT_FALSE(finishAtFirst) << "nothing is ticked at first";
  int enabled = 0;
  for (int i = 0; i < c->ZUVCurrent()->Channels().Count(); ++i) enabled += c->ZUVCurrent()->Channels()[i]->Enabled;
  EXPECT_EQ(channels, enabled);
  int ticked = 0;
  for (int i = 0; i < c->ZUVCurrent()->Channels().Count(); ++i) ticked += c->ZUVCurrent()->Channels()[i]->RTSelected;
  EXPECT_EQ(ticked, 1);
}

}  // namespace
}  // namespace zuv::gui::test
