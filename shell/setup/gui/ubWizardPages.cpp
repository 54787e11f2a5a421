#include "shell/setup/gui/ubWizardPages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zuv::gui {

QWizardPage* AddNamedWizardPage(QWizard* w, const char* name) {
  auto* p = Named(new QWizardPage(w), name);
  w->addPage(p);
  return p;
}

QCheckBox* NamedCheckBox(QWidget* parent, const char* name) { return Named(new QCheckBox(parent), name); }

QPlainTextEdit* NoticeMemo(QWidget* parent, const char* name) {
  auto* m = Named(new QPlainTextEdit(parent), name);
  m->setReadOnly(true);
  m->setFocusPolicy(Qt::NoFocus);
  return m;
}

TWizardStartPage AddWizardStartPage(QWizard* w) {
  TWizardStartPage s;
  s.page = AddNamedWizardPage(w, "wzpWizardStart");
  auto* v = new QVBoxLayout(s.page);
  s.memWizardInfo = Named(new QPlainTextEdit(s.page), "memWizardInfo");
  s.memWizardInfo->setReadOnly(true);
  s.chkSkipFirstPage = NamedCheckBox(s.page, "chkSkipFirstPage");
  v->addWidget(s.memWizardInfo, 1);
  v->addWidget(s.chkSkipFirstPage);
  return s;
}

TDeviceNamePage AddDeviceNamePage(QWizard* w) {
  TDeviceNamePage n;
  n.page = AddNamedWizardPage(w, "wzpBasicSettingsGeneral");
  auto* v = new QVBoxLayout(n.page);
  n.pnlZUVName = Named(new QWidget(n.page), "pnlZUVName");
  auto* h = new QHBoxLayout(n.pnlZUVName);
  h->setContentsMargins(0, 0, 0, 0);
  n.lblDeviceName = Named(new QLabel(n.pnlZUVName), "lblDeviceName");
  n.txtEdtDeviceName = Named(new QLineEdit(n.pnlZUVName), "txtEdtDeviceName");
  n.lblDeviceName->setBuddy(n.txtEdtDeviceName);
  h->addWidget(n.lblDeviceName);
  h->addWidget(n.txtEdtDeviceName, 1);
  v->addWidget(n.pnlZUVName);
  v->addStretch(1);
  return n;
}

}  // namespace zuv::gui
