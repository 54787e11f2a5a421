// The ZUV610C's calibration wizard: the shared wizard with the family's
// channel test (no channels of hidden tasks) and its adjustment dialog.
#pragma once
#include "shell/setup/gui/uWizardSettingsCalibration.h"

namespace zuv::gui {

class TWizardSettingsCalibrationZUV610c : public TWizardSettingsCalibration {
 public:
  TWizardSettingsCalibrationZUV610c();
};

}  // namespace zuv::gui
