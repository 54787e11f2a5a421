// The question before a module order that follows another one too soon
// (ConfirmModuleOrderProcZUV6x0WxD): a warning box with Yes and Cancel,
// Cancel the default. The family's screens install it at start-up; a
// module wizard installs it too when nobody has.
#pragma once

namespace zuv::gui {

void InstallModuleOrderConfirmationZUV6x0WxD(bool onlyWhenUnset = false);

}  // namespace zuv::gui
