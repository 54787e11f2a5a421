// The device wizard of a ZUV880 logger: the device name, on three pages
// (start, name, finish). Next on the name page and Finish refuse a name of
// more than 16 UTF-8 bytes; Finish writes the name into the setup copy,
// marks the device section changed and answers the order to start.
#pragma once
#include "drivers/zuv880/gui/uWizardBaseZUV880.h"
#include "shell/setup/gui/ubDeviceWizardPages.h"

namespace zuv::gui {

class TWizardSettingsDeviceZUV880 : public TWizardZUV880, public TDeviceNamePage, public TDeviceFinishPage {
 public:
  TWizardSettingsDeviceZUV880();

  void loadLanguageRes() override;
  bool setValues() override;
  // No private copy: Finish writes the name straight into the setup copy.
  void prepareWorkCopy() override {}
  int ApplyWizzard() override;
  void accept() override;
  bool validateCurrentPage() override;

 protected:
  shell::TApplicationSetting* SkipSetting() const override;

 private:
  // False after showing why the name is refused, on the name page.
  bool checkName();
};

}  // namespace zuv::gui
