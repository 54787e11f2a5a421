/*
 * Builds the setup view's toolbar with its wizard and help buttons and handles their clicks. The
 * three configuration buttons all end in startWizard, which runs the wizard through the
 * controller. Calibration has an extra condition: it starts only when the setup model holds no
 * unapplied changes.
 */
#include "drivers/zuv610c/gui/uViewSetupZUV610c.h"

#include "core/ucZuvDlg.h"
#include "drivers/zuv610c/gui/uWizardsZUV610c.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufPictures.h"

namespace zuv::gui {

TViewSetupZUV610c::TViewSetupZUV610c(TBaseController* controller) : TViewSetup(controller) {
  TViewToolbar& support = addToolbar(Tr(rsSupport).trimmed());
  const TWizardButtons wizards = addWizardButtons([this] { btnConfRecordClick(); }, [this] { btnConfDeviceClick(); },
                                                  [this] { btnConfCalibrationClick(); });
  btnConfRecord = wizards.record;
  btnConfDevice = wizards.device;
  btnConfCalibration = wizards.calibration;
  btnConfHelp = addCommand(support, rsHelp, "btnConfHelp", "help", [this] { btnConfHelpClick(); });
}

void TViewSetupZUV610c::startWizard(const TWizardRef& ref) {
  if (!ref || FController == nullptr) return;  // a wizard not built yet: nothing happens
  // Only a result of 1 refreshes the view; after any other result it stays as it was.
  if (FController->StartWizard(ref) == 1) updateView(viewUPDATE);
}

void TViewSetupZUV610c::btnConfRecordClick() { startWizard(WizardSettingsRecordZUV610c()); }

void TViewSetupZUV610c::btnConfDeviceClick() { startWizard(WizardSettingsDeviceZUV610c()); }

void TViewSetupZUV610c::btnConfCalibrationClick() {
  const TZUV* setup = FController ? FController->ZUVSetup() : nullptr;
  if (setup == nullptr) return;
  const TCfgManager& sections = setup->ConfigSections();
  // Pending edits in either the device or the record section stop calibration with a warning, and
  // the edits themselves are left untouched.
  if (sections.Device().isChanged || sections.RecordSection().isChanged) {
    ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsThereAreUnappliedChangesTo)));
    return;
  }
  startWizard(WizardSettingsCalibrationZUV610c());
}

void TViewSetupZUV610c::btnConfHelpClick() {
  // Without an application object the click does nothing.
  if (TGUIApplication* app = GUIApplication()) app->viewFAQ();
}

}  // namespace zuv::gui
