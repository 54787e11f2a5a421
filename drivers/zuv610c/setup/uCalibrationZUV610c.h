// What the ZUV610C's calibration wizard adds to the shared rules: a channel
// is listed only when its measuring task exists and is not hidden.
#pragma once
#include "shell/setup/ubCalibration.h"

namespace zuv {

bool CalibrationListsChannelZUV610c(const TZUV& model, int channel);
TCalibrationFamily CalibrationFamilyZUV610c();

}  // namespace zuv
