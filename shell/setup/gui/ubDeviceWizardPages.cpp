/*
 * Builds the channel and finish pages that the serial device wizards share, sets the shared texts,
 * and carries one edit from the channel grid through to the model. An edit maps the grid row to a
 * channel, passes a record of its format through the dialog, and stores that record only once it
 * is confirmed. The text loaders use the page widgets without a null check, so the add calls have
 * to run first. addChannelPage also sets the wizard that FormatDialog uses as parent.
 */
#include "shell/setup/gui/ubDeviceWizardPages.h"

#include <QVBoxLayout>

#include "core/ucZuvDlg.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufChannelFormat.h"
#include "shell/gui/ufMain.h"
#include "shell/settings/ubApplicationSettings.h"
#include "shell/setup/gui/ubWizardPages.h"
#include "shell/setup/gui/ufChannelGrid.h"
#include "shell/setup/ubDeviceChannels.h"

namespace zuv::gui {

void TDeviceChannelPage::addChannelPage(QWizard* w) {
  wzpChannelSettings = AddNamedWizardPage(w, "wzpChannelSettings");
  auto* v = new QVBoxLayout(wzpChannelSettings);
  btvChannels = new TChannelGrid(wzpChannelSettings);
  v->addWidget(btvChannels);
  FWizard = w;
}

TfrmChannelFormat* TDeviceChannelPage::FormatDialog() {
  if (FFormat == nullptr) FFormat = new TfrmChannelFormat(FWizard);
  return FFormat;
}

void TDeviceFinishPage::addFinishPage(QWizard* w) {
  wzpWizardFinish = AddNamedWizardPage(w, "wzpWizardFinish");
  auto* v = new QVBoxLayout(wzpWizardFinish);
  chkApplySettings = NamedCheckBox(wzpWizardFinish, "chkApplySettings");
  chkSaveSettings = NamedCheckBox(wzpWizardFinish, "chkSaveSettings");
  lblFinishInfo = Named(new QLabel(wzpWizardFinish), "lblFinishInfo");
  lblFinishInfo->setWordWrap(true);
  v->addWidget(chkApplySettings);
  v->addWidget(chkSaveSettings);
  v->addWidget(lblFinishInfo);
  v->addStretch(1);
}

void LoadDeviceWizardTexts(QWizard& w, const TDeviceWizardPages& t) {
  w.setWindowTitle(Tr(rsDeviceConfigurationWizard).trimmed());
  LoadWizardStartTexts(t);
  LoadDeviceNameTexts(t);
  t.wzpChannelSettings->setTitle(Tr(rsMeasurementChannelSettings).trimmed());
  t.wzpChannelSettings->setSubTitle(Tr(rsSetTheCustomBaseQuantity).trimmed());
  // Reads back the title set just above, so the grid is announced under the translated page title;
  // moved higher, it would pick up the old one.
  t.btvChannels->setAccessibleName(t.wzpChannelSettings->title());
  t.btvChannels->setBands(shell::DeviceChannelBands());
  LoadDeviceFinishTexts(t);
}

void LoadDeviceNameTexts(const TDeviceNamePage& n) {
  n.wzpBasicSettingsGeneral->setTitle(Tr(rsBasicSettings).trimmed());
  n.wzpBasicSettingsGeneral->setSubTitle(Tr(rsSetTheDataLoggersBasic).trimmed());
  n.lblDeviceName->setText(Tr(rsLoggerName));
  n.txtEdtDeviceName->setAccessibleName(Tr(rsLoggerName));
}

void LoadDeviceFinishTexts(const TDeviceFinishPage& f) {
  f.wzpWizardFinish->setTitle(Tr(rsApplyConfiguration).trimmed());
  f.wzpWizardFinish->setSubTitle(Tr(rsChooseAnActionWriteTo).trimmed());
  f.chkApplySettings->setText(Tr(rsApplyConfigurationToTheData).trimmed());
  f.chkSaveSettings->setText(Tr(rsSaveConfigurationToAFile).trimmed());
  // Runs after both setText calls because it copies their result.
  for (QCheckBox* b : {f.chkApplySettings, f.chkSaveSettings}) b->setAccessibleName(b->text());
  f.lblFinishInfo->setText(Tr(rsIfYouDoNotSelectShort));
}

shell::TApplicationSetting* DeviceSkipSetting() {
  shell::TApplicationSettings* s = AppSettings();
  return s ? s->FDeviceSettingsSkipFirstPage : nullptr;
}

bool TDeviceChannelPage::editChannelRow(const shell::TDeviceChannelList& list, TZUVSerial& m, int row, int column) {
  const int position = list.channelOfRow(row);
  // The position indexes Channels() below, so both ends are checked; a row that maps to no channel
  // stops here.
  if (position < 0 || position >= m.Channels().Count()) return false;
  if (column != shell::dcUserParameterEdit && column != shell::dcDisplayParameterEdit) return false;
  // The reference form of dynamic_cast throws std::bad_cast for another class, so the listed
  // channels have to be TChannelSerial.
  auto& ch = dynamic_cast<TChannelSerial&>(*m.Channels()[position]);
  // Mode 0 edits the base quantity, mode 1 the output quantity; the lock check concerns mode 0
  // only.
  const int mode = column == shell::dcUserParameterEdit ? 0 : 1;
  if (mode == 0 && shell::BaseQuantityLocked(ch)) {
    ZuvDlg().ShowWrnMsg(shell::BaseQuantityLockedWarning(ch));
    return false;
  }
  // The dialog gets this local record, so a cancelled dialog returns before anything is stored in
  // the channel.
  shell::TChannelFormatData data = shell::DeviceFormatData(ch, position, mode);
  if (!FormatDialog()->Execute(data)) return false;
  shell::StoreDeviceFormatData(ch, data);
  // The row is built from the channel, so it has to follow the store to show the new quantity.
  btvChannels->setRow(row, shell::DeviceChannelRow(ch, position));
  btvChannels->setFocus();
  return true;
}

}  // namespace zuv::gui
