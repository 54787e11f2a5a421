// File-name and folder helpers: the program's fixed folders (under the XDG
// folders of the user), unique and time-stamped file names, version texts.
// Folders are returned with a trailing '/'.
#pragma once
#include <cstdint>
#include <string>

#include "core/ubConvert.h"

namespace zuv {

constexpr char kPathDelimiter = '/';

bool CheckFileExists(const std::string& name);       // a file (links followed)
bool CheckDirectoryExists(const std::string& name);  // a folder (links followed)

std::string AddPathDelimiter(const std::string& path);
std::string RemovePathDelimiter(const std::string& path);
// "" when the name has no folder part.
std::string GetFileFolder(const std::string& name);
std::string GetFileNameOnly(const std::string& name);
// ".cfg" of "a.b.cfg"; "" when the name part has no dot.
std::string GetFileExtension(const std::string& name);
// "cfg" of "a.b.cfg"; an extension without a leading dot stays as it is.
std::string GetFileExtensionNoDot(const std::string& name);
// The name with its extension replaced (or added); ext includes its dot.
std::string ChangeFileExtension(const std::string& name, const std::string& ext);

// Creates the folder and its missing parents; True when it exists afterwards.
bool CreateFolder(const std::string& path);

// base + ext when no such file exists, else base + "_n" + ext for the
// smallest n that is free. Only a hint: writers still create exclusively.
std::string GetUniqueFileName(const std::string& base, const std::string& ext);

// prefix + number + middle + "_YYYYMMDD_HHMMSS" (no time-zone conversion).
std::string GetStampedFileName(const std::string& prefix, std::uint32_t number, const std::string& middle,
                               TDateTime time);

// $XDG_DATA_HOME/Zuvotec/Dovrane/, $DOCUMENTS/Dovrane/export/ and
// $DOCUMENTS/Dovrane/logger-config/, created when missing. A folder that
// cannot be found or made raises EZuv with the reason; these never return
// an empty (relative) path.
std::string GetAppDataFolder();
std::string GetExportFolder();
std::string GetLoggerConfigFolder();

// The user's folders as XDG defines them (absolute; EZuv when there is no
// home folder): $XDG_DATA_HOME or ~/.local/share, $XDG_CONFIG_HOME or
// ~/.config, and the Documents folder ($XDG_DOCUMENTS_DIR, the entry of
// user-dirs.dirs, or ~/Documents). Without trailing '/'.
std::string XdgDataHome();
std::string XdgConfigHome();
std::string XdgDocumentsDir();

// major.minor.release with minor and release in at least two digits
// ("1.05.03").
std::string FormatFileVersion(unsigned major, unsigned minor, unsigned release);

// The first three parts of a program file's version (the build part is not
// used); all 0 for a file without version information.
void GetFileVersion(const std::string& fileName, std::uint16_t& major, std::uint16_t& minor,
                    std::uint16_t& release);
// "12.01.07" for a file of version 12.1.7.99.
std::string GetFileVersionString(const std::string& fileName);

}  // namespace zuv
