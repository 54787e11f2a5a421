/*
 * Splits and builds path strings, and finds or creates the folders the program writes to. The
 * splitting helpers work on the text alone, with '/' as the separator. A folder getter takes its
 * base from an environment variable, user-dirs.dirs or the home folder, appends the program's part
 * and hands the result to MakeFolder, which creates it or throws EZuv. Version texts come from
 * ReadFileVersion, cut to three parts.
 */
#include "core/ubFileUtils.h"

#include "platform/XdgDirs.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/ubExceptions.h"
#include "platform/FileVersion.h"

namespace zuv {

namespace fs = std::filesystem;

bool CheckFileExists(const std::string& name) {
  struct stat st {};
  // stat follows links, so a dangling link counts as absent; whatever exists and is not a folder
  // counts as a file, a device included.
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CheckDirectoryExists(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string AddPathDelimiter(const std::string& path) {
  if (!path.empty() && path.back() == kPathDelimiter) return path;
  return path + kPathDelimiter;
}

std::string RemovePathDelimiter(const std::string& path) {
  // Takes off one slash only: "/a//" becomes "/a/", and "/" becomes empty.
  if (!path.empty() && path.back() == kPathDelimiter) return path.substr(0, path.size() - 1);
  return path;
}

std::string GetFileFolder(const std::string& name) {
  const auto slash = name.rfind(kPathDelimiter);
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string GetFileNameOnly(const std::string& name) {
  const auto slash = name.rfind(kPathDelimiter);
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string GetFileExtension(const std::string& name) {
  const std::string only = GetFileNameOnly(name);
  // Searching the name part alone keeps a dot in a folder from counting: "/a.b/c" has no
  // extension.
  const auto dot = only.rfind('.');
  return dot == std::string::npos ? std::string() : only.substr(dot);
}

std::string GetFileExtensionNoDot(const std::string& name) {
  std::string ext = GetFileExtension(name);
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return ext;
}

std::string ChangeFileExtension(const std::string& name, const std::string& ext) {
  const std::string oldExt = GetFileExtension(name);
  // Cuts by length, so only the last extension goes: "a.b.cfg" loses 4 of its 7 characters and
  // keeps "a.b".
  return name.substr(0, name.size() - oldExt.size()) + ext;
}

bool CreateFolder(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  // The error code keeps create_directories from throwing; the answer rests on whether the folder
  // is there, so an existing one is a success.
  return CheckDirectoryExists(path);
}

std::string GetUniqueFileName(const std::string& base, const std::string& ext) {
  std::string name = base + ext;
  // A folder blocks a name just as a file does. With a.txt and a_1.txt present, the loop ends at
  // a_2.txt.
  for (unsigned n = 1; CheckFileExists(name) || CheckDirectoryExists(name); ++n)
    name = base + "_" + std::to_string(n) + ext;
  return name;
}

std::string GetStampedFileName(const std::string& prefix, std::uint32_t number, const std::string& middle,
                               TDateTime time) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(time, y, mo, d, h, mi, s, ms);
  // Milliseconds are dropped, so two times within one second give the same name. "SN", 7, "" and
  // 2024-03-05 09:04:02 give SN7_20240305_090402.
  return fmt::format("{}{}{}_{:04}{:02}{:02}_{:02}{:02}{:02}", prefix, number, middle, y, mo, d, h, mi, s);
}

namespace {

std::string HomeDir() {
  std::string home = platform::HomeFolder();
  if (home.empty()) throw EZuv("The home folder of the user cannot be found");
  return home;
}

// An XDG variable counts only when it holds an absolute path.
std::string AbsoluteEnv(const char* var) {
  const char* v = std::getenv(var);
  if (v != nullptr && v[0] == '/') return RemovePathDelimiter(v);
  return {};
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs.
std::string DocumentsFromUserDirs(const std::string& home) {
  // When the file cannot be opened, the loop never runs and the result is empty, which sends the
  // caller to its default.
  std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // With home "/home/u", "$HOME/Documents" becomes "/home/u/Documents".
    if (v.compare(0, 5, "$HOME") == 0) v = home + v.substr(5);
    // An entry that is not absolute does not end the search; a later line may still supply one.
    if (!v.empty() && v[0] == '/') return RemovePathDelimiter(v);
  }
  return {};
}

std::string MakeFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (!CheckDirectoryExists(path)) {
    // ec can be clear although no folder is there, hence the second wording.
    const std::string reason = ec ? ec.message() : std::string("not a folder");
    throw EZuv("The folder " + path + " cannot be created: " + reason);
  }
  return AddPathDelimiter(path);
}

}  // namespace

namespace {

std::string BaseFolderOrThrow(const char* var, const char* homeRelative) {
  std::string v = platform::XdgBaseFolder(var, homeRelative);
  if (v.empty()) throw EZuv("The home folder of the user cannot be found");
  return v;
}

}  // namespace

std::string XdgDataHome() { return BaseFolderOrThrow("XDG_DATA_HOME", ".local/share"); }

std::string XdgConfigHome() { return BaseFolderOrThrow("XDG_CONFIG_HOME", ".config"); }

std::string XdgDocumentsDir() {
  std::string v = AbsoluteEnv("XDG_DOCUMENTS_DIR");
  if (!v.empty()) return v;
  // HomeDir throws without a home folder, so it is asked only after the variable has given
  // nothing.
  const std::string home = HomeDir();
  v = DocumentsFromUserDirs(home);
  return v.empty() ? home + "/Documents" : v;
}

std::string GetAppDataFolder() { return MakeFolder(XdgDataHome() + "/Zuvotec/Dovrane"); }

std::string GetExportFolder() { return MakeFolder(XdgDocumentsDir() + "/Dovrane/export"); }

std::string GetLoggerConfigFolder() { return MakeFolder(XdgDocumentsDir() + "/Dovrane/logger-config"); }

std::string FormatFileVersion(unsigned major, unsigned minor, unsigned release) {
  return fmt::format("{}.{:02}.{:02}", major, minor, release);
}

void GetFileVersion(const std::string& fileName, std::uint16_t& major, std::uint16_t& minor,
                    std::uint16_t& release) {
  const auto v = ReadFileVersion(fileName);
  major = v[0];
  minor = v[1];
  release = v[2];
}

std::string GetFileVersionString(const std::string& fileName) {
  std::uint16_t major, minor, release;
  GetFileVersion(fileName, major, minor, release);
  return FormatFileVersion(major, minor, release);
}

}  // namespace zuv
