// The ZUV610C's setup wizards as the class references the Setup view hands
// to the controller's StartWizard.
#pragma once
#include "core/ubController.h"

namespace zuv::gui {

TWizardRef WizardSettingsDeviceZUV610c();
TWizardRef WizardSettingsRecordZUV610c();
TWizardRef WizardSettingsCalibrationZUV610c();

}  // namespace zuv::gui
