// Program-file, command-line, file-name and model-name helpers of the card
// reader.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ubFileUtils.h"

namespace sillek {

// An output file name in parts; the full name is path (with a trailing
// delimiter), name, cnt and ext.
struct TFileNameEx {
  std::string path, name, cnt, ext;
  // Creates the folder with its parents, then the file itself, empty
  // (an existing one is emptied: the user has agreed to replace it).
  bool CreateOutputFile() const;
};

// Program file and process.
void GetFileVersionNumbers(const std::string& fileName, std::uint16_t& major, std::uint16_t& minor,
                           std::uint16_t& release, std::uint16_t& build);
std::string FileVersionText(const std::string& fileName);

// Ends the program with exit code 0 when another instance of `name` runs,
// after asking it to show its window. The first instance keeps the guard
// until it ends; `onRaise` runs (on a listener thread) when a later start
// asks it to come to the front.
void CheckSingleInstance(const std::string& name, std::function<void()> onRaise = {});

// The command line as the program got it (argv[0] is the program).
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(std::vector<std::string> params);  // without the program name
std::string GetCmdLineValue(const std::string& key, const std::string& def);

// The Windows version code of the version table; on this platform there is
// no Windows version, which the table counts as 0.
std::uint8_t WinVersionCode(bool ntLine, unsigned major, unsigned minor, const std::string& servicePack);
std::uint8_t GetWinVersion();

// File names. The plain file and folder wrappers are the core's, shared
// with the desktop program.
using zuv::ChangeFileExtension;
bool SplitFileName(TFileNameEx& fne, const std::string& fileName);
std::string FileNameExToText(const TFileNameEx& fne);
bool MakeUniqueFileName(TFileNameEx& fne);
std::string BuildOutputFileName(const std::string& prefix, std::uint32_t sn, const std::string& suffix, double days);

// Model name of a device class code (the PC version tells ZUV610B from C).
std::string ModelNameFromId(std::uint16_t classCode, std::uint16_t pcVersion);

}  // namespace sillek
