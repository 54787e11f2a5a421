// The ZUV6x0WxD's setup and module wizards as the class references the Setup
// view hands to the controller. A reference that is still empty means the
// wizard is not there yet: its button stays disabled.
#pragma once
#include "core/ubController.h"

namespace zuv::gui {

TWizardRef WizardSettingsDeviceZUV6x0WxD();
TWizardRef WizardSettingsRecordZUV6x0WxD();
TWizardRef WizardSettingsCalibrationZUV6x0WxD();
TWizardRef WizardSetupWiFiZUV6x0WxD();
TWizardRef WizardSetupBLEZUV6x0WxD();

}  // namespace zuv::gui
