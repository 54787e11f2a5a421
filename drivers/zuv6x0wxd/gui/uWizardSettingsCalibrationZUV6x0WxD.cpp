/*
 * Sets up the shared calibration wizard for this logger family and offers it as a TWizardRef; the
 * dialog goes in as a callback, so it is fetched only when the callback runs.
 */
#include "drivers/zuv6x0wxd/gui/uWizardSettingsCalibrationZUV6x0WxD.h"

#include "drivers/zuv6x0wxd/gui/uWizardsZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/gui/ufChannelCalZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/setup/uSetupViewZUV6x0WxD.h"

namespace zuv::gui {

TWizardSettingsCalibrationZUV6x0WxD::TWizardSettingsCalibrationZUV6x0WxD()
    : TWizardSettingsCalibration(CalibrationFamilyZUV6x0WxD(), [] () -> TfrmChannelCal& { return frmChannelCal(); }) {
  setObjectName("WizardSettingsCalibrationZUV6x0WxD");
}

TWizardRef WizardSettingsCalibrationZUV6x0WxD() { return TWizardRef::of<TWizardSettingsCalibrationZUV6x0WxD>(); }

}  // namespace zuv::gui
