// The pieces the families' setup wizards build their pages from: pages and
// check boxes made by name, the introduction page (the notice and the box
// that skips it next time) and the page with the logger's name.
#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWizard>
#include <QWizardPage>

namespace zuv::shell {
class TApplicationSetting;
}

namespace zuv::gui {

// `w`, named `name` (its objectName, by which tests and the screenshot
// tour find it): Named(new QLabel(parent), "lblX").
template <class W>
W* Named(W* w, const QString& name) {
  w->setObjectName(name);
  return w;
}

// A page named `name`, appended to the wizard.
QWizardPage* AddNamedWizardPage(QWizard* w, const char* name);
QCheckBox* NamedCheckBox(QWidget* parent, const char* name);
// A label showing its text as plain text, naming `buddy` for its mnemonic.
QLabel* PlainLabel(QWidget* parent, const QString& name, QWidget* buddy = nullptr);
// A page's read-only notice, out of the tab order.
QPlainTextEdit* NoticeMemo(QWidget* parent, const char* name);

// A wizard holds the widgets of these shared pages by deriving from their
// structs, and builds each page, appended to itself, with its add call.

struct TWizardStartPage {
  QWizardPage* wzpWizardStart = nullptr;
  QPlainTextEdit* memWizardInfo = nullptr;  // read-only
  QCheckBox* chkSkipFirstPage = nullptr;
  // "wzpWizardStart": the notice above the skip box.
  void addStartPage(QWizard* w);
};
// Its title, notice and box in the UI language.
void LoadWizardStartTexts(const TWizardStartPage& s);
// The skip box from the wizard's skip setting (unchecked without
// settings); its value.
bool LoadSkipSetting(QCheckBox& box, const shell::TApplicationSetting* setting);
// The skip box back into that setting.
void StoreSkipSetting(const QCheckBox& box, shell::TApplicationSetting* setting);

struct TDeviceNamePage {
  QWizardPage* wzpBasicSettingsGeneral = nullptr;
  QWidget* pnlZUVName = nullptr;
  QLabel* lblDeviceName = nullptr;  // the edit's buddy
  QLineEdit* txtEdtDeviceName = nullptr;
  // "wzpBasicSettingsGeneral": the name's label and edit in one row at the
  // top of the page.
  void addNamePage(QWizard* w);
};

}  // namespace zuv::gui
