// The ZUV610C's calibration wizard offscreen against the simulator: edit one
// channel, measure a point of another, Finish with Apply, and what the
// logger then holds; a refused measurement and a dialog closed while its
// measurement runs.
#include <sys/stat.h>

#include <QPushButton>
#include <QToolButton>
#include <filesystem>

#include "drivers/zuv610c/gui/uWizardSettingsCalibrationZUV610c.h"
#include "drivers/zuv610c/gui/uWizardsZUV610c.h"
#include "drivers/zuv610c/gui/ufChannelCalZUV610c.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "reports/pdf/ucSetupReportPdf.h"
#include "reports/ucSetupReportRenderer.h"
#include "reports/zuv610c/uSetupReportBuilderZUV610c.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufPDFPreview.h"
#include "shell/gui/ufSetup.h"
#include "tests/core/link_support.h"
#include "tests/shell/gui/gui_support.h"
#include "tests/sim/SimZUV610C.h"

namespace zuv::gui::test {
namespace {

namespace fs = std::filesystem;

class Calibration610c : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    runtime = dir + "/run";
    ::mkdir(runtime.c_str(), 0700);
    if (const char* old = ::getenv("XDG_RUNTIME_DIR")) savedRuntime = old;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    fs::create_directories(dir + "/templates");
    SetupReportTemplateFolderProc = [this] { return dir + "/templates/"; };
    InstallSetupReportPdfRenderer();
    RegisterZUV610c();
    RegisterSetupReportBuilderZUV610c();
    // No custom output quantities, channel 2 adjusted at two points.
    sim::Sim610Settings s = logger.settings();
    for (auto& ch : s.channels) ch.disp.fmt |= 0x80;
    s.channels[1].P1S = 10;
    s.channels[1].P1I = 10.5f;
    s.channels[1].P2S = 50;
    s.channels[1].P2I = 49;
    logger.setSettings(s);
    logger.setLive(1, 48.237f);
    main = MakeMainForm();
    app = std::make_unique<TGUIApplication>(*main);
    view = app->DataloggersView();
    view->StartUsbDetection(usb);
    main->resize(1280, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  }
  void TearDown() override {
    CloseProgram(app, main);
    WaitFor([] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return false;
    }, 200);
    clock.attach(nullptr);
    sim.stop();
    SetupReportTemplateFolderProc = nullptr;
    if (savedRuntime.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    GuiFixture::TearDown();
  }

