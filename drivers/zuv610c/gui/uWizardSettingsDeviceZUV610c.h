// The device wizard of a ZUV610C logger: the logger name and the custom
// base and output quantities of its channels, on four pages (start, name,
// channels, finish). It edits the wizard's private copy; Finish checks the
// name against what the logger keeps, writes the copy into the setup copy
// and marks the device section changed.
#pragma once
#include "core/gui/ubWizard.h"
#include "drivers/zuv610c/setup/uDevicePagesZUV610c.h"
#include "shell/setup/gui/ubDeviceWizardPages.h"

namespace zuv::gui {

class TWizardSettingsDeviceZUV610c : public TBaseWizard, public TDeviceWizardPages {
 public:
  TWizardSettingsDeviceZUV610c();

  void loadLanguageRes() override;
  bool setValues() override;
  int ApplyWizzard() override;
  void accept() override;

 private:
  void rEdtParameterButtonClick(int row, int column);
  TZUV610c* work() const { return WorkAs<TZUV610c>(); }

  TDeviceNamePageZUV610c FName;
  TDeviceChannelPageZUV610c FChannels;
};

}  // namespace zuv::gui
