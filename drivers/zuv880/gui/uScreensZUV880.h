// The ZUV880 family's screens, registered under the names of its GUI
// binding (drivers/zuv880/uGUIZUV880.h). Dovrane's start-up calls this
// once.
#pragma once

namespace zuv::gui {

void RegisterScreensZUV880();

}  // namespace zuv::gui
