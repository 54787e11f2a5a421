#include "sillek/common/uTools.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/FileVersion.h"
#include "platform/SingleInstance.h"
#include "sillek/common/uTicks.h"

namespace sillek {

namespace {
std::mutex gCmdMutex;
std::vector<std::string> gCmdParams;

std::string Two(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02u", v % 100u);
  return b;
}

std::string AtLeastTwo(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02u", v);
  return b;
}

bool Exists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

std::string WithDelimiter(const std::string& p) { return (p.empty() || p.back() == '/') ? p : p + "/"; }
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
  const char* letter = bu == 1 ? "d" : bu == 2 ? "r" : "v";
  return letter + std::to_string(ma) + "." + AtLeastTwo(mi) + "." + AtLeastTwo(re);
}

void CheckSingleInstance(const std::string& name, std::function<void()> onRaise) {
  // Held for the program's run, as a named mutex would be.
  static std::unique_ptr<zuv::TSingleInstance> guard;
  auto g = std::make_unique<zuv::TSingleInstance>(name);
  if (!g->Owned()) {
    g->RequestRaise();
    std::_Exit(0);
  }
  g->ListenForRaise(std::move(onRaise));
  guard = std::move(g);
}

void SetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> p;
  for (int i = 1; i < argc; ++i) p.emplace_back(argv[i] ? argv[i] : "");
  SetCommandLine(std::move(p));
}

void SetCommandLine(std::vector<std::string> params) {
  std::lock_guard lock(gCmdMutex);
  gCmdParams = std::move(params);
}

std::string GetCmdLineValue(const std::string& key, const std::string& def) {
  std::lock_guard lock(gCmdMutex);
  for (const auto& p : gCmdParams) {
    if (p.size() <= key.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(p[i])) == std::tolower(static_cast<unsigned char>(key[i]));
    if (same) return p.substr(key.size(), 1000);
  }
  return def;
}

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

std::string ChangeFileExtension(const std::string& fileName, const std::string& ext) {
  const auto slash = fileName.find_last_of('/');
  const auto dot = fileName.find_last_of('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? fileName.substr(0, dot) : fileName) + ext;
}

bool SplitFileName(TFileNameEx& fne, const std::string& fileName) {
  const auto slash = fileName.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const auto dot = file.find_last_of('.');
  fne.path = folder;
  fne.name = dot == std::string::npos ? file : file.substr(0, dot);
  fne.cnt.clear();
  fne.ext = dot == std::string::npos ? std::string() : file.substr(dot);
  return true;
}

std::string FileNameExToText(const TFileNameEx& fne) { return WithDelimiter(fne.path) + fne.name + fne.cnt + fne.ext; }

bool MakeUniqueFileName(TFileNameEx& fne) {
  fne.cnt.clear();
  for (int i = 0; i < 100; ++i) {
    const std::string suffix = i == 0 ? std::string() : "_" + std::to_string(i);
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
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (!std::filesystem::is_directory(path, ec)) return false;
  const int fd = ::open(FileNameExToText(*this).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

std::string BuildOutputFileName(const std::string& prefix, std::uint32_t sn, const std::string& suffix, double days) {
  // A day value is decoded at millisecond resolution, as date-time values
  // are; the calendar needs no zone.
  const long double ms = std::llround(static_cast<long double>(days) * 86400000.0L);
  std::int64_t secs = static_cast<std::int64_t>(std::floor(ms / 1000.0L));
  const std::time_t t = static_cast<std::time_t>(secs + kUnix2000);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  return prefix + std::to_string(sn) + suffix + "_" + Two(static_cast<unsigned>(tm.tm_year + 1900)) +
         Two(static_cast<unsigned>(tm.tm_mon + 1)) + Two(static_cast<unsigned>(tm.tm_mday)) + "_" +
         Two(static_cast<unsigned>(tm.tm_hour)) + Two(static_cast<unsigned>(tm.tm_min)) +
         Two(static_cast<unsigned>(tm.tm_sec));
}

// --- model names ---

std::string ModelNameFromId(std::uint16_t classCode, std::uint16_t pcVersion) {
  switch (classCode) {
    case 0x0001: return "ZUV51";
    case 0x6400: return "Pyxo HT";
    case 0x6500: return "Pyxo AP";
    case 0x6590: return "ZUV Prototype";
    case 0x6600: return "ZUV610A";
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
    default: return "? [" + std::to_string(classCode) + "]";
  }
}

}  // namespace sillek
