/*
 * Makes the named widgets and the start and name pages that the setup wizards assemble themselves
 * from. The add calls create the widgets and fill the struct's pointers, and the text loader then
 * writes through those pointers unchecked, so a page has to be added before its texts are loaded.
 * The skip box is copied from its setting and back by two separate calls, both of which accept a
 * null setting.
 */
#include "shell/setup/gui/ubWizardPages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "shell/gui/ubQtText.h"
#include "shell/settings/ubApplicationSettings.h"

namespace zuv::gui {

QWizardPage* AddNamedWizardPage(QWizard* w, const char* name) {
  auto* p = Named(new QWizardPage(w), name);
  w->addPage(p);
  return p;
}

QCheckBox* NamedCheckBox(QWidget* parent, const char* name) { return Named(new QCheckBox(parent), name); }

QLabel* PlainLabel(QWidget* parent, const QString& name, QWidget* buddy) {
  auto* l = Named(new QLabel(parent), name);
  // Fixed to plain text instead of Qt's automatic detection, so a text holding something like <b>
  // shows as typed.
  l->setTextFormat(Qt::PlainText);
  if (buddy) l->setBuddy(buddy);
  return l;
}

QPlainTextEdit* NoticeMemo(QWidget* parent, const char* name) {
  auto* m = Named(new QPlainTextEdit(parent), name);
  m->setReadOnly(true);
  // NoFocus refuses mouse clicks as well as the Tab key.
  m->setFocusPolicy(Qt::NoFocus);
  return m;
}

void TWizardStartPage::addStartPage(QWizard* w) {
  wzpWizardStart = AddNamedWizardPage(w, "wzpWizardStart");
  auto* v = new QVBoxLayout(wzpWizardStart);
  memWizardInfo = Named(new QPlainTextEdit(wzpWizardStart), "memWizardInfo");
  memWizardInfo->setReadOnly(true);
  chkSkipFirstPage = NamedCheckBox(wzpWizardStart, "chkSkipFirstPage");
  // The stretch of 1 hands spare height to the notice; the box keeps its own height.
  v->addWidget(memWizardInfo, 1);
  v->addWidget(chkSkipFirstPage);
}

void LoadWizardStartTexts(const TWizardStartPage& s) {
  s.wzpWizardStart->setTitle(Tr(rsBeforeYouBegin).trimmed());
  s.wzpWizardStart->setSubTitle(Tr(rsInformationAboutThisConfigurationWizard).trimmed());
  s.memWizardInfo->setPlainText(Tr(rsTheSettingsYouDefineIn));
  // Takes the subtitle set above, so it has to come after it.
  s.memWizardInfo->setAccessibleName(s.wzpWizardStart->subTitle());
  s.chkSkipFirstPage->setText(Tr(rsSkipThisPageNextTime));
}

bool LoadSkipSetting(QCheckBox& box, const shell::TApplicationSetting* setting) {
  const bool value = setting && setting->AsBool();
  box.setChecked(value);
  return value;
}

void StoreSkipSetting(const QCheckBox& box, shell::TApplicationSetting* setting) {
  if (setting) setting->Value = box.isChecked();
}

void TDeviceNamePage::addNamePage(QWizard* w) {
  wzpBasicSettingsGeneral = AddNamedWizardPage(w, "wzpBasicSettingsGeneral");
  auto* v = new QVBoxLayout(wzpBasicSettingsGeneral);
  pnlZUVName = Named(new QWidget(wzpBasicSettingsGeneral), "pnlZUVName");
  auto* h = new QHBoxLayout(pnlZUVName);
  h->setContentsMargins(0, 0, 0, 0);
  lblDeviceName = Named(new QLabel(pnlZUVName), "lblDeviceName");
  txtEdtDeviceName = Named(new QLineEdit(pnlZUVName), "txtEdtDeviceName");
  lblDeviceName->setBuddy(txtEdtDeviceName);
  h->addWidget(lblDeviceName);
  h->addWidget(txtEdtDeviceName, 1);
  v->addWidget(pnlZUVName);
  v->addStretch(1);
}

}  // namespace zuv::gui
