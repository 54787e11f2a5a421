// Configuration files of the ZUV610C: the INI text that holds one logger's
// settings (stored as a configuration file by the core's Ini2Conf), and the
// load of such a text into a work copy.
//
// The device and record sections are named by texts of the language table.
// They are written under their English names and found under the name of
// any UI language, so a file keeps loading after a language change.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/ubConfConvert.h"
#include "drivers/serial/uSerialConfigFile.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "platform/IniFile.h"

namespace zuv {

inline constexpr const char* kConfigExt610 = ".zuvcfg610";
inline constexpr const char* kConfigExt610c = ".zuvcfg610c";

platform::IniDocument BuildConfigIni610(const TZUV610c& model, const TConfigFileFacts& facts);

// Writes the INI at `iniFile`, turns it into the configuration file beside
// it (extension replaced by `extension`) and removes the INI. True when
// the configuration file exists afterwards. `step` is called after each of
// the six parts.
bool StoreConfigFile610(const TZUV610c& model, const std::string& iniFile, const TConfigFileFacts& facts,
                        const std::string& extension = kConfigExt610,
                        const std::function<void()>& step = nullptr);

// The INI text of a configuration file (ReadConfigFile).
inline TZUVIniFile ReadConfigFile610(const std::string& confFile) { return ReadConfigFile(confFile); }

// Loads the sections queued by the work copy's enqLoad flags. Only settings
// are taken: the logger's own facts (its Device quantities, channel ids,
// task membership, which channels exist and compute) stay as the logger
// reported them. Every value is checked first; on any error EZuv with the
// key at fault is raised and the work copy is left as it was. `step` as above.
bool LoadConfigIni610(TZUV610c& work, const TZUVIniFile& ini, const std::function<void()>& step = nullptr);

}  // namespace zuv
