// The Setup view's test fixture: Dovrane's main window offscreen with a
// serial logger simulator (ZUV610C in SetupView, ZUV6x0WxD in SetupView6x0)
// on a pseudo-terminal that a test plugs in, opens in its Setup view, and
// saves configuration files from.
#pragma once
#include <sys/stat.h>

#include <QPushButton>
#include <filesystem>

#include "core/ubController.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "drivers/zuv880/report/uSetupReportBuilderZUV880.h"
#include "reports/gui/ucSetupReportPdf.h"
#include "reports/ucSetupReportRenderer.h"
#include "reports/zuv610c/uSetupReportBuilderZUV610c.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufPDFPreview.h"
#include "shell/gui/ufSetup.h"
#include "shell/setup/gui/ubWizardSettingsRecord.h"
#include "tests/core/link_support.h"
#include "tests/shell/gui/gui_support.h"
#include "tests/sim/SimZUV610C.h"
#include "tests/sim/SimZUV6x0WxD.h"

namespace zuv::gui::test {

namespace fs = std::filesystem;

// The dialog `d` up: `button` is pressed.
inline ScriptedAnswerer::Step Press(QWidget* d, QPushButton* button) {
  return [d, button](QWidget* m) {
    if (m != d) return false;
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    return true;
  };
}

// A shown window of type W: `act` runs on it.
template <class W>
ScriptedAnswerer::Step In(std::function<void(W&)> act) {
  return [act](QWidget* m) {
    auto* w = dynamic_cast<W*>(m);
    if (w == nullptr || !w->isVisible()) return false;
    act(*w);
    return true;
  };
}

// A record wizard W, kept in `wizard`, passes its record page with a start
// an hour ahead; then the start is moved to `ahead` (days) from now and
// Finish with Apply is clicked.
template <class W>
ScriptedAnswerer::Step StartMovedCloseBeforeFinish(W*& wizard, TDateTime ahead) {
  return [&wizard, ahead](QWidget* m) {
    wizard = dynamic_cast<W*>(m);
    if (wizard == nullptr) return false;
    while (wizard->currentId() != TWizardSettingsRecord::pgRecord) Next(*wizard);
    wizard->rbnRecStart1->click();
    wizard->dtEdtStartAt->setDateTime(WizardDateTimeToQt(CurrentDateTime() + 1.0 / 24));
    Next(*wizard);
    wizard->dtEdtStartAt->setDateTime(WizardDateTimeToQt(CurrentDateTime() + ahead));
    wizard->chkApplySettings->setChecked(true);
    FinishLater(*wizard);
    return true;
  };
}

// The wizard W on a copy of the model `m` of its own, without a logger.
template <class W, class M>
class OwnModelWizard : public W {
 public:
  explicit OwnModelWizard(const M& m) { this->FWork = m.createCopy(); }
  const M& Work() const { return *this->template WorkAs<M>(); }
};

// `n` enabled channels, each with a limit entry, added to the empty model
// `m` with the task "Temp" that holds them all; the task.
template <class TChannel, class TTask, class TModel>
TTask& AddOneTaskOfChannels(TModel& m, int n) {
  for (int i = 0; i < n; ++i) {
    auto ch = CreateObject<TChannel>();
    ch->Enabled = true;
    m.Channels().Add(std::move(ch));
    m.Limits().Add(std::make_unique<TZuvChannelLimit>());
  }
  auto t = CreateObject<TTask>();
  t->Name = "Temp";
  for (int i = 0; i < n; ++i) t->addChannel(i);
  auto& ref = *t;
  m.MTasks().Add(std::move(t));
  return ref;
}

template <class Sim>
class SetupFixture : public GuiFixture {
 protected:
  // The family's controller and, where it has one, its report builder.
  virtual void RegisterFamily() = 0;
  // Whether the Setup view shows a report to wait for.
  virtual bool HasReport() const { return true; }

