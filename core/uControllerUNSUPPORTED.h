// The placeholder family of loggers that no registered family supports (an
// unknown device class, a firmware version outside every registered range,
// an interface too new, or a ZUV880 locked by its password). Such a logger
// still gets a controller, and so a tile that tells the user why it cannot
// be used. Its support status is never lssSupported, so the controller
// refuses every order but the lock check, which notices an unlocked logger.
// It uses the generic tile, which shows that presentation for any
// controller that is not supported and takes no clicks from it.
#pragma once
#include <string>

#include "core/ubController.h"

namespace zuv {

class TControllerUNSUPPORTED : public TController {
 public:
  explicit TControllerUNSUPPORTED(bool VirtualCont) : TController(VirtualCont) {}
  // The model name of the port's device class, or "? [<code>]".
  std::string getDisplayName() const override;
};

// Makes the placeholder the family registry's fallback (at program start).
void RegisterUnsupportedController();

}  // namespace zuv
