// Version numbers of a program file. Windows keeps them in a version
// resource; our programs carry a marker text "ZUV-FILE-VERSION:" followed by
// "major.minor.release.build" and a NUL in their read-only data, and this
// reader finds the first well-formed marker in any file.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace zuv {

// {major, minor, release, build}; all 0 when the file is missing, unreadable
// or carries no marker.
std::array<std::uint16_t, 4> ReadFileVersion(const std::string& fileName);

// The marker of the program being built (its project version).
const char* OwnVersionMarker();

// The running program's file (/proc/self/exe resolved).
std::string OwnProgramFile();

}  // namespace zuv
