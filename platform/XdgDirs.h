// The user's base folders as the XDG rules give them. Both the core's folder
// helpers and the settings store follow this one rule.
#pragma once
#include <string>

namespace zuv::platform {

// $HOME when it is absolute, else the home folder of the user's account;
// "" when neither is known. Without trailing '/'.
std::string HomeFolder();

// The XDG variable `var` when it holds an absolute path (relative values are
// ignored, as the XDG rules say), else HomeFolder() + "/" + homeRelative;
// "" when there is no home folder either. Without trailing '/'.
std::string XdgBaseFolder(const char* var, const char* homeRelative);

}  // namespace zuv::platform
