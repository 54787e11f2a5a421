// The Setup view of a ZUV610C logger: the shell's Setup view with the
// family's three wizards (Recording, Device configuration, Calibration) in
// its "Wizards" toolbar and Help in a "Support" toolbar. The calibration
// wizard waits until device and recording changes are applied or
// discarded, since it adjusts against the logger's applied quantities.
#pragma once
#include <QAction>

#include "core/ubClasses.h"
#include "core/ubController.h"
#include "shell/gui/ufSetup.h"

namespace zuv::gui {

class TViewSetupZUV610c : public TViewSetup {
 public:
  explicit TViewSetupZUV610c(TBaseController* controller);

  void btnConfRecordClick();
  void btnConfDeviceClick();
  void btnConfCalibrationClick();
  void btnConfHelpClick();

  QAction *btnConfRecord, *btnConfDevice, *btnConfCalibration, *btnConfHelp;
};

}  // namespace zuv::gui
