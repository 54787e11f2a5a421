// settings edit: the settings editor on the loopback address.
#pragma once
#include "tarnic/internal/app/cli/app.h"

namespace tarnic::cli {

void RegisterSettingsEditCommand(Tree& t, CLI::App* settingsGroup);

// Opens the desktop's default browser on a URL (xdg-open, no shell).
Error OpenBrowser(const std::string& url);

}  // namespace tarnic::cli
