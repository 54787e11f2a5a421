// Live mode offscreen with a ZUV610C simulator: the Real-Time command's
// wizard starts the live view, refreshes add points, and the export writes
// a data file with the arrival times in order, also when the user tries to
// start again or leave while the export asks for its file.
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/ubZuvZip.h"
#include "datafiles/viewer/gui/ufViewer.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ufDataloggers.h"
#include "tests/core/link_support.h"
#include "tests/shell/gui/gui_support.h"
#include "tests/sim/SimZUV610C.h"

namespace zuv::gui::test {
namespace {

namespace fs = std::filesystem;
using datafiles::TViewViewer;

class ViewerLive : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    RegisterZUV610c();
    main = MakeMainForm();
    app = std::make_unique<TGUIApplication>(*main);
    viewer = dynamic_cast<TViewViewer*>(app->ViewerView());
    ASSERT_NE(viewer, nullptr);
    viewer->resize(900, 600);
    app->DataloggersView()->StartUsbDetection(usb);
  }
  void TearDown() override {
    CloseProgram(app, main);
    clock.attach(nullptr);
    sim.stop();
    GuiFixture::TearDown();
  }
  // The simulator's logger once its tile takes clicks (see the Dataloggers tests).
  TController* Plug() {
    EXPECT_TRUE(sim.start());
    clock.attachAlso(&sim);
    usb->arrive(FtdiDevice(sim.path(), "FT805"));
    return WaitForReadyLogger(*app->DataloggersView(), 805);
  }
  // Real-Time on the logger with its first two channels ticked in the wizard.
  void StartLive(TController& c) {
    TViewDataloggers* view = app->DataloggersView();
    QTest::mouseClick(view->TileOf(c), Qt::LeftButton, {}, QPoint(200, 100));
    ScriptedAnswerer answerer;
    answerer.add([](QWidget* m) {
      if (m->objectName() != "WizardSelectRealTimeChannels") return false;
      auto* tree = m->findChild<QTreeWidget*>("tvTree");
      for (int i = 0; i < 2; ++i) tree->topLevelItem(0)->child(i)->setCheckState(0, Qt::Checked);
      QMetaObject::invokeMethod(m->findChild<QPushButton*>("btnFinish"), "click", Qt::QueuedConnection);
      return true;
    });
    view->actRealTime->trigger();
    ASSERT_TRUE(WaitFor([&] { return answerer.done() && viewer->IsRealTime() && viewer->BusyMode() == datafiles::vbmNone; }, 30000));
  }
  std::size_t Points() const { return viewer->ViewerLoggerList().Logger(0)->Sensor(0)->LineSeries->Size(); }
  // With Active off, one click on Refresh after another until the logger
  // has given `n` values.
  void Refreshes(TController& c, std::size_t n) {
    if (viewer->actRTActive->isChecked()) viewer->actRTActive->trigger();
    ASSERT_FALSE(viewer->actRTActive->isChecked());
    ASSERT_TRUE(viewer->actRTRefresh->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Points() >= 1 && !c.HasPendingWork(); }, 20000));
    while (Points() < n) {
      const std::size_t before = Points();
      viewer->actRTRefresh->trigger();
      ASSERT_TRUE(WaitFor([&] { return !c.HasPendingWork() && Points() > before; }, 20000));
      EXPECT_EQ(Points(), before + 1) << "one refresh per click";
    }
  }
  static std::vector<std::vector<std::int64_t>> ReadTimes(const std::string& path) {
    TZuvZipReadFile r;
    EXPECT_TRUE(r.OpenFile(path));
    r.ReadChannels();
    std::vector<std::vector<std::int64_t>> out(r.ChannelCount());
    for (std::size_t ch = 0; ch < r.ChannelCount(); ++ch) {
      r.Channel(ch)->BeginReadout();
      std::int64_t t;
      float v;
      bool nb;
      while (r.Channel(ch)->GetNextValue(t, v, nb)) out[ch].push_back(t);
    }
    return out;
  }

  sim::SerialLoggerSim sim{sim::SimZUV610C::Identity(805)};
  sim::SimZUV610C& logger = sim::SimZUV610C::Attach(sim);
  zuv::test::FastLinkClock clock;
  std::shared_ptr<FakeUsbDeviceSource> usb = std::make_shared<FakeUsbDeviceSource>();
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TGUIApplication> app;
  TViewViewer* viewer = nullptr;
};

