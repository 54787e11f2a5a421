// The Setup view of a ZUV880 logger: the shell's Setup view with the
// family's two wizards (Recording, Device configuration) in its "Wizards"
// toolbar, enabled only for settings version 1 while no recording runs or
// waits, and a notice when the logger uses another settings version.
#pragma once
#include <QAction>
#include <QLabel>
#include <QWidget>

#include "core/ubClasses.h"
#include "core/ubController.h"
#include "shell/gui/ufSetup.h"

namespace zuv::gui {

class TViewSetupZUV880 : public TViewSetup {
 public:
  explicit TViewSetupZUV880(TBaseController* controller);

  void orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param) override;
  void updateView(TUpdateView view) override;

  void btnConfRecordClick();
  void btnConfDeviceClick();

  QWidget* pnlSettingsVersion;
  QLabel* lblSettingsVersion;
  QAction *btnConfRecord, *btnConfDevice;

 private:
  // Runs the wizard through the controller; a wizard that finishes without
  // an order (result 1) still changed the setup copy: the view refreshes.
  void startWizard(const TWizardRef& ref);
};

}  // namespace zuv::gui
