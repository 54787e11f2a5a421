/*
 * Loads and saves the reader's settings record and finds the folders it writes to. TZUVRegistry
 * puts a movable root before each key and turns store exceptions into false or a default, so the
 * loaders need no error handling of their own. LoadSettings resets the record and reads the
 * program's own keys; LoadDesktopSettings then lays the values of another program's key over it.
 * Both end by replacing an unusable FileDir with a data folder, which may create that folder.
 * Values are read from and written to the key opened last, so each group of calls stands between
 * an open and a CloseKey.
 */
#include "sillek/app/wizard/uSettings.h"

#include <filesystem>

#include "core/ubFileUtils.h"
#include "platform/IniFile.h"

namespace sillek {

namespace fs = std::filesystem;
using zuv::platform::TRegistry;

// Built on the first call; later calls return the same record, so a change made through the
// reference is seen by each caller.
TSillekSettings& Settings() {
  static TSillekSettings s;
  return s;
}

bool TZUVRegistry::OpenKeyRead(const std::string& sKey) {
  try {
    return FReg.OpenKeyReadOnly(Key(sKey));
  } catch (const std::exception&) {
    return false;
  }
}

bool TZUVRegistry::OpenKeyWrite(const std::string& sKey) {
  try {
    // The second argument lets the key be created, unlike the read-only open above.
    return FReg.OpenKey(Key(sKey), true);
  } catch (const std::exception&) {
    return false;
  }
}

bool TZUVRegistry::KeyExists(const std::string& sKey) const {
  try {
    return FReg.KeyExists(Key(sKey));
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

int ReadIntOr(const TRegistry& reg, const std::string& name, int def) {
  try {
    // A missing value is settled by the test, while one that cannot be read as a number throws and
    // ends in the same default.
    return reg.ValueExists(name) ? reg.ReadInteger(name) : def;
  } catch (const std::exception&) {
    return def;
  }
}

bool ReadBoolOr(const TRegistry& reg, const std::string& name, bool def) {
  try {
    return reg.ValueExists(name) ? reg.ReadBool(name) : def;
  } catch (const std::exception&) {
    return def;
  }
}

std::string ReadStringOr(const TRegistry& reg, const std::string& name, const std::string& def) {
  try {
    return reg.ValueExists(name) ? reg.ReadString(name) : def;
  } catch (const std::exception&) {
    return def;
  }
}

}  // namespace

int TZUVRegistry::ReadI(const std::string& name, int def) const { return ReadIntOr(FReg, name, def); }
std::string TZUVRegistry::ReadS(const std::string& name, const std::string& def) const {
  return ReadStringOr(FReg, name, def);
}
bool TZUVRegistry::ReadB(const std::string& name, bool def) const { return ReadBoolOr(FReg, name, def); }

void TZUVRegistry::WriteI(const std::string& name, int v) {
  try {
    FReg.WriteInteger(name, v);
  } catch (const std::exception&) {
  }
}

void TZUVRegistry::WriteB(const std::string& name, bool v) {
  try {
    FReg.WriteBool(name, v);
  } catch (const std::exception&) {
  }
}

std::string RedirectSettingsRoot(const std::string& programDir, TRegistry& reg) {
  const fs::path ini = fs::path(programDir) / "zuv_reg.ini";
  // With an error code, a path that cannot be examined counts as no ini file instead of throwing.
  std::error_code ec;
  if (!fs::is_regular_file(ini, ec)) return kSettingsRoot;
  zuv::platform::IniDocument doc;
  if (!doc.Load(ini.string())) return kSettingsRoot;
  // Key=Test gives "\Software\Velmorant\ZUV_Prototypes\Test".
  const std::string candidate = std::string(kPrototypesRoot) + doc.Get("Settings", "Key").value_or("unknown");
  try {
    // An existing key is accepted without opening it for writing; creation is tried when it is
    // absent.
    if (reg.KeyExists(candidate)) return candidate;
    if (reg.OpenKey(candidate, true)) {
      reg.CloseKey();
      return candidate;
    }
  } catch (const std::exception&) {
  }
  return kSettingsRoot;
}

void SetDefaultSettings(TSillekSettings& s) {
  // VersionPC outlives the reset, so LoadSettings keeps the earlier number when "\Prototype"
  // cannot be opened.
  const int versionPc = s.VersionPC;
  s = TSillekSettings{};
  s.VersionPC = versionPc;
}

void LoadSettings(TSillekSettings& s, TZUVRegistry& reg, const std::string& programKey) {
  // Must come first: most reads below pass the field's present value as their default.
  SetDefaultSettings(s);
  if (reg.OpenKeyRead("")) {
    s.CheckRange = reg.ReadB("CheckRange", s.CheckRange);
    reg.CloseKey();
  }
  if (reg.OpenKeyRead("\\Prototype")) {
    // Once the key is open, a missing value gives -1 and not the number kept by the reset.
    s.VersionPC = reg.ReadI("VersionPC", -1);
    reg.CloseKey();
  }
  if (programKey == "reader" && reg.OpenKeyRead("\\reader")) {
    s.Report = reg.ReadB("Report", s.Report);
    s.OutputMode = reg.ReadI("OutputMode", s.OutputMode);
    // A stored mode outside 0..3 falls back to 2, so 7 becomes 2.
    if (s.OutputMode < 0 || s.OutputMode > 3) s.OutputMode = 2;
    s.MultipleZUV = reg.ReadB("MultipleZUV", s.MultipleZUV);
    s.ForceExtZUV = reg.ReadB("ForceExtZUV", s.ForceExtZUV);
    reg.CloseKey();
  }
  // No read above fills FileDir, so it is still empty here and the result is the "ZUV" data
  // folder.
  s.FileDir = CheckedFileDir(s.FileDir, "ZUV");
}

int LanguageFromDesktop(int value) {
  if (value == 7) return 0;
  if (value == 12) return 2;
  return 1;
}

std::string DataFolderOf(const std::string& program) {
  try {
    const std::string folder = zuv::XdgDocumentsDir() + "/" + program + "/data/";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder's presence decides, not the result of creating it, because create_directories
    // also returns false for a folder that was already there.
    return fs::is_directory(folder, ec) ? folder : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::string DefaultDataFolder() { return DataFolderOf("Dovrane"); }

std::string CheckedFileDir(const std::string& fileDir, const std::string& program) {
  std::error_code ec;
  if (!fileDir.empty() && fs::is_directory(fileDir, ec)) {
    // "/srv/out" becomes "/srv/out/", so a file name can be appended directly.
    return fileDir.back() == '/' ? fileDir : fileDir + "/";
  }
  return DataFolderOf(program);
}

// Takes the plain registry because kDovraneKey is a full path that must not get the root of
// TZUVRegistry in front. Numbers missing there keep what LoadSettings left, so this has to run
// after it.
void LoadDesktopSettings(TSillekSettings& s, TRegistry& reg) {
  // The output folder is Dovrane's, or Dovrane's default one.
  s.FileDir.clear();
  try {
    if (reg.OpenKeyReadOnly(kDovraneKey)) {
      s.FileDir = ReadStringOr(reg, "FileDir", s.FileDir);
      // Without a language value in that key the user's locale decides.
      if (reg.ValueExists("Language")) s.Language = LanguageFromDesktop(ReadIntOr(reg, "Language", 0));
      s.intern = ReadIntOr(reg, "intern", s.intern);
      s.LocDate = ReadIntOr(reg, "LocDate", s.LocDate);
      s.LocDecimalSeparator = ReadIntOr(reg, "LocDecimalSeparator", s.LocDecimalSeparator);
      reg.CloseKey();
    }
  } catch (const std::exception&) {
  }
  s.FileDir = CheckedFileDir(s.FileDir);
}

void SaveSettings(const TSillekSettings& s, TZUVRegistry& reg, const std::string& programKey) {
  // Other programs' keys are left untouched.
  if (programKey != "reader") return;
  // Opened just to make sure that the root key exists before its subkey.
  if (reg.OpenKeyWrite("")) reg.CloseKey();
  if (reg.OpenKeyWrite("\\reader")) {
    reg.WriteB("MultipleZUV", s.MultipleZUV);
    reg.CloseKey();
  }
}

}  // namespace sillek
