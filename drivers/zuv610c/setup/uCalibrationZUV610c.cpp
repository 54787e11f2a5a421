#include "drivers/zuv610c/setup/uCalibrationZUV610c.h"

namespace zuv {

bool CalibrationListsChannelZUV610c(const TZUV& model, int channel) {
  if (channel < 0 || channel >= model.Channels().Count()) return false;
  const int task = model.Channels()[channel]->MTaskNo;
  // A task number that names no task of the model lists nothing.
  if (task < 0 || task >= model.MTasks().Count()) return false;
  return !model.MTasks()[task]->isHidden();
}

TCalibrationFamily CalibrationFamilyZUV610c() { return {&CalibrationListsChannelZUV610c}; }

}  // namespace zuv
