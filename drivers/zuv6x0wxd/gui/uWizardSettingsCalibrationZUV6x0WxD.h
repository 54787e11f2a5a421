// The ZUV6x0WxD's calibration wizard: the shared wizard over every enabled
// channel of the logger itself, with the family's adjustment dialog.
#pragma once
#include "shell/setup/gui/uWizardSettingsCalibration.h"

namespace zuv::gui {

class TWizardSettingsCalibrationZUV6x0WxD : public TWizardSettingsCalibration {
 public:
  TWizardSettingsCalibrationZUV6x0WxD();
};

}  // namespace zuv::gui
