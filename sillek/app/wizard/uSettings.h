// The card reader's settings: its own registry key (optionally moved by a
// "zuv_reg.ini" beside the program), and the values it takes from
// Dovrane's key, which it only reads.
//
// Order at start: defaults, then the own key, then Dovrane's key, so a
// value of the own key survives unless Dovrane's key has that value too.
// Loading makes the data folders it falls back on; the settings store
// itself is written only when something is saved.
#pragma once
#include <string>

#include "platform/Registry.h"

namespace sillek {

struct TSillekSettings {
  std::string FileDir;  // output folder, with a trailing '/'
  std::string DataFileExt = ".zuv";
  std::string TemplateExt = ".zuve";
  std::string FilePrefix = "ZUV";
  int Language = -1;
  int intern = 0;
  bool CheckRange = true;
  int LocDate = 0;
  int LocDecimalSeparator = 0;
  int VersionPC = -1;  // "\Prototype"
  bool Report = false;  // "\reader" from here on
  int OutputMode = 2;
  bool MultipleZUV = false;
  bool ForceExtZUV = false;
};

// The program-wide record; written only by the GUI thread at start and end.
TSillekSettings& Settings();

constexpr const char* kSettingsRoot = "\\Software\\Velmorant\\ZUV";
constexpr const char* kPrototypesRoot = "\\Software\\Velmorant\\ZUV_Prototypes\\";
constexpr const char* kDovraneKey = "\\Software\\Zuvotec\\Dovrane";

// The settings store with its root in front of every key.
class TZUVRegistry {
 public:
  explicit TZUVRegistry(zuv::platform::TRegistry& reg, std::string root = kSettingsRoot)
      : FReg(reg), FRoot(std::move(root)) {}
  const std::string& Root() const { return FRoot; }
  void SetRoot(std::string root) { FRoot = std::move(root); }
  bool OpenKeyRead(const std::string& sKey);
  bool OpenKeyWrite(const std::string& sKey);
  bool KeyExists(const std::string& sKey) const;
  void CloseKey() { FReg.CloseKey(); }
  // Reads give the default when the value is missing or of another type;
  // a failed write is ignored.
  int ReadI(const std::string& name, int def) const;
  std::string ReadS(const std::string& name, const std::string& def) const;
  bool ReadB(const std::string& name, bool def) const;
  void WriteI(const std::string& name, int v);
  void WriteB(const std::string& name, bool v);
  zuv::platform::TRegistry& Registry() { return FReg; }

 private:
  std::string Key(const std::string& sKey) const { return FRoot + sKey; }
  zuv::platform::TRegistry& FReg;
  std::string FRoot;
};

// The root after "zuv_reg.ini" in programDir: its [Settings] Key (default
// "unknown") under the prototypes root when that key exists or can be made,
// else the normal root.
std::string RedirectSettingsRoot(const std::string& programDir, zuv::platform::TRegistry& reg);

void SetDefaultSettings(TSillekSettings& s);
// Defaults, then the own root, "\Prototype" and, for "reader", "\reader";
// then FileDir is checked against "<Documents>/ZUV/data/".
void LoadSettings(TSillekSettings& s, TZUVRegistry& reg, const std::string& programKey);
// Dovrane's values over the current ones (FileDir only from there), then
// the FileDir check against Dovrane's data folder.
void LoadDesktopSettings(TSillekSettings& s, zuv::platform::TRegistry& reg);
// Writes MultipleZUV under "\reader" (creating the keys).
void SaveSettings(const TSillekSettings& s, TZUVRegistry& reg, const std::string& programKey);

// Dovrane's language value as the card reader's: 7 German, 12 French, any
// other English.
int LanguageFromDesktop(int value);
// "<Documents>/<program>/data/", created when missing; empty when it
// cannot be made (no home folder, no right to write there).
std::string DataFolderOf(const std::string& program);
// "<Documents>/Dovrane/data/", made as above.
std::string DefaultDataFolder();
// FileDir (with a trailing '/') when it names an existing folder, else
// DataFolderOf(program).
std::string CheckedFileDir(const std::string& fileDir, const std::string& program = "Dovrane");

}  // namespace sillek
