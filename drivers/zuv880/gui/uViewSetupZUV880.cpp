/*
 * Adds two wizard buttons and a settings version notice to the shared Setup view. Their state is
 * derived afresh from the controller's setup copy on activation and update, and both a finished
 * order and a finished wizard lead back to that same refresh.
 */
#include "drivers/zuv880/gui/uViewSetupZUV880.h"

#include <QBoxLayout>

#include "drivers/zuv880/gui/uWizardsZUV880.h"
#include "drivers/zuv880/setup/uViewSetupRulesZUV880.h"
#include "drivers/zuv880/uZUV880.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {

TViewSetupZUV880::TViewSetupZUV880(TBaseController* controller) : TViewSetup(controller) {
  // The notice sits under the one of unapplied changes, above the report.
  pnlSettingsVersion = makeNoticePanel("pnlSettingsVersion", "lblSettingsVersion", lblSettingsVersion);
  if (auto* v = qobject_cast<QBoxLayout*>(layout())) v->insertWidget(v->indexOf(pnlMainColumn), pnlSettingsVersion);

  // A button's hint is its caption (the action's own tool tip).
  btnConfRecord = addCommand(WizardsToolbar(), rsRecording, "btnConfRecord", "start", [this] { btnConfRecordClick(); });
  btnConfDevice =
      addCommand(WizardsToolbar(), rsDeviceConfiguration, "btnConfDevice", "setup", [this] { btnConfDeviceClick(); });
  // Both stay disabled until updateView has found a ZUV880 setup that allows the wizards.
  btnConfRecord->setEnabled(false);
  btnConfDevice->setEnabled(false);
}

void TViewSetupZUV880::updateView(TUpdateView view) {
  TViewSetup::updateView(view);
  // Other view events change nothing here; the base has already handled them.
  if (view != viewACTIVATE && view != viewUPDATE) return;
  const auto* setup = FController ? dynamic_cast<const TZUV880*>(FController->ZUVSetup()) : nullptr;
  if (setup == nullptr) return;
  const TSetupViewStateZUV880 s = SetupViewStateZUV880(setup->FSettingsVersion, FController->isRecordRunning(*setup));
  btnConfRecord->setEnabled(s.wizardsEnabled);
  btnConfDevice->setEnabled(s.wizardsEnabled);
  lblSettingsVersion->setText(Q(s.notice));
  lblSettingsVersion->setAccessibleName(lblSettingsVersion->text());
  pnlSettingsVersion->setVisible(s.noticeVisible);
}

void TViewSetupZUV880::orderCompleted(TBaseController* Controller, TOrder Order, TZuvMessage Response,
                                      std::uint16_t Param) {
  auto* c = dynamic_cast<TController*>(Controller);
  const auto* setup = c ? dynamic_cast<const TZUV880*>(c->ZUVSetup()) : nullptr;
  // Only completions of this view's own controller may skip the shared handling; those of another
  // controller or logger type go to the base.
  if (c != nullptr && c == FController && setup != nullptr &&
      SkipsSharedCompletionZUV880(Order, Response, setup->FSettingsVersion)) {
    // The skipped base call would have been the place to react, so the refresh is done here,
    // provided the logger still takes orders.
    if (c->AcceptsLoggerOrders()) updateView(viewUPDATE);
    return;
  }
  TViewSetup::orderCompleted(Controller, Order, Response, Param);
}

void TViewSetupZUV880::startWizard(const TWizardRef& ref) {
  // An empty reference or a missing controller makes the click do nothing.
  if (!ref || FController == nullptr) return;
  if (FController->StartWizard(ref) == 1) updateView(viewUPDATE);
}

void TViewSetupZUV880::btnConfRecordClick() { startWizard(WizardSettingsRecordZUV880()); }

void TViewSetupZUV880::btnConfDeviceClick() { startWizard(WizardSettingsDeviceZUV880()); }

}  // namespace zuv::gui
