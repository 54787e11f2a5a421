/*
 * Tells whether a recording is running and what the logger is called, and enters the family in the
 * lists of controllers and configuration-file extensions. The registration runs with this unit's
 * static initialisation; the once-flag makes later explicit calls harmless repeats.
 */
#include "drivers/zuv610c/uControllerZUV610c.h"

#include <mutex>

#include "core/ubRegisteredZUV.h"

namespace zuv {

bool TControllerZUV610c::isRecordRunning(const TBaseZUV& aZUV) const {
  const auto* m = dynamic_cast<const TZUV610c*>(&aZUV);
  if (m == nullptr) return TController::isRecordRunning(aZUV);
  // Without record information, a set bit 0 in STATE means not recording, whatever REC_CTRL holds.
  if (!m->hasRecordInfo() && (m->STATE & 1) != 0) return false;
  return (m->REC_CTRL & 3) != 0;
}

std::string TControllerZUV610c::getDeviceName() const {
  const TZUV610c* m = ZUV();
  return m ? m->ZUVNAME : std::string();
}

std::string TControllerZUV610c::getConfigFileOpenMask() const {
  return TController::getConfigFileOpenMask() + ";*" + ".zuvcfg610c";
}

void RegisterZUV610c() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisteredZuvList().addController(TControllerZUV610c::kClass, TControllerZUV610c::kVersionFrom,
                                      TControllerZUV610c::kVersionUntil,
                                      TControllerRef::of<TControllerZUV610c>());
    RegisteredConfigExtList().Add(".zuvcfg610");
    RegisteredConfigExtList().Add(".zuvcfg610c");
  });
}

namespace {
// The family's unit initialisation.
const bool registered = (RegisterZUV610c(), true);
}  // namespace

}  // namespace zuv
