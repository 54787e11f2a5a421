// The one place that connects the core to the GUI: the GUI invoker, the
// dialog widgets, the core's GUI hooks and the screen classes the families
// create by name. Installed once at start, removed at the end.
#pragma once
#include <string>

namespace zuv::gui {

class TMainForm;

void InstallGuiHooks(TMainForm* mainForm);
void RemoveGuiHooks();
// Read-outs started from now on write into `folder` (with a trailing '/').
void SetReadoutDataFolder(const std::string& folder);

}  // namespace zuv::gui
