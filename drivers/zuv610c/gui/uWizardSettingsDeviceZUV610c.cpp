/*
 * Builds the device wizard's four pages once, fills them from the wizard's working model in
 * setValues and commits that model in ApplyWizzard. The channel grid's button handler is given the
 * working model itself, so only the name has to be collected from its field at the end. accept
 * checks the name first and lets the base class finish only when it passes.
 */
#include "drivers/zuv610c/gui/uWizardSettingsDeviceZUV610c.h"

#include "core/ucZuvDlg.h"
#include "drivers/zuv610c/gui/uWizardsZUV610c.h"
#include "shell/gui/ubQtText.h"
#include "shell/setup/gui/ubDeviceWizardPages.h"
#include "shell/setup/gui/ufChannelGrid.h"

namespace zuv::gui {

TWizardSettingsDeviceZUV610c::TWizardSettingsDeviceZUV610c() {
  setObjectName("WizardSettingsDeviceZUV610c");

  addStartPage(this);
  addNamePage(this);
  txtEdtDeviceName->setMaxLength(TDeviceNamePageZUV610c::kFieldLength);
  addChannelPage(this);
  btvChannels->OnButtonClick = [this](int row, int column) { rEdtParameterButtonClick(row, column); };
  addFinishPage(this);

  // The base ran its own captions before the pages existed.
  loadLanguageRes();
  resize(900, 520);
}

void TWizardSettingsDeviceZUV610c::loadLanguageRes() {
  TBaseWizard::loadLanguageRes();
  if (wzpWizardFinish == nullptr) return;  // called by the base's construction
  LoadDeviceWizardTexts(*this, *this);
}

bool TWizardSettingsDeviceZUV610c::setValues() {
  const TZUV610c* m = work();
  if (m == nullptr) return false;
  FName.fill(*m);
  txtEdtDeviceName->setText(Q(FName.name));
  // Fill comes first: it rebuilds the list of channel positions that the grid rows are made from.
  FChannels.fill(*m);
  btvChannels->setRows(FChannels.rows(*m));
  FSkipFirstPage = LoadSkipSetting(*chkSkipFirstPage, DeviceSkipSetting());
  return true;
}

void TWizardSettingsDeviceZUV610c::rEdtParameterButtonClick(int row, int column) {
  if (TZUV610c* m = work()) editChannelRow(FChannels, *m, row, column);
}

void TWizardSettingsDeviceZUV610c::accept() {
  // The logger keeps fewer characters than the field takes: say so here,
  // while the name can still be changed, not after the write failed.
  FName.name = S(txtEdtDeviceName->text());
  if (const auto error = FName.validate()) {
    ZuvDlg().ShowWrnMsg(*error);
    // Returning without the base's accept keeps the wizard open, now on the page that holds the
    // name.
    showPage(wzpBasicSettingsGeneral);
    txtEdtDeviceName->setFocus();
    return;
  }
  TBaseWizard::accept();
}

int TWizardSettingsDeviceZUV610c::ApplyWizzard() {
  TZUV610c* m = work();
  if (m == nullptr) return 1;
  FName.name = S(txtEdtDeviceName->text());
  FName.store(*m);
  StoreSkipSetting(*chkSkipFirstPage, DeviceSkipSetting());
  // The name has to be in the working model before this call, because that model is what gets
  // committed.
  CommitWork(&TCfgManager::Device);
  return shell::SetupWizardFinishCode(chkApplySettings->isChecked(), chkSaveSettings->isChecked());
}

TWizardRef WizardSettingsDeviceZUV610c() { return TWizardRef::of<TWizardSettingsDeviceZUV610c>(); }

}  // namespace zuv::gui
