/*
 * Turns the wizard's checks into optional error texts, where no value means the input passes, and
 * stores the name in a setup copy; finishing checks nothing itself, so both checks have to come
 * before it.
 */
#include "drivers/zuv880/setup/uDeviceWizardZUV880.h"

#include "core/ucLanguage.h"
#include "drivers/zuv880/setup/uViewSetupRulesZUV880.h"
#include "drivers/zuv880/uSettingsZUV880.h"
#include "shell/setup/ubDeviceChannels.h"

namespace zuv {

std::optional<std::string> DeviceNameErrorZUV880(const std::string& name) {
  if (IsValidDeviceName(name)) return std::nullopt;
  return FormatLangString(rsTheDeviceNameMustNot, kMaxDeviceNameBytes);
}

std::optional<std::string> SettingsVersionErrorZUV880(std::uint32_t version) {
  if (version == kEditableSettingsVersionZUV880) return std::nullopt;
  return FormatLangString(rsSettingsVersionNotEditable, static_cast<int>(version),
                          static_cast<int>(kEditableSettingsVersionZUV880));
}

int FinishDeviceWizardZUV880(TZUV880& copy, const std::string& name, bool apply, bool save) {
  copy.FSettingsDeviceName = name;
  // Set without comparing, so a name that did not change marks the section too.
  copy.ConfigSections().Device().isChanged = true;
  return shell::SetupWizardFinishCode(apply, save);
}

}  // namespace zuv
