#include "drivers/zuv880/gui/uWizardBaseZUV880.h"

namespace zuv::gui {

TWizardZUV880::TWizardZUV880() { addStartPage(this); }

QLabel* TWizardZUV880::addWrappedLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setWordWrap(true);
  return l;
}

void TWizardZUV880::loadLanguageRes() {
  TBaseWizard::loadLanguageRes();
  if (wzpWizardStart == nullptr) return;  // called by the base's construction
  LoadWizardStartTexts(*this);
  chkSkipFirstPage->setAccessibleName(chkSkipFirstPage->text());
}

void TWizardZUV880::loadSkipSetting() { FSkipFirstPage = LoadSkipSetting(*chkSkipFirstPage, SkipSetting()); }

void TWizardZUV880::storeSkipSetting() { StoreSkipSetting(*chkSkipFirstPage, SkipSetting()); }

void TWizardZUV880::accept() {
  if (finishHeldByOrder()) return;
  // A wizard that refuses what it holds returns 0 and stays open.
  const int r = ApplyWizzard();
  if (r != 0) QDialog::done(r);
}

}  // namespace zuv::gui
