#include "drivers/zuv6x0wxd/gui/uWizardsZUV6x0WxD.h"

namespace zuv::gui {

TWizardRef WizardSetupWiFiZUV6x0WxD() { return {}; }

}  // namespace zuv::gui
