#include "drivers/zuv6x0wxd/gui/uViewSetupZUV6x0WxD.h"

#include <exception>
#include <memory>
#include <string>

#include "core/ucZuvDlg.h"
#include "drivers/zuv6x0wxd/gui/uWizardsZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/setup/uSetupViewZUV6x0WxD.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {

TViewSetupZUV6x0WxD::TViewSetupZUV6x0WxD(TBaseController* controller) : TViewSetup(controller) {
  TViewToolbar& support = addToolbar(Tr(rsSupport).trimmed());
  const TWizardButtons wizards = addWizardButtons([this] { btnConfRecordClick(); }, [this] { btnConfDeviceClick(); },
                                                  [this] { btnConfCalibrationClick(); });
  btnConfRecord = wizards.record;
  btnConfDevice = wizards.device;
  btnConfCalibration = wizards.calibration;
  btnConfZUVBLEOnePageSetup =
      addCommand(support, rsConnectionTest, "btnConfZUVBLEOnePageSetup", "ble", [this] { btnConfKEClick(); });
  btnConfZUVWiFiSetup =
      addCommand(support, rsConnectionTest, "btnConfZUVWiFiSetup", "wlan", [this] { btnConfKEClick(); });
  btnConfHelp = addCommand(support, rsHelp, "btnConfHelp", "help", [this] { btnConfHelpClick(); });
  // Both tests read "Connection test"; a screen reader tells them apart.
  btnConfZUVBLEOnePageSetup->setToolTip(Tr(rsConnectionTest) + " (BLE)");
  btnConfZUVWiFiSetup->setToolTip(Tr(rsConnectionTest) + " (Wi-Fi)");
  // A wizard that is not there yet has no button to press.
  btnConfRecord->setEnabled(static_cast<bool>(WizardSettingsRecordZUV6x0WxD()));
  btnConfDevice->setEnabled(static_cast<bool>(WizardSettingsDeviceZUV6x0WxD()));
  btnConfCalibration->setEnabled(static_cast<bool>(WizardSettingsCalibrationZUV6x0WxD()));
}

TZUV6x0WxD* TViewSetupZUV6x0WxD::Setup() const {
  const TControllerZUV6x0WxD* c = Controller();
  return c ? c->ZUVSetup() : nullptr;
}

void TViewSetupZUV6x0WxD::updateView(TUpdateView view) {
  TViewSetup::updateView(view);
  // The module buttons follow the setup copy as it is at activation only.
  if (view != viewACTIVATE) return;
  const TZUV6x0WxD* setup = Setup();
  if (setup == nullptr) return;
  const TModuleButtonsZUV6x0WxD b = ModuleButtonsZUV6x0WxD(*setup);
  btnConfZUVBLEOnePageSetup->setVisible(b.BLE);
  btnConfZUVWiFiSetup->setVisible(b.WiFi);
}

void TViewSetupZUV6x0WxD::disableDataloggerDependedControls() {
  TViewSetup::disableDataloggerDependedControls();
  btnConfZUVBLEOnePageSetup->setEnabled(false);
  btnConfZUVWiFiSetup->setEnabled(false);
}

void TViewSetupZUV6x0WxD::enableDataloggerDependedControls() {
  TViewSetup::enableDataloggerDependedControls();
  btnConfZUVBLEOnePageSetup->setEnabled(true);
  btnConfZUVWiFiSetup->setEnabled(true);
}

void TViewSetupZUV6x0WxD::startWizard(const TWizardRef& ref) {
  if (!ref || FController == nullptr) return;
  if (FController->StartWizard(ref) == 1) updateView(viewUPDATE);
}

void TViewSetupZUV6x0WxD::btnConfRecordClick() { startWizard(WizardSettingsRecordZUV6x0WxD()); }

void TViewSetupZUV6x0WxD::btnConfDeviceClick() { startWizard(WizardSettingsDeviceZUV6x0WxD()); }

void TViewSetupZUV6x0WxD::btnConfCalibrationClick() {
  const TZUV6x0WxD* setup = Setup();
  if (setup == nullptr) return;
  if (CalibrationBlockedZUV6x0WxD(setup->ConfigSections())) {
    ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsThereAreUnappliedChangesTo)));
    return;
  }
  startWizard(WizardSettingsCalibrationZUV6x0WxD());
}

void TViewSetupZUV6x0WxD::btnConfHelpClick() {
  if (TGUIApplication* app = GUIApplication()) app->viewFAQ();
}

void TViewSetupZUV6x0WxD::btnConfKEClick() {
  TControllerZUV6x0WxD* c = Controller();
  const TZUV6x0WxD* setup = Setup();
  if (c == nullptr || setup == nullptr) return;
  if (ConnectionTestBlockedZUV6x0WxD(setup->ConfigSections())) {
    ZuvDlg().ShowWrnMsg(std::string(kConnectionTestBlockedZUV6x0WxD));
    return;
  }
  // A refused or queued order shows nothing here; the wizard follows the
  // order's finish.
  c->startOrder(orderReadCfgKE, Window());
}

void TViewSetupZUV6x0WxD::orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response,
                                         std::uint16_t Param) {
  if (Order != orderReadCfgKE || Controller == nullptr || Controller != FController) {
    TViewSetup::orderCompleted(Controller, Order, Response, Param);
    return;
  }
  const TZUV6x0WxD* setup = Setup();
  if (setup == nullptr) return;
  const TConnectionTestFinishZUV6x0WxD f = ConnectionTestFinishZUV6x0WxD(Response, *setup);
  if (!f.refresh) return;
  TWizardRef ref;
  if (f.wizard == TModuleWizardZUV6x0WxD::WiFi) ref = WizardSetupWiFiZUV6x0WxD();
  if (f.wizard == TModuleWizardZUV6x0WxD::BLE) ref = WizardSetupBLEZUV6x0WxD();
  // The wizard opens once the finish has been handled, so that the orders
  // it runs and any order queued meanwhile start as they would from a click.
  QMetaObject::invokeMethod(this, [this, ref] { openModuleWizard(ref); }, Qt::QueuedConnection);
}

void TViewSetupZUV6x0WxD::openModuleWizard(const TWizardRef& ref) {
  TControllerZUV6x0WxD* c = Controller();
  if (c == nullptr) return;
  // Made without owner and freed when it closes; its result is not looked
  // at. What it throws is shown: this runs from the event loop.
  try {
    if (std::unique_ptr<TObject> obj = ref.create())
      if (auto* w = dynamic_cast<IControllerWizard*>(obj.get())) w->ShowModalZuvCfg(c);
  } catch (const std::exception& e) {
    ZuvDlg().ShowErrMsg(e.what());
  }
  updateView(viewUPDATE);
}

}  // namespace zuv::gui
