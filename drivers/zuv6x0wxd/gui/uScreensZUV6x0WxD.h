// The ZUV6x0WxD family's screens, registered under the names of its GUI
// binding (drivers/zuv6x0wxd/uGUIZUV6x0WxD.h). Dovrane's start-up calls
// this once.
#pragma once

namespace zuv::gui {

void RegisterScreensZUV6x0WxD();

}  // namespace zuv::gui