  void SetUp() override {
    GuiFixture::SetUp();
    // A runtime folder of the test's own, so the preview files can be seen.
    runtime = dir + "/run";
    ::mkdir(runtime.c_str(), 0700);
    if (const char* old = ::getenv("XDG_RUNTIME_DIR")) savedRuntime = old;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    fs::create_directories(dir + "/templates");
    SetupReportTemplateFolderProc = [this] { return dir + "/templates/"; };
    InstallSetupReportPdfRenderer();
    RegisterFamily();
    StartProgram(main, app, view, usb);
  }
  void TearDown() override {
    CloseProgram(app, main);
    // The report viewer's render thread and scroller go through the
    // event loop once the viewer is gone.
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

  // Starts the simulator and hands its port to the view; the controller
  // once its tile takes clicks.
  TController* Plug() {
    EXPECT_TRUE(sim.start());
    clock.attachAlso(&sim);
    usb->arrive(Device());
    TController* found = nullptr;
    EXPECT_TRUE(WaitFor(
        [&] {
          for (int i = 0; i < ControllerList().Count(); ++i) {
            TController* c = ControllerList().getItem(i);
            TFrameDatalogger* tile = view->TileOf(*c);
            if (tile && !c->HasPendingWork() && c->ZUV()->SN == kSN && tile->Clickable() && !tile->ProgressVisible())
              found = c;
          }
          return found != nullptr;
        },
        20000))
        << view->memComConnLog->toPlainText().toStdString() << " controllers " << ControllerList().Count();
    return found;
  }
  UsbSerialDevice Device() { return FtdiDevice(sim.path(), "FT777"); }
  // Double-clicks the tile; the Setup view once it shows its report.
  TViewSetup* Open(TController& c) {
    QTest::mouseDClick(view->TileOf(c), Qt::LeftButton, {}, QPoint(200, 100));
    TViewSetup* setup = nullptr;
    EXPECT_TRUE(WaitFor(
        [&] {
          setup = dynamic_cast<TViewSetup*>(app->CurrentView());
          return setup && !c.HasPendingWork() && setup->PDFPreview() && (!HasReport() || setup->PDFPreview()->Loaded());
        },
        20000));
    return setup;
  }
  std::vector<fs::path> PreviewFiles() const {
    std::vector<fs::path> files;
    if (fs::exists(runtime + "/SetupPreview"))
      for (const auto& e : fs::directory_iterator(runtime + "/SetupPreview")) files.push_back(e.path());
    return files;
  }
  // The configuration file of the logger, saved through Save to file.
  std::string Save(TViewSetup& setup, TController& c, const std::string& name) {
    const std::string file = dir + "/Documents/" + name;
    SaveFileDialogProc = [file](const TSaveFileRequest&, std::string& chosen) {
      chosen = file;
      return true;
    };
    setup.btnConfZUVSaveFile->trigger();
    EXPECT_TRUE(Idle(c));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(file); }));
    return file;
  }

  static constexpr std::uint32_t kSN = 777;
  zuv::test::FastLinkClock clock;
  std::shared_ptr<FakeUsbDeviceSource> usb = std::make_shared<FakeUsbDeviceSource>();
  sim::SerialLoggerSim sim{Sim::Identity(kSN)};
  Sim& logger = Sim::Attach(sim);
  std::string runtime, savedRuntime;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TGUIApplication> app;
  TViewDataloggers* view = nullptr;
};

class SetupView : public SetupFixture<sim::SimZUV610C> {
 protected:
  void RegisterFamily() override {
    RegisterZUV610c();
    RegisterSetupReportBuilderZUV610c();
    RegisterSetupReportBuilderZUV880();
  }
};

class SetupView6x0 : public SetupFixture<sim::SimZUV6x0WxD> {
 protected:
  void RegisterFamily() override { RegisterZUV6x0WxD(); }
  bool HasReport() const override { return false; }
};

}  // namespace zuv::gui::test
