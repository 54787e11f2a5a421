// The ZUV880's setup wizards as the class references the Setup view hands
// to the controller's StartWizard.
#pragma once
#include "core/ubController.h"

namespace zuv::gui {

TWizardRef WizardSettingsDeviceZUV880();
TWizardRef WizardSettingsRecordZUV880();

}  // namespace zuv::gui
