/*
 * Gives the shared calibration wizard the family's channel test and a function that returns its
 * adjustment dialog; the dialog is first made when that function is called, not when the wizard is
 * built.
 */
#include "drivers/zuv610c/gui/uWizardSettingsCalibrationZUV610c.h"

#include "drivers/zuv610c/gui/uWizardsZUV610c.h"
#include "drivers/zuv610c/gui/ufChannelCalZUV610c.h"
#include "drivers/zuv610c/setup/uCalibrationZUV610c.h"

namespace zuv::gui {

TWizardSettingsCalibrationZUV610c::TWizardSettingsCalibrationZUV610c()
    : TWizardSettingsCalibration(CalibrationFamilyZUV610c(), [] () -> TfrmChannelCal& { return frmChannelCalZUV610c(); }) {
  setObjectName("WizardSettingsCalibrationZUV610c");
}

TWizardRef WizardSettingsCalibrationZUV610c() { return TWizardRef::of<TWizardSettingsCalibrationZUV610c>(); }

}  // namespace zuv::gui
