#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"

#include <mutex>

#include "core/ubMessages.h"
#include "core/ubRegisteredZUV.h"
#include "core/ucLanguage.h"

namespace zuv {

std::function<bool(const std::string& text)> ConfirmModuleOrderProcZUV6x0WxD;

bool TControllerZUV6x0WxD::ConfirmModuleOrder() {
  if (FWLANWarningTime && GetTickCount64() >= FWLANWarningUntil) EndModuleCoolDown();
  if (!FWLANWarningTime) return true;
  const bool yes =
      ConfirmModuleOrderProcZUV6x0WxD && ConfirmModuleOrderProcZUV6x0WxD(std::string(LoadLangString(rsWarning)));
  if (!yes) return false;
  EndModuleCoolDown();
  return true;
}

void TControllerZUV6x0WxD::StartModuleCoolDown() {
  const TZUV6x0WxD* s = ZUVSetup();
  FWLANWarningUntil = GetTickCount64() + (s && s->hasKEState() ? kModuleCoolDownMs : kModuleCoolDownOldMs);
  FWLANWarningTime = true;
}

void TControllerZUV6x0WxD::FinishRefusedOrder(TOrder order) {
  // The user declined: the order ends as cancelled, so no window takes it
  // for a module read or write that went through. Without a window to hand
  // it back the controller completes the order itself.
  if (!PostMessageIfAlive(RespondWindow(), WM_ZUV_FINISHED, static_cast<WParam>(ControllerID()), order, msgEXCEPTION,
                          tecCANCEL))
    queueSelfCompletion(FOrderSeq, order, msgEXCEPTION, tecCANCEL);
}

void TControllerZUV6x0WxD::launchOrder(TOrder order, bool& handled) {
  if (order == orderWriteSettingsKE || order == orderReadCfgKE) {
    handled = true;
    const TZUV6x0WxD* s = ZUVSetup();
    if (s != nullptr && s->hasWLAN()) {
      if (!ConfirmModuleOrder()) {
        FinishRefusedOrder(order);
        return;
      }
      StartModuleCoolDown();
    }
    startThreadWithProgressForm();
  }
  TSerialController::launchOrder(order, handled);
}

bool TControllerZUV6x0WxD::isRecordRunning(const TBaseZUV& aZUV) const {
  const auto* m = dynamic_cast<const TZUV6x0WxD*>(&aZUV);
  if (m == nullptr) return TController::isRecordRunning(aZUV);
  if (!m->hasRecordInfo() && (m->STATE & 1) != 0) return false;
  return (m->REC_CTRL & 3) != 0;
}

std::string TControllerZUV6x0WxD::getDisplayName() const {
  const TZUV6x0WxD* m = ZUV();
  return m && m->hasWLAN() ? "ZUV610W2D" : "ZUV610WD";
}

std::string TControllerZUV6x0WxD::getDeviceName() const {
  const TZUV6x0WxD* m = ZUV();
  return m ? m->ZUVNAME : std::string();
}

void TControllerZUV6x0WxD::orderFinished(TOrder order) {
  TSerialController::orderFinished(order);
  // A settings write that failed or was declined still leaves no key to
  // write behind, whether or not a window is there to take its finish.
  if (order == orderWriteSettingsKE)
    for (TZUV6x0WxD* m : {ZUVWork(), ZUVSetup()})
      if (m != nullptr && m->WLAN_CFG_PWD_WRITE) m->DropWlanKey();
  FRecordingNames.clear();
  if (FReadoutNames.empty()) return;
  if (TZUV6x0WxD* m = ZUV())
    for (const TVamoChannelName& n : FReadoutNames)
      if (n.channel >= 0 && n.channel < m->Channels().Count()) ApplyVamoChannelName(*m->Channels()[n.channel], n);
  FReadoutNames.clear();
}

void RegisterZUV6x0WxD() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisteredZuvList().addController(TControllerZUV6x0WxD::kClass, TControllerZUV6x0WxD::kVersionFrom,
                                      TControllerZUV6x0WxD::kVersionUntil,
                                      TControllerRef::of<TControllerZUV6x0WxD>());
    RegisteredConfigExtList().Add(".zuvcfg610wd");
  });
}

namespace {
// The family's unit initialisation.
const bool registered = (RegisterZUV6x0WxD(), true);
}  // namespace

}  // namespace zuv
