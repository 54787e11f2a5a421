// The Setup view of a ZUV6x0WxD logger: the shell's Setup view with the
// family's three wizards (Recording, Device configuration, Calibration) and
// a "Support" toolbar with the connection tests of the BLE and the WLAN
// module and Help. A connection test first reads the module configuration
// (orderReadCfgKE); the module wizard opens when that read has finished.
// The rules behind the buttons are in drivers/zuv6x0wxd/setup.
#pragma once
#include <QAction>

#include "core/ubClasses.h"
#include "core/ubController.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "shell/gui/ufSetup.h"

namespace zuv::gui {

class TViewSetupZUV6x0WxD : public TViewSetup {
 public:
  explicit TViewSetupZUV6x0WxD(TBaseController* controller);

  void updateView(TUpdateView view) override;
  void orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response, std::uint16_t Param) override;
  void disableDataloggerDependedControls() override;
  void enableDataloggerDependedControls() override;

  void btnConfRecordClick();
  void btnConfDeviceClick();
  void btnConfCalibrationClick();
  void btnConfHelpClick();
  // Both connection-test buttons: it does not matter which one was pressed.
  void btnConfKEClick();

  QAction *btnConfRecord, *btnConfDevice, *btnConfCalibration;
  QAction *btnConfZUVBLEOnePageSetup, *btnConfZUVWiFiSetup, *btnConfHelp;

 private:
  TControllerZUV6x0WxD* Controller() const { return dynamic_cast<TControllerZUV6x0WxD*>(FController); }
  TZUV6x0WxD* Setup() const;
  // Runs the wizard through the controller; a wizard that finishes without
  // an order (result 1) still changed the setup copy: the view refreshes.
  void startWizard(const TWizardRef& ref);
  // The module wizard after a finished read of the module configuration,
  // then the refresh.
  void openModuleWizard(const TWizardRef& ref);
};

}  // namespace zuv::gui
