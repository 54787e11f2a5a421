// The program's main window and application object on private settings
// below `home`, for the benchmarks that drive Dovrane's views; closed in
// the program's own order, with the controller list emptied after them.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/ubController.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubGuiStartup.h"
#include "shell/gui/ufMain.h"
#include "shell/settings/ubRegistry.h"

namespace zuv::bench {

// Runs the event loop until done() holds; false after `ms`.
inline bool Pump(const std::function<bool()>& done, int ms) {
  QElapsedTimer wait;
  wait.start();
  while (!done()) {
    if (wait.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct GuiSession {
  explicit GuiSession(const std::filesystem::path& home) {
    shell::RegistryContext = shell::TRegistryContext{(home / "config/registry.ini").string(),
                                                     (home / "bin/dovrane").string(), "1.0.0",
                                                     (home / "Documents").string()};
    shell::ClearRegistrySettings();
    main = std::make_unique<gui::TMainForm>((home / "settings.ini").string());
    gui::InstallGuiHooks(main.get());
    app = std::make_unique<gui::TGUIApplication>(*main);
  }
  ~GuiSession() {
    app.reset();
    main.reset();
    ControllerList().Clear();
    gui::RemoveGuiHooks();
  }
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  std::unique_ptr<gui::TMainForm> main;
  std::unique_ptr<gui::TGUIApplication> app;
};

}  // namespace zuv::bench
