// Dovrane's older, program-wide settings: the registry key of the current
// user (data folder, UI language, the regional choices Sillek reads too, the
// converter options of the channel export, version and installation of the
// last run) and the installer's ini file beside the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace zuv::shell {

inline constexpr const char* kDovraneRegistryKey = "\\Software\\Zuvotec\\Dovrane";
inline constexpr const char* kExportOptionsSubKey = "\\zuv2csv";
inline constexpr const char* kInstallIniName = "Dovrane_install.ini";
inline constexpr std::int32_t kDefaultLanguage = 7;

class TZUVRegistry : public platform::TRegistry {
 public:
  explicit TZUVRegistry(std::string storePath = {});

  // Base path + sKey; a missing key leaves the object without an open key,
  // so the reads fall back to their defaults.
  bool OpenKeyRead(const std::string& sKey);
  // Base path + sKey, created when missing.
  bool OpenKeyWrite(const std::string& sKey);

  // The value, or the default when it is missing or of another type.
  std::int32_t ReadI(const std::string& sValue, std::int32_t iDefContents) const;
  std::string ReadS(const std::string& sValue, const std::string& sDefContents) const;
  bool ReadB(const std::string& sValue, bool bDefContents) const;
  // Failures are ignored.
  void WriteI(const std::string& sValue, std::int32_t iContents);
  void WriteS(const std::string& sValue, const std::string& sContents);
  void WriteB(const std::string& sValue, bool bContents);

  bool KeyExists(const std::string& sKey) const;
  void GetKeyNames(std::vector<std::string>& strings) const;
  void GetValueNames(std::vector<std::string>& strings) const;
};

struct TRegistrySettings {
  std::string sRegFileDir;
  std::int32_t iRegLanguage = kDefaultLanguage;
  std::int32_t iRegIntern = 0;
  std::int32_t iRegLocDate = 0;
  std::int32_t iRegLocDecimalSeparator = 0;
};

struct TRegistryExportOptions {
  std::int32_t iRegCsvFormat = 0;  // not stored
  std::int32_t iListSeparator = 0;
  std::int32_t iDecimalSeparator = 0;
  std::int32_t iNumberFormat = 0;
  std::int32_t iNanFormat = 0;
  std::int32_t iTimeColumn = 0;
  std::int32_t iDateFormat = 0;
  std::string sDateFormat;
  std::int32_t iTimeFormat = 0;
  std::string sTimeFormat;
  std::int32_t iFileExt = 0;
  std::string sFileExt;
};

struct TRegistryVersion {
  std::string sVersion;
  std::int32_t iInstallation = 0;
  std::int32_t iInstallLanguage = -1;
};

// Where the store finds its surroundings. Start-up fills it once; tests set
// their own folders. Empty fields take the program's defaults.
struct TRegistryContext {
  std::string storePath;        // the registry file (TRegistry::DefaultStorePath)
  std::string programFile;      // the running program (OwnProgramFile)
  std::string programVersion;   // its version text (from the program file)
  std::string documentsFolder;  // the user's Documents folder (XdgDocumentsDir)
};

extern TRegistryContext RegistryContext;
extern TRegistrySettings RegistrySettings;
extern TRegistryExportOptions RegistryExportOptions;
extern TRegistryVersion RegistryVersion;

// Documents + "Dovrane/data/", created when missing; empty when it can be
// neither found nor made.
std::string GetDefaultDataFolder();
// The folder (with a trailing '/') when it exists, else the default.
std::string CheckDataFolder(const std::string& folder);
void ClearRegistrySettings();
void ResetRegistrySettings();
void LoadRegistrySettings();
void SaveRegistrySettings();
// 0 load the stored settings, 1 ask whether to keep them, 2 reset.
int GetStartMode();
void WriteRegistryVersion();
void StoreRegistry(bool version, bool settings);

// The program file's folder + "Dovrane_install.ini".
std::string GetInstallIniPath();
std::string GetProgramFile();
std::string GetProgramVersion();

}  // namespace zuv::shell
