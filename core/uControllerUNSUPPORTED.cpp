/*
 * Takes an unsupported logger's display name from its port's device class, and registers this
 * family as the registry's fallback.
 */
#include "core/uControllerUNSUPPORTED.h"

#include "core/ubConvert.h"
#include "core/ubRegisteredZUV.h"

namespace zuv {

std::string TControllerUNSUPPORTED::getDisplayName() const { return ClassIdToModelName(ZuvPort().id_class); }

void RegisterUnsupportedController() {
  RegisteredZuvList().SetUnsupportedController(TControllerRef::of<TControllerUNSUPPORTED>());
}

}  // namespace zuv
