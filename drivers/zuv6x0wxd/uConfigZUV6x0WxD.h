// Configuration files of the ZUV6x0WxD (".zuvcfg610wd"): the INI text that
// holds one logger's settings, and its load into a work copy section by
// section. The device and record sections are written under their English
// names and found under the name of any UI language. The file holds the
// WLAN key and the BLE PIN: it and its temporary INI are created
// exclusively with mode 0600, and neither value is logged or shown.
#pragma once
#include <functional>
#include <string>

#include "drivers/serial/uSerialConfigFile.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"

namespace zuv {

inline constexpr const char* kConfigExt6x0WxD = ".zuvcfg610wd";

platform::IniDocument BuildConfigIni6x0WxD(const TZUV6x0WxD& model, const TConfigFileFacts& facts);

// Writes the INI at `iniFile`, turns it into the configuration file beside
// it and removes the INI. `step` is called after each of the six parts.
bool StoreConfigFile6x0WxD(const TZUV6x0WxD& model, const std::string& iniFile, const TConfigFileFacts& facts,
                           const std::string& extension = kConfigExt6x0WxD,
                           const std::function<void()>& step = nullptr);

// Loads the sections queued by the work copy's enqLoad flags from a
// configuration file (or, with any other extension, a plain INI file). A
// missing, unreadable or damaged file raises EZuv with the file's error;
// every value is checked before the work copy changes.
bool LoadConfigFile6x0WxD(TZUV6x0WxD& work, const std::string& file, const std::function<void()>& step = nullptr);
bool LoadConfigIni6x0WxD(TZUV6x0WxD& work, const TZUVIniFile& ini, const std::function<void()>& step = nullptr);

}  // namespace zuv
