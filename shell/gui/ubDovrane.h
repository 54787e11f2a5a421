// Dovrane's start and end, in their fixed order.
//
// Test seams (inert when unset; not for users):
//   ZUV_DOVRANE_SIM_PORT     a serial device (a simulator's pseudo-terminal)
//                            whose logger is identified at start
//   ZUV_DOVRANE_SCREENSHOTS  a folder: once the window is up, grab it there
//                            and quit
//   ZUV_DOVRANE_SCREENSHOT_TOUR  "all": also every view and dialog
#pragma once

namespace zuv::gui {

int RunDovrane(int argc, char** argv);

}  // namespace zuv::gui
