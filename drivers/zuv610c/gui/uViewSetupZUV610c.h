// The Setup view of a ZUV610C logger: the shell's Setup view, into whose
// "Wizards" toolbar the family's setup wizards come.
#pragma once
#include "core/ubClasses.h"
#include "shell/gui/ufSetup.h"

namespace zuv::gui {

class TViewSetupZUV610c : public TViewSetup {
 public:
  explicit TViewSetupZUV610c(TBaseController* controller) : TViewSetup(controller) {}
};

}  // namespace zuv::gui
