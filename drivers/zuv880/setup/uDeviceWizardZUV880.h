// The rules of the ZUV880's device wizard without a toolkit: the name
// check of Next and Finish, the settings-version check of Finish and the
// result code.
#pragma once
#include <optional>
#include <string>

#include "drivers/zuv880/uZUV880.h"

namespace zuv {

// The message that keeps the wizard on the name page; none for a name the
// logger takes (the empty name too).
std::optional<std::string> DeviceNameErrorZUV880(const std::string& name);
// The message that keeps Finish from editing settings of another version;
// none for version 1.
std::optional<std::string> SettingsVersionErrorZUV880(std::uint32_t version);
// Finish with the name stored: the name into the copy, the device section
// marked changed, and the result by the two finish boxes (444444 apply and
// save, 111111 apply, 222222 save, 1 neither).
int FinishDeviceWizardZUV880(TZUV880& copy, const std::string& name, bool apply, bool save);

}  // namespace zuv
