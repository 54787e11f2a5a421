// Before a configuration file is loaded into a logger's setup copy, the
// user ticks the settings sections to take from it: one box per section.
// Finish is enabled while a box is ticked; it sets the ticked sections'
// `enqLoad` and answers OK. Without a file the wizard closes at once.
#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWizardPage>
#include <array>

#include "core/gui/ubWizard.h"
#include "shell/ubSetupView.h"

namespace zuv::gui {

class TWizardLoadSettings : public TBaseWizard {
 public:
  TWizardLoadSettings();
  // Shows the wizard for the controller: mrOk when sections were chosen.
  int ShowModalZuvCfg(TController* InController) override;
  int ApplyWizzard() override;
  void loadLanguageRes() override;
  bool setValues() override;

  shell::TLoadChoice Choice() const;
  QWizardPage* dxWizardControlPage1 = nullptr;
  QLabel* lblTitle = nullptr;
  QWidget* laycSectionsSaveSelection = nullptr;
  // Device, record and calibration, in this order (made when shown).
  std::array<QCheckBox*, 3> Boxes{};
  QPushButton* btnFinish = nullptr;

 private:
  void boxChanged();
};

}  // namespace zuv::gui
