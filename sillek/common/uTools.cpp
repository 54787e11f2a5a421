/*
 * Keeps the command line for later lookups, guards the single running instance, and turns file
 * names, versions and device codes into texts. SetCommandLine has to run before GetCmdLineValue
 * can find anything; until then each lookup gives its default. Output names travel as TFileNameEx
 * parts: SplitFileName takes a name apart, MakeUniqueFileName changes the parts until nothing on
 * disk has that name, and FileNameExToText joins them for the disk calls.
 */
#include "sillek/common/uTools.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/ubConvert.h"
#include "platform/FileVersion.h"
#include "platform/SingleInstance.h"
#include "sillek/common/uTicks.h"

namespace sillek {

namespace {
std::mutex gCmdMutex;
std::vector<std::string> gCmdParams;

bool Exists(const std::string& p) { return zuv::CheckFileExists(p) || zuv::CheckDirectoryExists(p); }
}  // namespace

// --- program file and process ---

void GetFileVersionNumbers(const std::string& fileName, std::uint16_t& major, std::uint16_t& minor,
                           std::uint16_t& release, std::uint16_t& build) {
  const auto v = zuv::ReadFileVersion(fileName);
  major = v[0];
  minor = v[1];
  release = v[2];
  build = v[3];
}

std::string FileVersionText(const std::string& fileName) {
  std::uint16_t ma, mi, re, bu;
  GetFileVersionNumbers(fileName, ma, mi, re, bu);
  // Build 1 gives "d" and build 2 gives "r"; any other build number, 0 included, gives "v".
  const char* letter = bu == 1 ? "d" : bu == 2 ? "r" : "v";
  return letter + zuv::FormatFileVersion(ma, mi, re);
}

void CheckSingleInstance(const std::string& name, std::function<void()> onRaise) {
  // Held for the program's run, as a named mutex would be.
  static std::unique_ptr<zuv::TSingleInstance> guard;
  auto g = std::make_unique<zuv::TSingleInstance>(name);
  if (!g->Owned()) {
    g->RequestRaise();
    // Ends at once, without static destructors or atexit handlers, so nothing set up before this
    // call gets an orderly shutdown.
    std::_Exit(0);
  }
  g->ListenForRaise(std::move(onRaise));
  guard = std::move(g);
}

void SetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> p;
  // Starts at 1 to leave out the program name; a null argument becomes an empty string, so the
  // later ones keep their places.
  for (int i = 1; i < argc; ++i) p.emplace_back(argv[i] ? argv[i] : "");
  SetCommandLine(std::move(p));
}

void SetCommandLine(std::vector<std::string> params) {
  std::lock_guard lock(gCmdMutex);
  gCmdParams = std::move(params);
}

// Matches key as a prefix, ignoring case, and returns what follows it, at most 1000 bytes. With
// key "/lang=", the parameter "/LANG=de" gives "de". The first match wins.
std::string GetCmdLineValue(const std::string& key, const std::string& def) {
  std::lock_guard lock(gCmdMutex);
  for (const auto& p : gCmdParams) {
    // A parameter no longer than the key has no value after it, so a bare key falls through to
    // def.
    if (p.size() <= key.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(p[i])) == std::tolower(static_cast<unsigned char>(key[i]));
    if (same) return p.substr(key.size(), 1000);
  }
  return def;
}

// Codes 1, 2, 3 and 5 belong to the non-NT line, the others to NT; 0 means the version is not in
// the table. For example, NT 5.1 gives 7 and NT 6.2 gives 0.
std::uint8_t WinVersionCode(bool ntLine, unsigned major, unsigned minor, const std::string& servicePack) {
  if (!ntLine) {
    if (major != 4) return 0;
    if (minor == 0) return 1;
    if (minor == 10) return (servicePack.size() >= 2 && servicePack[1] == 'A') ? 3 : 2;
    if (minor == 90) return 5;
    return 0;
  }
  if (major <= 4) return 4;
  if (major == 5) return minor == 0 ? 6 : minor == 1 ? 7 : minor == 2 ? 8 : 0;
  if (major == 6) return minor == 0 ? 9 : minor == 1 ? 10 : 0;
  return 0;
}

