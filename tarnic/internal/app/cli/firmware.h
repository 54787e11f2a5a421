// The firmware commands: upgrade from a signed package, and the raw image
// writer for development.
#pragma once
#include "tarnic/internal/app/cli/app.h"

namespace tarnic::cli {

void RegisterFirmwareCommands(Tree& t);

}  // namespace tarnic::cli
