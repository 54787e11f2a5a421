// Live mode offscreen with a ZUV610C simulator: the Real-Time command's
// wizard starts the live view, refreshes add points, and the export writes
// a data file with the arrival times in order, also when the user tries to
// start again or leave while the export asks for its file.
#include <QTreeWidget>
#include <QPushButton>
#include <filesystem>

#include "core/ubZuvZip.h"
#include "datafiles/viewer/gui/ufViewerLive.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ufDataloggers.h"
#include "tests/core/link_support.h"
#include "tests/shell/gui/gui_support.h"
#include "tests/sim/SimZUV610C.h"

namespace zuv::gui::test {
namespace {

namespace fs = std::filesystem;
using datafiles::IViewerLiveHost;
using datafiles::TLiveLogger;
using datafiles::TViewerLive;
using datafiles::TZuvChart;

// The part of the viewer live mode needs: a frame that hears the orders'
// ends and the live-values message, and a chart.
class LiveHost : public TBaseFrame, public IViewerLiveHost {
 public:
  LiveHost() : TBaseFrame(nullptr), chart(new TZuvChart(this)), live(*this, this) { resize(800, 500); }
  TZuvChart* LiveChart() override { return chart; }
  WindowHandle LiveWindow() const override { return Window(); }
  bool LiveVisible() const override { return true; }
  std::uint32_t LiveNewSessionID() override { return ++sessions; }
  void LiveEnterBusy(int mode, const QString&, bool) override { busy = mode; }
  void LiveUpdateBusy(std::int64_t, std::int64_t, const QString&) override {}
  void LiveLeaveBusy() override { busy = 0; }
  void LiveBegin() override {}
  void LiveSensorAdded(const TLiveLogger&, std::size_t) override { ++rows; }
  void LiveLoggerAdded(const TLiveLogger&) override {}
  void LiveShown() override { busy = 0; }
  void LiveAbandoned() override {}
  void LiveValuesApplied(const TLiveLogger&) override { ++applied; }
  void LiveShowChart() override {}
  void orderCompleted(TBaseController* c, TOrder o, TZuvMessage r, std::uint16_t p) override {
    live.orderCompleted(c, o, r, p);
  }
  void handleMessage(std::uint32_t msg, WParam w, LParam l) override {
    if (msg == WM_ZUV_LIVE_VALUES && !ApplicationClosing.load())
      live.WMRealtimeValues(static_cast<int>(w));
    else
      TBaseFrame::handleMessage(msg, w, l);
  }

  TZuvChart* chart;
  TViewerLive live;
  std::uint32_t sessions = 0;
  int busy = 0, rows = 0, applied = 0;
};

class ViewerLive : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    RegisterZUV610c();
    main = MakeMainForm();
    app = std::make_unique<TGUIApplication>(*main);
    host = std::make_unique<LiveHost>();
    SetRealtimeViewerHooks({[this] { host->live.InitializeRT(); }, [this] { return host->live.InitializingRealtime(); }});
    app->DataloggersView()->StartUsbDetection(usb);
  }
  void TearDown() override {
    SetRealtimeViewerHooks({});
    CloseProgram(app, main);
    host.reset();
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
    ASSERT_TRUE(WaitFor([&] { return answerer.done() && host->live.IsRealTime(); }, 30000));
  }
  // One manual refresh after another until the logger has given `n`.
  void Refreshes(TController& c, int n) {
    host->live.SetActive(false);
    ASSERT_TRUE(WaitFor([&] { return host->applied >= 1 && !c.HasPendingWork(); }, 20000));
    while (host->applied < n) {
      const int before = host->applied;
      host->live.RequestRealtimeRefresh(true);
      ASSERT_TRUE(WaitFor([&] { return host->applied > before && !c.HasPendingWork(); }, 20000));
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
  std::unique_ptr<LiveHost> host;
};

TEST_F(ViewerLive, ThreeRefreshesExportToADataFileWithOrderedTimes) {
  TController* c = Plug();
  ASSERT_NE(c, nullptr);
  StartLive(*c);
  ASSERT_EQ(host->live.Loggers().size(), 1u);
  EXPECT_EQ(host->rows, 2);
  EXPECT_EQ(host->live.Loggers()[0].Name, "SN: 805");
  Refreshes(*c, 3);
  for (const auto& s : host->live.Loggers()[0].Sensors) {
    EXPECT_EQ(s.Series->Size(), 3u) << s.Name;
    EXPECT_FALSE(s.LatestValue.empty());
  }

  // While the save dialog is open the user starts the live view again and
  // leaves it: neither may free the points the export is about to copy.
  const std::string target = dir + "/live805.zuvrec";
  ScriptedAnswerer answerer;
  bool restarted = true;
  answerer.add([&](QWidget* m) {
    if (!qobject_cast<QFileDialog*>(m)) return false;
    c->RTSelected = true;  // as a finished live-channel wizard leaves them
    c->ZUVCurrent()->Channels()[0]->RTSelected = true;
    restarted = host->live.InitializeRT();
    host->live.Clear();
    return ScriptedAnswerer::AcceptFile(QString::fromStdString(target))(m);
  });
  QString info;
  answerer.add(BoxStep(&info, "OK"));
  bool ended = false, ok = false;
  QObject::connect(&host->live, &TViewerLive::RealtimeExportEnded, [&](bool good) { ended = true, ok = good; });
  host->live.ExportRealtimeToDataFiles();
  ASSERT_TRUE(WaitFor([&] { return ended && answerer.done() && host->live.ExportThreadsIdle(); }, 20000));
  EXPECT_FALSE(restarted) << "no second start while an export runs";
  EXPECT_TRUE(ok);
  EXPECT_EQ(info, "Export to the ZUVREC file completed.");
  EXPECT_EQ(host->busy, 0);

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