  // The controller of the simulator, its Setup view open.
  TController* PlugAndOpen() {
    EXPECT_TRUE(sim.start());
    clock.attachAlso(&sim);
    usb->arrive(FtdiDevice(sim.path(), "FT777"));
    TController* c = nullptr;
    EXPECT_TRUE(WaitFor(
        [&] {
          for (int i = 0; i < ControllerList().Count(); ++i) {
            TController* k = ControllerList().getItem(i);
            TFrameDatalogger* tile = view->TileOf(*k);
            if (tile && !k->HasPendingWork() && k->ZUV()->SN == kSN && tile->Clickable() && !tile->ProgressVisible())
              c = k;
          }
          return c != nullptr;
        },
        20000));
    if (c == nullptr) return nullptr;
    QTest::mouseDClick(view->TileOf(*c), Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_TRUE(WaitFor(
        [&] {
          auto* setup = dynamic_cast<TViewSetup*>(app->CurrentView());
          return setup && !c->HasPendingWork() && setup->PDFPreview() && setup->PDFPreview()->Loaded();
        },
        20000));
    return c;
  }

  // Steps of the answerer: the wizard on its grid page, then its edit
  // button of `id` pressed.
  static ScriptedAnswerer::Step EditRow(const QString& id) {
    return [id](QWidget* m) {
      auto* w = dynamic_cast<TWizardSettingsCalibration*>(m);
      if (!w) return false;
      while (w->currentPage() != w->wzpCalibration) w->next();
      auto* edit = w->btvChannels->findChild<QToolButton*>("btnEdit" + id);
      if (!edit) return false;
      QMetaObject::invokeMethod(edit, "click", Qt::QueuedConnection);
      return true;
    };
  }
  static ScriptedAnswerer::Step InDialog(std::function<bool(TfrmChannelCal&)> act) {
    return [act](QWidget* m) {
      auto* d = dynamic_cast<TfrmChannelCal*>(m);
      return d && act(*d);
    };
  }
  static ScriptedAnswerer::Step InWizard(std::function<bool(TWizardSettingsCalibration&)> act) {
    return [act](QWidget* m) {
      auto* w = dynamic_cast<TWizardSettingsCalibration*>(m);
      return w && act(*w);
    };
  }

  static constexpr std::uint32_t kSN = 777;
  zuv::test::FastLinkClock clock;
  std::shared_ptr<FakeUsbDeviceSource> usb = std::make_shared<FakeUsbDeviceSource>();
  sim::SerialLoggerSim sim{sim::SimZUV610C::Identity(kSN)};
  sim::SimZUV610C& logger = sim::SimZUV610C::Attach(sim);
  std::string runtime, savedRuntime;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TGUIApplication> app;
  TViewDataloggers* view = nullptr;
};

TEST_F(Calibration610c, MeasureP2ThenFinishWithApplyWritesTheRoundedLiveValue) {
  TController* c = PlugAndOpen();
  ASSERT_NE(c, nullptr);
  QString p1Actual, title;
  bool secondMeasureRefused = false, okWhileMeasuring = true;
  ScriptedAnswerer answers;
  // Channel 1 first: a new P1 set value, OK.
  answers.add(EditRow("1"));
  answers.add(InDialog([](TfrmChannelCal& d) {
    d.medA1L_out->setText("1.5");
    QMetaObject::invokeMethod(d.btnOK, "click", Qt::QueuedConnection);
    return true;
  }));
  // Channel 2: Measure P2; while it runs nothing else can start. The step
  // waits in the dialog until the measurement has ended.
  answers.add(EditRow("2"));
  bool measuring = false;
  answers.add(InDialog([&](TfrmChannelCal& d) {
    if (!measuring) {
      measuring = true;
      title = d.windowTitle();
      p1Actual = d.medA1L_adc->text();
      d.btnMeasureP2->click();
      okWhileMeasuring = d.btnOK->isEnabled();
      secondMeasureRefused = d.Measure().Running() && !d.btnMeasureP1->isEnabled() && !d.btnMeasureP2->isEnabled();
      return false;
    }
    if (!d.btnOK->isEnabled() || c->isOrderExecuting()) return false;
    EXPECT_EQ(d.medA1H_adc->text(), "48.24");
    EXPECT_EQ(d.medA1L_adc->text(), p1Actual);
    QMetaObject::invokeMethod(d.btnOK, "click", Qt::QueuedConnection);
    return true;
  }));
  answers.add(InWizard([](TWizardSettingsCalibration& w) {
    const int row = w.RowOfChannel(1);
    EXPECT_EQ(w.btvChannels->item(row, TWizardSettingsCalibration::colP2I)->text(), "48.24");
    EXPECT_EQ(w.btvChannels->item(w.RowOfChannel(0), TWizardSettingsCalibration::colP1S)->text(), "1.5");
    while (w.currentPage() != w.wzpWizardFinish) w.next();
    w.chkApplySettings->setChecked(true);
    QMetaObject::invokeMethod(&w, "accept", Qt::QueuedConnection);
    return true;
  }));
  EXPECT_EQ(c->StartWizard(WizardSettingsCalibrationZUV610c()), 111111);
  EXPECT_TRUE(answers.done());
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
  answers.add(InWizard([](TWizardSettingsCalibration& w) {
    QMetaObject::invokeMethod(&w, "reject", Qt::QueuedConnection);
    return true;
  }));
  EXPECT_EQ(c->StartWizard(WizardSettingsCalibrationZUV610c()), 2);
  EXPECT_TRUE(answers.done());
  EXPECT_TRUE(okAfterRefusal);
  EXPECT_EQ(p1Actual, "10.50");
  // The measurement ends on its own; the controller takes the next order.
  ASSERT_TRUE(WaitFor([&] { return !c->HasPendingWork(); }, 20000));
  EXPECT_FALSE(frmChannelCalZUV610c().Measure().Running());
  const TZuvChannelCal after = c->ZUVSetup()->Channels()[1]->Cal;
  EXPECT_EQ(after.P1I, before.P1I);
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().Changed());
  EXPECT_TRUE(c->startOrder(orderUpdateLoggerState, view->Window()));
  EXPECT_TRUE(WaitFor([&] { return !c->HasPendingWork(); }, 20000));
}

}  // namespace
}  // namespace zuv::gui::test
