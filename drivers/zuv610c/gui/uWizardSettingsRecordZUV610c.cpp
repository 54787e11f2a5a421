#include "drivers/zuv610c/gui/uWizardsZUV610c.h"

namespace zuv::gui {

// Not built yet: no wizard, so StartWizard answers cancel.
TWizardRef WizardSettingsRecordZUV610c() { return {}; }

}  // namespace zuv::gui
