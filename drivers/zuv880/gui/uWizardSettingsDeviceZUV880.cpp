#include "drivers/zuv880/gui/uWizardSettingsDeviceZUV880.h"

#include "core/ucZuvDlg.h"
#include "drivers/zuv880/gui/uWizardsZUV880.h"
#include "drivers/zuv880/setup/uDeviceWizardZUV880.h"
#include "drivers/zuv880/uZUV880.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {

TWizardSettingsDeviceZUV880::TWizardSettingsDeviceZUV880() {
  setObjectName("WizardSettingsDeviceZUV880");

  addNamePage(this);
  addFinishPage(this);

  // The base ran its own captions before the pages existed.
  loadLanguageRes();
  resize(760, 480);
}

void TWizardSettingsDeviceZUV880::loadLanguageRes() {
  TWizardZUV880::loadLanguageRes();
  if (wzpWizardFinish == nullptr) return;  // called by the bases' construction
  setWindowTitle(Tr(rsDeviceConfigurationWizard).trimmed());
  LoadDeviceNameTexts(*this);
  LoadDeviceFinishTexts(*this);
}

shell::TApplicationSetting* TWizardSettingsDeviceZUV880::SkipSetting() const { return DeviceSkipSetting(); }

bool TWizardSettingsDeviceZUV880::setValues() {
  const auto* setup = FController ? dynamic_cast<const TZUV880*>(FController->ZUVSetup()) : nullptr;
  if (setup == nullptr || SettingsVersionErrorZUV880(setup->FSettingsVersion)) return false;
  txtEdtDeviceName->setText(Q(setup->FSettingsDeviceName));
  loadSkipSetting();
  return true;
}

bool TWizardSettingsDeviceZUV880::checkName() {
  const auto error = DeviceNameErrorZUV880(S(txtEdtDeviceName->text()));
  if (!error) return true;
  showPage(wzpBasicSettingsGeneral);
  ZuvDlg().ShowErrMsg(*error);
  txtEdtDeviceName->setFocus();
  return false;
}

bool TWizardSettingsDeviceZUV880::validateCurrentPage() {
  if (currentPage() == wzpBasicSettingsGeneral && !checkName()) return false;
  return TWizardZUV880::validateCurrentPage();
}

void TWizardSettingsDeviceZUV880::accept() {
  if (!checkName()) return;
  // A logger that no longer takes orders gets none: the wizard cancels.
  if (FController && !FController->AcceptsLoggerOrders()) {
    QDialog::done(mrCancel);
    return;
  }
  TWizardZUV880::accept();
}

int TWizardSettingsDeviceZUV880::ApplyWizzard() {
  // Only the name goes into the setup copy: what an order read into it
  // while the wizard stood open stays.
  auto* setup = FController ? dynamic_cast<TZUV880*>(FController->ZUVSetup()) : nullptr;
  if (setup == nullptr) return 0;
  // The version may have changed since the wizard opened.
  if (const auto error = SettingsVersionErrorZUV880(setup->FSettingsVersion)) {
    ZuvDlg().ShowErrMsg(*error);
    return 0;
  }
  storeSkipSetting();
  return FinishDeviceWizardZUV880(*setup, S(txtEdtDeviceName->text()), chkApplySettings->isChecked(),
                                  chkSaveSettings->isChecked());
}

TWizardRef WizardSettingsDeviceZUV880() { return TWizardRef::of<TWizardSettingsDeviceZUV880>(); }

}  // namespace zuv::gui
