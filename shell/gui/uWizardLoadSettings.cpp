/*
 * Asks which settings sections to take from a configuration file and marks the chosen ones for
 * loading. The constructor builds the page; setValues resets the load queue and makes or clears
 * one box per section. A tick runs through boxChanged to the page, whose completeness comes from
 * Choice(), and ApplyWizzard writes that same Choice into the sections of the controller's setup
 * copy.
 */
#include "shell/gui/uWizardLoadSettings.h"

#include <QVBoxLayout>

#include "core/gui/QtZuvDlg.h"
#include "core/ubZUV.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {
namespace {

// The finish button follows the ticks through the page's completeness.
class TLoadPage : public QWizardPage {
 public:
  explicit TLoadPage(TWizardLoadSettings* w) : QWizardPage(w), FWizard(w) {}
  bool isComplete() const override { return FWizard->Choice().FinishEnabled(); }
  void changed() { emit completeChanged(); }

 private:
  TWizardLoadSettings* FWizard;
};

}  // namespace

TWizardLoadSettings::TWizardLoadSettings() : TBaseWizard(nullptr, QtZuvDlgBackend().MainWindow()) {
  setObjectName("WizardLoadSettings");
  setModal(true);
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::HaveHelpButton, false);
  dxWizardControlPage1 = new TLoadPage(this);
  dxWizardControlPage1->setObjectName("dxWizardControlPage1");
  auto* v = new QVBoxLayout(dxWizardControlPage1);
  lblTitle = new QLabel(dxWizardControlPage1);
  lblTitle->setObjectName("lblTitle");
  lblTitle->setTextFormat(Qt::PlainText);
  v->addWidget(lblTitle);
  laycSectionsSaveSelection = new QWidget(dxWizardControlPage1);
  laycSectionsSaveSelection->setObjectName("laycSectionsSaveSelection");
  new QVBoxLayout(laycSectionsSaveSelection);
  v->addWidget(laycSectionsSaveSelection);
  v->addStretch(1);
  addPage(dxWizardControlPage1);
  btnFinish = qobject_cast<QPushButton*>(button(QWizard::FinishButton));
  if (btnFinish) btnFinish->setObjectName("btnFinish");
  resize(460, 300);
  loadLanguageRes();
}

void TWizardLoadSettings::loadLanguageRes() {
  TBaseWizard::loadLanguageRes();
  setWindowTitle(Tr(rsSelectConfiguration));
  // The base calls this from its constructor, before the page exists.
  if (lblTitle) lblTitle->setText(Tr(rsSelectSectionsToBeLoaded));
}

int TWizardLoadSettings::ShowModalZuvCfg(TController* InController) {
  if (InController == nullptr || InController->SettingsFile.empty() || InController->ZUVSetup() == nullptr) {
    FController = InController;
    return mrCancel;
  }
  return TBaseWizard::ShowModalZuvCfg(InController);
}

bool TWizardLoadSettings::setValues() {
  TCfgManager& s = FController->ZUVSetup()->ConfigSections();
  s.ResetLoadQueue();
  // The order is shared with Boxes and Choice(): index 0 is device, 1 record, 2 calibration.
  // Reordering one without the others would load the wrong section.
  const TConfigSection* sections[3] = {&s.Device(), &s.RecordSection(), &s.Calibration()};
  const char* names[3] = {"chkCfgGroupDevice", "chkCfgGroupRecord", "chkCfgGroupCalibration"};
  auto* l = static_cast<QVBoxLayout*>(laycSectionsSaveSelection->layout());
  for (int i = 0; i < 3; ++i) {
    // Boxes are made on the first call and kept; a later call only renews caption and tick. Making
    // them again would add duplicates to the layout.
    if (Boxes[i] == nullptr) {
      Boxes[i] = new QCheckBox(laycSectionsSaveSelection);
      Boxes[i]->setObjectName(names[i]);
      l->addWidget(Boxes[i]);
      connect(Boxes[i], &QCheckBox::toggled, this, [this] { boxChanged(); });
    }
    const QString caption = Q(sections[i]->Caption).trimmed();
    Boxes[i]->setText(caption);
    Boxes[i]->setAccessibleName(caption);
    Boxes[i]->setChecked(false);
  }
  // setChecked emits toggled only when the state changes, so boxes that were already clear would
  // not notify the page; this call covers that case.
  boxChanged();
  return true;
}

shell::TLoadChoice TWizardLoadSettings::Choice() const {
  // A box not made yet counts as unticked, so the page can be asked for its completeness before
  // setValues has run.
  auto ticked = [this](int i) { return Boxes[i] != nullptr && Boxes[i]->isChecked(); };
  return {ticked(0), ticked(1), ticked(2)};
}

void TWizardLoadSettings::boxChanged() { static_cast<TLoadPage*>(dxWizardControlPage1)->changed(); }

int TWizardLoadSettings::ApplyWizzard() {
  if (FController && FController->ZUVSetup()) Choice().ApplyTo(FController->ZUVSetup()->ConfigSections());
  return mrOk;
}

}  // namespace zuv::gui
