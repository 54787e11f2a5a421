// Dovrane's start and end, in their fixed order.
//
// Test seams (inert when unset; not for users):
//   ZUV_DOVRANE_SIM_PORT     serial devices (simulators' pseudo-terminals,
//                            separated by ':') whose loggers are identified
//                            at start
//   ZUV_DOVRANE_SIM_ZUV880_PORT  the same for ZUV880 simulators, identified
//                            through the tool as ZUV880 USB devices are
//   ZUV_DOVRANE_SCREENSHOTS  a folder: once the window is up, grab it there
//                            and quit
//   ZUV_DOVRANE_SCREENSHOT_TOUR  "all": also every view and dialog
#pragma once

namespace zuv::gui {

class TMainForm;
class TFormImportantMessage;
class TViewWelcome;

int RunDovrane(int argc, char** argv);

// The notice at start (when the endpoint is set): fetched, compared with
// the one seen last and shown when it is new or not suppressed. Failures
// are silent.
void ShowStartNotice(TMainForm& main, TFormImportantMessage& dialog);
// When internet use is on: the notice, then the Welcome view's message list.
void StartWebRequests(TMainForm& main, TFormImportantMessage& dialog, TViewWelcome& welcome);

}  // namespace zuv::gui
