// The ZUV880 screens' test fixture: Dovrane's main window offscreen with
// ZUV880 simulators on pseudo-terminals, driven through the real tool,
// that a test plugs in and opens in the family's Setup view.
#pragma once
#include <QPushButton>
#include <QWizard>
#include <memory>
#include <vector>

#include "core/ubController.h"
#include "drivers/zuv880/gui/uFrameDataloggerZUV880.h"
#include "drivers/zuv880/gui/uViewSetupZUV880.h"
#include "drivers/zuv880/gui/uWizardSettingsRecordZUV880.h"
#include "drivers/zuv880/uCliZUV880.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "platform/ChildProcess.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ufDataloggers.h"
#include "tests/shell/gui/gui_support.h"
#include "tests/sim/zuv880/flash/attach.h"
#include "tests/sim/zuv880/settings/settingsstore.h"
#include "tests/sim/zuv880/sim.h"

namespace zuv::gui::test {

// One ZUV880 simulator on its pty, unlocked unless asked.
struct Sim880Logger {
  static zuvsim::Logger Identity(std::uint32_t sn, std::uint16_t settingsVersion) {
    zuvsim::Logger l = zuvsim::DefaultLogger();
    l.swNumber = kZUV880ClassID;
    l.serial = sn;
    l.name = "LAB" + std::to_string(sn);
    l.settingsVersion = settingsVersion;
    return l;
  }
  Sim880Logger(std::uint32_t sn, std::uint16_t settingsVersion, bool locked = false)
      : sim(Identity(sn, settingsVersion)) {
    settings.Edit([locked](zuvsim::SettingsState& s) {
      // The key the tool signs settings blocks with when it has no key file.
      const std::string key = "ZUV880 settings signing key!";
      s.signingKey.assign(key.begin(), key.end());
      s.role = locked ? -1 : 2;
      s.locked = locked;
    });
  }
  zuvsim::Simulator sim;
  zuvsim::SettingsAttachment settings{sim, zuvsim::SettingsState{}};
  zuvsim::FlashAttachment flash{sim, zuvsim::SampleStore()};
};

class Setup880 : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    // The tool's key file would be under the configuration folder: a
    // private one, never the user's.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) savedConfig = old;
    std::filesystem::create_directories(dir + "/config");
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    TCliZUV880::SetToolPath(ZUV880_TARNIC);
    // The tool may start late when many tests run at once.
    TCliZUV880::SetLimitScale(10);
    RegisterZUV880();
    StartProgram(main, app, view, usb);
  }
  void TearDown() override {
    CloseProgram(app, main);
    sims.clear();
    RecordWizardClockZUV880 = nullptr;
    RecordWizardSaveProcZUV880 = nullptr;
    TCliZUV880::SetLimitScale(1);
    if (savedConfig)
      ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    GuiFixture::TearDown();
  }

  // Plugs in a simulator as the ZUV880's USB device; its controller once
  // its initial read is done and its tile takes clicks.
  TControllerZUV880* Plug(std::uint32_t sn, std::uint16_t settingsVersion = 1) {
    sims.push_back(std::make_unique<Sim880Logger>(sn, settingsVersion));
    UsbSerialDevice d;
    d.devNode = sims.back()->sim.Path();
    d.vendorId = kZUV880VID;
    d.productId = kZUV880PID;
    usb->arrive(d);
    return dynamic_cast<TControllerZUV880*>(WaitForReadyLogger(*view, sn, 30000));
  }
  // The logger's Setup view, shown and idle: made from the family's class
  // reference and shown as the Dataloggers view shows it after a read.
  TViewSetupZUV880* Open(TController& c) {
    if (auto* open = dynamic_cast<TViewSetup*>(TBaseFrame::FromHandle(c.GUI() ? c.GUI()->Setup : 0))) {
      app->activateView(open, true);
    } else if (c.GUI() != nullptr) {
      std::unique_ptr<TObject> obj = c.GUI()->getREF_MainFrame().create(&c);
      if (auto* made = dynamic_cast<TViewSetup*>(obj.get())) {
        obj.release();
        app->addLateView(made);
        c.GUI()->Setup = made->Window();
        app->activateView(made, true);
      }
    }
    TViewSetupZUV880* setup = nullptr;
    EXPECT_TRUE(WaitFor(
        [&] {
          setup = dynamic_cast<TViewSetupZUV880*>(app->CurrentView());
          return setup != nullptr && !c.HasPendingWork();
        },
        20000));
    return setup;
  }

  std::optional<std::string> savedConfig;
  std::vector<std::unique_ptr<Sim880Logger>> sims;  // outlive the controllers
  std::shared_ptr<FakeUsbDeviceSource> usb = std::make_shared<FakeUsbDeviceSource>();
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TGUIApplication> app;
  TViewDataloggers* view = nullptr;
};

}  // namespace zuv::gui::test
