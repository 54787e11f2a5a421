// Helpers of the window tests: waits with a deadline, a scripted answerer
// for modal windows, a fixture with private folders, and a local HTTP
// server.
#pragma once
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWizard>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ubController.h"
#include "core/ubMessages.h"
#include "tests/core/gui/ScriptedAnswerer.h"
#include "core/ucLanguage.h"
#include "platform/UsbDevices.h"
#include "shell/gui/ubGuiStartup.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufMain.h"
#include "shell/settings/ubRegistry.h"
#include "shell/ubDataloggers.h"

namespace zuv::gui::test {

// Answers the program's folder dialog with `folder`.
inline ScriptedAnswerer::Step ChooseFolder(const std::string& folder) {
  return [folder](QWidget* m) {
    auto* dlg = qobject_cast<QFileDialog*>(m);
    if (!dlg || dlg->objectName() != "ZuvFolderDialog") return false;
    dlg->setDirectory(QString::fromStdString(folder));
    dlg->findChild<QLineEdit*>("fileNameEdit")->clear();
    QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
    return true;
  };
}

// A message box: its text is kept and the button with `button` (without
// its accelerator) is pressed.
inline ScriptedAnswerer::Step BoxStep(QString* text, const QString& button) {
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

// A wizard's Next button, clicked now.
inline void Next(QWizard& w) { w.button(QWizard::NextButton)->click(); }

// A wizard's Finish button, clicked once the event loop runs again: the
// step that answers a modal wizard returns first.
inline void FinishLater(QWizard& w) {
  QMetaObject::invokeMethod(w.button(QWizard::FinishButton), "click", Qt::QueuedConnection);
}

// Closes the program's windows once every controller's work has ended
// (nothing may run on a pty when its simulator goes), then empties the
// controller list.
template <class App>
inline void CloseProgram(std::unique_ptr<App>& app, std::unique_ptr<TMainForm>& main) {
  for (int i = 0; i < ControllerList().Count(); ++i) {
    TController* c = ControllerList().getItem(i);
    WaitFor([c] { return !c->HasPendingWork(); }, 20000);
  }
  app.reset();
  main.reset();
  ControllerList().Clear();
}

// The controller of the logger with serial `sn` once its initial read has
// finished and its tile takes clicks; null after `ms`. The tile hears of the
// read's end through its own message queue, which may be drained after the
// view's: until then its progress panel is up and a click is ignored.
inline TController* WaitForReadyLogger(const TViewDataloggers& view, std::uint32_t sn, int ms = 20000) {
  TController* found = nullptr;
  WaitFor(
      [&] {
        for (int i = 0; i < ControllerList().Count(); ++i) {
          TController* c = ControllerList().getItem(i);
          TFrameDatalogger* tile = view.TileOf(*c);
          if (c->ZuvPort().id_sn == sn && tile && !c->HasPendingWork() && c->ZUV()->SN == sn && tile->Clickable() &&
              !tile->ProgressVisible())
            found = c;
        }
        return found != nullptr;
      },
      ms);
  return found;
}

// True once the controller has no work left; false after 20 s.
inline bool Idle(const TController& c) {
  return WaitFor([&] { return !c.HasPendingWork(); }, 20000);
}

// True when the controller runs and holds no order but the Dataloggers
// view's own polling (the protection check every second, the state update
// every ten): what a test means by "no order was started".
inline bool NoOrderButPolling(const TController& c) {
  if (shell::IsBusyWithForegroundWork(c)) return false;
  for (const TOrderRequest& r : c.OrderQueue())
    if (!shell::IsPollingOrder(r.Order)) return false;
  return true;
}

// A logger behind an FTDI USB serial adapter on `devNode`.
inline UsbSerialDevice FtdiDevice(const std::string& devNode, const std::string& serialNumber) {
  UsbSerialDevice d;
  d.devNode = devNode;
  d.vendorId = 0x0403;
  d.productId = 0x6001;
  d.serialNumber = serialNumber;
  return d;
}

// Private folders for the registry, settings and data; English texts.
class GuiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zuvgui.XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::create_directories(dir + "/Documents");
    shell::RegistryContext = shell::TRegistryContext{dir + "/config/registry.ini", dir + "/bin/dovrane", "1.05.03",
                                                     dir + "/Documents"};
    shell::ClearRegistrySettings();
    // The catalogue of the data files lives in the application-data folder,
    // exports go to the Documents folder: both private.
    for (auto& [name, saved, value] : savedXdg = {{"XDG_DATA_HOME", std::nullopt, dir + "/xdg-data"},
                                                  {"XDG_DOCUMENTS_DIR", std::nullopt, dir + "/Documents"}}) {
      if (const char* old = std::getenv(name.c_str())) saved = old;
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    SetLanguage(LANG_ENGLISH);
    ApplicationClosing = false;
  }
  void TearDown() override {
    RemoveGuiHooks();
    ApplicationClosing = false;
    shell::RegistryContext = shell::TRegistryContext{};
    for (const auto& [name, saved, value] : savedXdg) {
      if (saved) ::setenv(name.c_str(), saved->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    SetLanguage(GetDefaultLanguage());
    std::filesystem::remove_all(dir);
  }
  std::unique_ptr<TMainForm> MakeMainForm() {
    auto m = std::make_unique<TMainForm>(dir + "/settings.ini");
    InstallGuiHooks(m.get());
    return m;
  }
  // The program offscreen as a user starts it: the main window at
  // 1280 x 800, shown, its Dataloggers view watching `usb` for loggers.
  template <class App>
  void StartProgram(std::unique_ptr<TMainForm>& main, std::unique_ptr<App>& app, TViewDataloggers*& view,
                    std::shared_ptr<UsbDeviceSource> usb) {
    main = MakeMainForm();
    app = std::make_unique<App>(*main);
    view = app->DataloggersView();
    view->StartUsbDetection(std::move(usb));
    main->resize(1280, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  }
  std::string dir;
  struct SavedVariable {
    std::string name;
    std::optional<std::string> saved;
    std::string value;
  };
  std::vector<SavedVariable> savedXdg;
};

// An HTTP server on 127.0.0.1 with a port of its own, counting requests.
class LocalServer {
 public:
  LocalServer() {
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~LocalServer() {
    server.stop();
    thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  void record(const httplib::Request& r) {
    std::lock_guard l(mutex);
    paths.push_back(r.path);
    queries.push_back(r.get_param_value("nocache"));
  }
  std::vector<std::string> Paths() {
    std::lock_guard l(mutex);
    return paths;
  }
  std::vector<std::string> Queries() {
    std::lock_guard l(mutex);
    return queries;
  }

  httplib::Server server;
  int port = 0;

 private:
  std::thread thread;
  std::mutex mutex;
  std::vector<std::string> paths, queries;
};

}  // namespace zuv::gui::test