TEST_F(ViewerLive, ThreeRefreshesExportToCsvAndToADataFileWithOrderedTimes) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  StartLive(*c);
  const auto& loggers = viewer->ViewerLoggerList();
  ASSERT_EQ(loggers.Count(), 1u);
  EXPECT_EQ(loggers.Logger(0)->Name, "SN: 805");
  ASSERT_EQ(loggers.Logger(0)->Count(), 2u);
  // The timer runs: Refresh stays disabled, also after a visit elsewhere.
  EXPECT_TRUE(viewer->RealtimeTimer()->isActive());
  viewer->updateView(viewDEACTIVATE);
  viewer->updateView(viewACTIVATE);
  EXPECT_FALSE(viewer->actRTRefresh->isEnabled());
  Refreshes(*c, 2);
  // The table being read while points come: rows are added, the model is
  // not reset, so its scroll position and current cell stay.
  viewer->actTable->trigger();
  auto* table = viewer->findChild<QTableView*>("grdData");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->model()->rowCount(), 2);
  table->setCurrentIndex(table->model()->index(1, 1));
  QSignalSpy resets(table->model(), &QAbstractItemModel::modelReset);
  Refreshes(*c, 3);
  EXPECT_EQ(table->model()->rowCount(), 3);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(table->currentIndex().row(), 1);
  viewer->actChart->trigger();
  for (const auto& s : loggers.Logger(0)->Sensors) {
    EXPECT_EQ(s->LineSeries->Size(), 3u) << s->Name;
    EXPECT_TRUE(viewer->LatestValueText(*s).endsWith(QString::fromStdString(" " + s->ValueUnit))) << s->Name;
  }

  // CSV: every live series merged by time, one row per refresh.
  {
    const std::string csv = dir + "/live805.csv";
    ScriptedAnswerer answerer;
    answerer.add(ScriptedAnswerer::AcceptFile(QString::fromStdString(csv)));
    QString done;
    answerer.add(BoxStep(&done, "OK"));
    viewer->actExportKinds[0]->trigger();
    ASSERT_TRUE(WaitFor([&] { return answerer.done() && viewer->RunningExports() == 0; }, 20000));
    EXPECT_EQ(done, "Export completed successfully.");
    std::ifstream in(csv, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find("*CHANNEL_DATA\r\n");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), '\n'), 1 + 3) << text;
  }

  // While the save dialog is open the user starts the live view again and
  // leaves it: neither may free the points the export is about to copy.
  const std::string target = dir + "/live805.zuvrec";
  ScriptedAnswerer answerer;
  answerer.add([&](QWidget* m) {
    if (!qobject_cast<QFileDialog*>(m)) return false;
    c->RTSelected = true;  // as a finished live-channel wizard leaves them
    c->ZUVCurrent()->Channels()[0]->RTSelected = true;
    viewer->InitializeRT();
    QMetaObject::invokeMethod(viewer->actExit, "trigger");
    return ScriptedAnswerer::AcceptFile(QString::fromStdString(target))(m);
  });
  QString info;
  answerer.add(BoxStep(&info, "OK"));
  viewer->actExportFile->trigger();
  ASSERT_TRUE(WaitFor([&] { return answerer.done() && !viewer->RealtimeExportRunning(); }, 20000));
  EXPECT_EQ(info, "Export to the ZUVREC file completed.");
  EXPECT_EQ(viewer->BusyMode(), datafiles::vbmNone);
  EXPECT_TRUE(c->ZUVCurrent()->Channels()[0]->RTSelected) << "no second start while an export runs";

  const auto times = ReadTimes(target);
  ASSERT_EQ(times.size(), 2u);
  for (const auto& ch : times) {
    ASSERT_EQ(ch.size(), 3u);
    EXPECT_LT(ch[0], ch[1]);
    EXPECT_LT(ch[1], ch[2]);
  }
}

}  // namespace
}  // namespace zuv::gui::test
