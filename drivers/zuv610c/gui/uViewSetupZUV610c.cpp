#include "drivers/zuv610c/gui/uViewSetupZUV610c.h"

#include <exception>

#include "core/ucZuvDlg.h"
#include "drivers/zuv610c/gui/uWizardsZUV610c.h"
#include "shell/gui/ubGUIApplication.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufPictures.h"

namespace zuv::gui {

TViewSetupZUV610c::TViewSetupZUV610c(TBaseController* controller) : TViewSetup(controller) {
  TViewToolbar& support = addToolbar(Tr(rsSupport).trimmed());
  auto action = [this](TViewToolbar& bar, TLangString caption, const char* name, const char* icon,
                       void (TViewSetupZUV610c::*fn)()) {
    auto* a = new QAction(ActionIcon(icon), Tr(caption).trimmed(), this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, fn] {
      try {
        (this->*fn)();
      } catch (const std::exception& e) {
        ZuvDlg().ShowErrMsg(e.what());
      }
    });
    bar.actions << a;
    return a;
  };
  btnConfRecord = action(WizardsToolbar(), rsRecording, "btnConfRecord", "start", &TViewSetupZUV610c::btnConfRecordClick);
  btnConfDevice =
      action(WizardsToolbar(), rsDeviceConfiguration, "btnConfDevice", "setup", &TViewSetupZUV610c::btnConfDeviceClick);
  btnConfCalibration = action(WizardsToolbar(), rsCalibration, "btnConfCalibration", "adjusted",
                              &TViewSetupZUV610c::btnConfCalibrationClick);
  btnConfHelp = action(support, rsHelp, "btnConfHelp", "help", &TViewSetupZUV610c::btnConfHelpClick);
}

void TViewSetupZUV610c::startWizard(const TWizardRef& ref) {
  if (!ref || FController == nullptr) return;  // a wizard not built yet: nothing happens
  if (FController->StartWizard(ref) == 1) updateView(viewUPDATE);
}

void TViewSetupZUV610c::btnConfRecordClick() { startWizard(WizardSettingsRecordZUV610c()); }

void TViewSetupZUV610c::btnConfDeviceClick() { startWizard(WizardSettingsDeviceZUV610c()); }

void TViewSetupZUV610c::btnConfCalibrationClick() {
  const TZUV* setup = FController ? FController->ZUVSetup() : nullptr;
  if (setup == nullptr) return;
  const TCfgManager& sections = setup->ConfigSections();
  if (sections.Device().isChanged || sections.RecordSection().isChanged) {
    ZuvDlg().ShowWrnMsg(std::string(LoadLangString(rsThereAreUnappliedChangesTo)));
    return;
  }
  startWizard(WizardSettingsCalibrationZUV610c());
}

void TViewSetupZUV610c::btnConfHelpClick() {
  if (TGUIApplication* app = GUIApplication()) app->viewFAQ();
}

}  // namespace zuv::gui
