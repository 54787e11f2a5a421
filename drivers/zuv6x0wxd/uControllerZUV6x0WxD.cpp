#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"

#include <mutex>

#include "core/ubRegisteredZUV.h"

namespace zuv {

std::function<WindowHandle()> CalibrationWindowZUV6x0WxD;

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
