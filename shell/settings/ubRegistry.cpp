/*
 * Keeps the program-wide settings in global structs and moves them between memory and the registry
 * store. RegistryContext says where things are; an empty field there makes the helpers fall back
 * to the running program, its own version or the user's documents folder. GetStartMode compares
 * the version stored by the last run with the running one and fills RegistryVersion, which
 * WriteRegistryVersion stores, so GetStartMode has to run first. LoadRegistrySettings and
 * SaveRegistrySettings exchange the settings and export options with the store through
 * TZUVRegistry, whose read and write methods turn exceptions into defaults or silence.
 */
#include "shell/settings/ubRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>

#include "core/ubFileUtils.h"
#include "platform/FileVersion.h"
#include "platform/IniFile.h"

namespace zuv::shell {

TRegistryContext RegistryContext;
TRegistrySettings RegistrySettings;
TRegistryExportOptions RegistryExportOptions;
TRegistryVersion RegistryVersion;

namespace {

// Read afresh for each registry object, so a changed context takes effect at the next load or
// save.
std::string StorePath() { return RegistryContext.storePath; }

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsDirectory(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty path stays empty; adding the slash would turn it into the root folder.
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// The whole text has to be a number in range: "12" gives 12, while "12a", an empty text and
// "3000000000" give def. from_chars stops at the first character it cannot use, hence the test
// that it reached the end.
std::int32_t IniInt(const platform::IniDocument& ini, const char* section, const char* key, std::int32_t def) {
  const auto v = ini.Get(section, key);
  if (!v) return def;
  std::int32_t out = 0;
  const auto r = std::from_chars(v->data(), v->data() + v->size(), out);
  return (r.ec == std::errc() && r.ptr == v->data() + v->size() && !v->empty()) ? out : def;
}

}  // namespace

TZUVRegistry::TZUVRegistry(std::string storePath) : platform::TRegistry(std::move(storePath)) {}

// Closing first means that a failed open leaves no earlier key behind, from which the next reads
// would take values of the same name. sKey is appended as it is, so it has to be empty or start
// with a backslash.
bool TZUVRegistry::OpenKeyRead(const std::string& sKey) {
  CloseKey();
  try {
    return OpenKeyReadOnly(std::string(kDovraneRegistryKey) + sKey);
  } catch (...) {
    return false;
  }
}

bool TZUVRegistry::OpenKeyWrite(const std::string& sKey) {
  CloseKey();
  try {
    return OpenKey(std::string(kDovraneRegistryKey) + sKey, true);
  } catch (...) {
    return false;
  }
}

// The catch turns a failed read into the caller's default, so one bad value does not stop a load
// from reading the rest.
std::int32_t TZUVRegistry::ReadI(const std::string& sValue, std::int32_t iDefContents) const {
  try {
    return ReadInteger(sValue);
  } catch (...) {
    return iDefContents;
  }
}

std::string TZUVRegistry::ReadS(const std::string& sValue, const std::string& sDefContents) const {
  try {
    return ReadString(sValue);
  } catch (...) {
    return sDefContents;
  }
}

bool TZUVRegistry::ReadB(const std::string& sValue, bool bDefContents) const {
  try {
    return ReadBool(sValue);
  } catch (...) {
    return bDefContents;
  }
}

// The caller gets no sign of a failed write, and the values after it are still tried.
void TZUVRegistry::WriteI(const std::string& sValue, std::int32_t iContents) {
  try {
    WriteInteger(sValue, iContents);
  } catch (...) {
  }
}

void TZUVRegistry::WriteS(const std::string& sValue, const std::string& sContents) {
  try {
    WriteString(sValue, sContents);
  } catch (...) {
  }
}

void TZUVRegistry::WriteB(const std::string& sValue, bool bContents) {
  try {
    WriteBool(sValue, bContents);
  } catch (...) {
  }
}

// The base class is named because this method hides its namesake there; an unqualified call would
// call itself without end.
bool TZUVRegistry::KeyExists(const std::string& sKey) const {
  try {
    return platform::TRegistry::KeyExists(std::string(kDovraneRegistryKey) + sKey);
  } catch (...) {
    return false;
  }
}

// On failure the list is emptied, so the caller does not see a half-filled one.
void TZUVRegistry::GetKeyNames(std::vector<std::string>& strings) const {
  try {
    platform::TRegistry::GetKeyNames(strings);
  } catch (...) {
    strings.clear();
  }
}

void TZUVRegistry::GetValueNames(std::vector<std::string>& strings) const {
  try {
    platform::TRegistry::GetValueNames(strings);
  } catch (...) {
    strings.clear();
  }
}

std::string GetProgramFile() {
  return RegistryContext.programFile.empty() ? OwnProgramFile() : RegistryContext.programFile;
}

// GetStartMode compares this text with the stored one for equality, so a change in its form counts
// as a new version.
std::string GetProgramVersion() {
  if (!RegistryContext.programVersion.empty()) return RegistryContext.programVersion;
  const auto v = ReadFileVersion(GetProgramFile());
  return FormatFileVersion(v[0], v[1], v[2]);
}

// "/opt/app/prog" gives "/opt/app/" plus the ini name; the + 1 keeps the slash. Without a slash
// the folder is empty and the name is relative to the current folder.
std::string GetInstallIniPath() {
  const std::string program = GetProgramFile();
  const std::size_t slash = program.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
  return folder + kInstallIniName;
}

std::string GetDefaultDataFolder() {
  std::string documents = RegistryContext.documentsFolder;
  if (documents.empty()) {
    try {
      documents = XdgDocumentsDir();
    } catch (...) {
      return {};  // no home folder: no default data folder
    }
  }
  const std::string folder = WithSlash(documents) + "Dovrane/data/";
  std::error_code ec;
  // create_directories also returns false when the folder already exists, so neither its result
  // nor ec is looked at: the check below decides.
  std::filesystem::create_directories(folder, ec);
  return IsDirectory(folder) ? folder : std::string();
}

std::string CheckDataFolder(const std::string& folder) {
  // Read-out files are named by appending to the folder, so it always ends
  // with a separator.
  return IsDirectory(folder) ? WithSlash(folder) : GetDefaultDataFolder();
}

void ClearRegistrySettings() {
  RegistrySettings = TRegistrySettings{};
  RegistryExportOptions = TRegistryExportOptions{};
}

// Changes memory only; the store keeps its old values until SaveRegistrySettings runs.
void ResetRegistrySettings() {
  ClearRegistrySettings();
  RegistrySettings.sRegFileDir = GetDefaultDataFolder();
}

// Each read passes the field's present value as its default, so after the clearing a missing key
// or value leaves the initial value from the struct.
void LoadRegistrySettings() {
  ClearRegistrySettings();
  try {
    TZUVRegistry reg(StorePath());
    TRegistrySettings& s = RegistrySettings;
    if (reg.OpenKeyRead("")) {
      s.sRegFileDir = reg.ReadS("FileDir", s.sRegFileDir);
      s.iRegLanguage = reg.ReadI("Language", s.iRegLanguage);
      s.iRegIntern = reg.ReadI("intern", s.iRegIntern);
      s.iRegLocDate = reg.ReadI("LocDate", s.iRegLocDate);
      s.iRegLocDecimalSeparator = reg.ReadI("LocDecimalSeparator", s.iRegLocDecimalSeparator);
    }
    TRegistryExportOptions& e = RegistryExportOptions;
    if (reg.OpenKeyRead(kExportOptionsSubKey)) {
      e.iListSeparator = reg.ReadI("iListSeparator", e.iListSeparator);
      e.iDecimalSeparator = reg.ReadI("iDecimalSeparator", e.iDecimalSeparator);
      e.iNumberFormat = reg.ReadI("iNumberFormat", e.iNumberFormat);
      e.iNanFormat = reg.ReadI("iNanFormat", e.iNanFormat);
      e.iTimeColumn = reg.ReadI("iTimeColumn", e.iTimeColumn);
      e.iDateFormat = reg.ReadI("iDateFormat", e.iDateFormat);
      e.sDateFormat = reg.ReadS("sDateFormat", e.sDateFormat);
      e.iTimeFormat = reg.ReadI("iTimeFormat", e.iTimeFormat);
      e.sTimeFormat = reg.ReadS("sTimeFormat", e.sTimeFormat);
      e.iFileExt = reg.ReadI("iFileExt", e.iFileExt);
      e.sFileExt = reg.ReadS("sFileExt", e.sFileExt);
    }
  } catch (...) {
  }
  // Stands outside the try so that it runs after a failed load too. The folder may then be empty,
  // or the stored one may have been deleted since; both lead to the default folder.
  RegistrySettings.sRegFileDir = CheckDataFolder(RegistrySettings.sRegFileDir);
}

// The two keys are opened separately, so failing to open the first does not keep the second from
// being written. "intern" is read at load but not written here, so saving leaves it as stored.
void SaveRegistrySettings() {
  try {
    TZUVRegistry reg(StorePath());
    const TRegistrySettings& s = RegistrySettings;
    if (reg.OpenKeyWrite("")) {
      reg.WriteS("FileDir", s.sRegFileDir);
      reg.WriteI("Language", s.iRegLanguage);
      reg.WriteI("LocDate", s.iRegLocDate);
      reg.WriteI("LocDecimalSeparator", s.iRegLocDecimalSeparator);
    }
    const TRegistryExportOptions& e = RegistryExportOptions;
    if (reg.OpenKeyWrite(kExportOptionsSubKey)) {
      reg.WriteI("iListSeparator", e.iListSeparator);
      reg.WriteI("iDecimalSeparator", e.iDecimalSeparator);
      reg.WriteI("iNumberFormat", e.iNumberFormat);
      reg.WriteI("iNanFormat", e.iNanFormat);
      reg.WriteI("iTimeColumn", e.iTimeColumn);
      reg.WriteI("iDateFormat", e.iDateFormat);
      reg.WriteS("sDateFormat", e.sDateFormat);
      reg.WriteI("iTimeFormat", e.iTimeFormat);
      reg.WriteS("sTimeFormat", e.sTimeFormat);
      reg.WriteI("iFileExt", e.iFileExt);
      reg.WriteS("sFileExt", e.sFileExt);
    }
  } catch (...) {
  }
}

int GetStartMode() {
  std::string stored;
  std::int32_t storedInstallation = 0;
  {
    TZUVRegistry reg(StorePath());
    if (reg.OpenKeyRead("")) {
      stored = reg.ReadS("Version", "");
      storedInstallation = reg.ReadI("Installation", 0);
    }
  }
  platform::IniDocument ini;
  ini.Load(GetInstallIniPath());  // a missing file reads as empty
  const std::int32_t installation = IniInt(ini, "Settings", "Installation", 0);
  RegistryVersion.iInstallLanguage = IniInt(ini, "Settings", "Language", -1);

  const std::string current = GetProgramVersion();
  int mode;
  // The first test that fits decides. Stored "1.2.0" against a running "1.3.0" gives 1, and so
  // does a step back, since only equality counts. With equal versions, an installation below 1, as
  // when the ini file is missing, gives 0 whatever was stored; otherwise 4 against a stored 3
  // gives 1, and 4 against 4 gives 0.
  if (stored.empty())
    mode = 2;
  else if (stored != current)
    mode = 1;
  else if (installation < 1)
    mode = 0;
  else if (installation != storedInstallation)
    mode = 1;
  else
    mode = 0;
  // These go to memory only. Until WriteRegistryVersion stores them, the next start compares with
  // the old values again.
  RegistryVersion.sVersion = current;
  RegistryVersion.iInstallation = installation;
  return mode;
}

// Without an earlier GetStartMode the version is still empty, and storing that makes the next
// start return 2.
void WriteRegistryVersion() {
  TZUVRegistry reg(StorePath());
  if (reg.OpenKeyWrite("")) {
    reg.WriteS("Version", RegistryVersion.sVersion);
    reg.WriteI("Installation", RegistryVersion.iInstallation);
  }
}

void StoreRegistry(bool version, bool settings) {
  if (version) WriteRegistryVersion();
  if (settings) SaveRegistrySettings();
}

}  // namespace zuv::shell
