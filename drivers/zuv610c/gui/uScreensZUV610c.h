// The ZUV610C family's screens, registered under the names of its GUI
// binding (drivers/zuv610c/uGUIZUV610c.h). Dovrane's start-up calls this
// once.
#pragma once

namespace zuv::gui {

void RegisterScreensZUV610c();

}  // namespace zuv::gui