std::uint8_t GetWinVersion() { return 0; }

// --- file names ---

bool SplitFileName(TFileNameEx& fne, const std::string& fileName) {
  const std::string file = zuv::GetFileNameOnly(fileName);
  fne.path = zuv::GetFileFolder(fileName);
  fne.ext = zuv::GetFileExtension(fileName);
  // The extension is cut from the end by length and keeps its dot, since FileNameExToText adds
  // none when it joins the parts.
  fne.name = file.substr(0, file.size() - fne.ext.size());
  fne.cnt.clear();
  return true;
}

std::string FileNameExToText(const TFileNameEx& fne) {
  // A name without a folder stays relative, as it was given.
  const std::string folder = fne.path.empty() ? std::string() : zuv::AddPathDelimiter(fne.path);
  return folder + fne.name + fne.cnt + fne.ext;
}

// Tries the plain name, then name_1 up to name_99. When all 100 are taken it returns false with
// name unchanged, though cnt is already cleared. It only checks and creates nothing.
bool MakeUniqueFileName(TFileNameEx& fne) {
  fne.cnt.clear();
  for (int i = 0; i < 100; ++i) {
    const std::string suffix = i == 0 ? std::string() : "_" + std::to_string(i);
    // A fresh copy each round keeps the suffixes from piling up as name_1_2.
    TFileNameEx t = fne;
    t.name += suffix;
    if (!Exists(FileNameExToText(t))) {
      fne.name = t.name;
      return true;
    }
  }
  return false;
}

bool TFileNameEx::CreateOutputFile() const {
  // A bare file name without a folder is refused here, although FileNameExToText would accept it
  // as relative.
  if (path.empty() || !zuv::CreateFolder(path)) return false;
  const int fd = ::open(FileNameExToText(*this).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

// The formatter counts days from an earlier epoch, so kEpoch2000 is added to the days since 2000.
// The result has no extension.
std::string BuildOutputFileName(const std::string& prefix, std::uint32_t sn, const std::string& suffix, double days) {
  return prefix + std::to_string(sn) + suffix + "_" + zuv::FormatDateTime("yymmdd_hhnnss", zuv::kEpoch2000 + days);
}

// --- model names ---

std::string ModelNameFromId(std::uint16_t classCode, std::uint16_t pcVersion) {
  switch (classCode) {
    case 0x0001: return "ZUV51";
    case 0x6400: return "Pyxo HT";
    case 0x6500: return "Pyxo AP";
    case 0x6590: return "ZUV Prototype";
    case 0x6600: return "ZUV610A";
    // One class code covers two models: version 0x5FF gives ZUV610B, 0x600 gives ZUV610C.
    case 0x6601: return pcVersion >= 0x600 ? "ZUV610C" : "ZUV610B";
    case 0x6602: return "ZUV54";
    case 0x6603: return "ZUV680A";
    case 0x6604: return "ZUV680B";
    case 0x6605: return "ZUV825";
    case 0x6606: return "ZUV710";
    case 0x6607: return "ZUV700";
    case 0x6608: return "ZUV905 BS";
    case 0x660B: return "ZUV53";
    case 0x660C: return "ZUV55";
    case 0x660E: return "ZUV820";
    case 0x6610: return "ZUV57BS";
    case 0x6615: return "ZUV590WD";
    case 0x6616: return "ZUV58";
    case 0x6617: return "ZUV610WxD";
    case 0x6618: return "ZUV59";
    case 0x6619: return "ZUV905WD";
    case 0x661D: return "ZUV64";
    case 0x661E: return "ZUV66";
    case 0x661F: return "ZUV66BS";
    case 0x6621: return "ZUV630WxD";
    case 0x6626: return "ZUV71";
    case 0x6627: return "ZUV720";
    case 0x662E: return "ZUV730";
    case 0xC800: return "Brenn";
    case 0xC801: return "Brenn2";
    // An unknown code is shown in decimal, so 0x6609 becomes "? [26121]".
    default: return "? [" + std::to_string(classCode) + "]";
  }
}

}  // namespace sillek
