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

TDeviceChannelPage AddDeviceChannelPage(QWizard* w) {
  TDeviceChannelPage c;
  c.page = AddNamedWizardPage(w, "wzpChannelSettings");
  auto* v = new QVBoxLayout(c.page);
  c.btvChannels = new TChannelGrid(c.page);
  v->addWidget(c.btvChannels);
  return c;
}

TDeviceFinishPage AddDeviceFinishPage(QWizard* w) {
  TDeviceFinishPage f;
  f.page = AddNamedWizardPage(w, "wzpWizardFinish");
  auto* v = new QVBoxLayout(f.page);
  f.chkApplySettings = NamedCheckBox(f.page, "chkApplySettings");
  f.chkSaveSettings = NamedCheckBox(f.page, "chkSaveSettings");
  f.lblFinishInfo = Named(new QLabel(f.page), "lblFinishInfo");
  f.lblFinishInfo->setWordWrap(true);
  v->addWidget(f.chkApplySettings);
  v->addWidget(f.chkSaveSettings);
  v->addWidget(f.lblFinishInfo);
  v->addStretch(1);
  return f;
}

void LoadDeviceWizardTexts(QWizard& w, const TDeviceWizardTexts& t) {
  w.setWindowTitle(Tr(rsDeviceConfigurationWizard).trimmed());
  t.start->setTitle(Tr(rsBeforeYouBegin).trimmed());
  t.start->setSubTitle(Tr(rsInformationAboutThisConfigurationWizard).trimmed());
  t.memWizardInfo->setPlainText(Tr(rsTheSettingsYouDefineIn));
  t.memWizardInfo->setAccessibleName(t.start->subTitle());
  t.chkSkipFirstPage->setText(Tr(rsSkipThisPageNextTime));
  t.name->setTitle(Tr(rsBasicSettings).trimmed());
  t.name->setSubTitle(Tr(rsSetTheDataLoggersBasic).trimmed());
  t.lblDeviceName->setText(Tr(rsLoggerName));
  t.txtEdtDeviceName->setAccessibleName(Tr(rsLoggerName));
  t.channels->setTitle(Tr(rsMeasurementChannelSettings).trimmed());
  t.channels->setSubTitle(Tr(rsSetTheCustomBaseQuantity).trimmed());
  t.grid->setAccessibleName(t.channels->title());
  t.grid->setBands(shell::DeviceChannelBands());
  LoadDeviceFinishTexts(t.finish);
}

void LoadDeviceFinishTexts(const TDeviceFinishPage& f) {
  f.page->setTitle(Tr(rsApplyConfiguration).trimmed());
  f.page->setSubTitle(Tr(rsChooseAnActionWriteTo).trimmed());
  f.chkApplySettings->setText(Tr(rsApplyConfigurationToTheData).trimmed());
  f.chkSaveSettings->setText(Tr(rsSaveConfigurationToAFile).trimmed());
  for (QCheckBox* b : {f.chkApplySettings, f.chkSaveSettings}) b->setAccessibleName(b->text());
  f.lblFinishInfo->setText(Tr(rsIfYouDoNotSelectShort));
}

namespace {

shell::TApplicationSetting* SkipSetting() {
  shell::TApplicationSettings* s = AppSettings();
  return s ? s->FDeviceSettingsSkipFirstPage : nullptr;
}

}  // namespace

bool LoadDeviceSkipSetting(QCheckBox& box) {
  const shell::TApplicationSetting* skip = SkipSetting();
  const bool value = skip && skip->AsBool();
  box.setChecked(value);
  return value;
}

void StoreDeviceSkipSetting(const QCheckBox& box) {
  if (shell::TApplicationSetting* skip = SkipSetting()) skip->Value = box.isChecked();
}

bool EditDeviceChannelRow(TfrmChannelFormat& dialog, TChannelGrid& grid, const shell::TDeviceChannelList& list,
                          TZUVSerial& m, int row, int column) {
  const int position = list.channelOfRow(row);
  if (position < 0 || position >= m.Channels().Count()) return false;
  if (column != shell::dcUserParameterEdit && column != shell::dcDisplayParameterEdit) return false;
  auto& ch = dynamic_cast<TChannelSerial&>(*m.Channels()[position]);
  const int mode = column == shell::dcUserParameterEdit ? 0 : 1;
  if (mode == 0 && shell::BaseQuantityLocked(ch)) {
    ZuvDlg().ShowWrnMsg(shell::BaseQuantityLockedWarning(ch));
    return false;
  }
  shell::TChannelFormatData data = shell::DeviceFormatData(ch, position, mode);
  if (!dialog.Execute(data)) return false;
  shell::StoreDeviceFormatData(ch, data);
  grid.setRow(row, shell::DeviceChannelRow(ch, position));
  grid.setFocus();
  return true;
}

}  // namespace zuv::gui
