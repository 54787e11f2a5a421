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

// Whether `dir` is a folder only this user can reach: owned by our uid,
// mode 0700 (no rights for group or others). With `noLink` a symbolic link
// does not count, even to such a folder: in a shared folder like /tmp anyone
// could have placed it. `why` (when given) receives the reason it is not.
bool IsPrivateFolder(const std::string& dir, bool noLink, std::string* why = nullptr);

// The per-user folder "<tmp>/zuv-<uid>" for a user without a runtime or
// home folder: made with mode 0700 when missing and used only when it is
// private (IsPrivateFolder, no link). Without trailing '/'. Throws
// std::system_error naming the folder and the reason when it is not: it may
// belong to another user, who could then read or plant what we keep there.
std::string UserTmpFolder(const std::string& tmp = "/tmp");

// The runtime folder for a user without a private $XDG_RUNTIME_DIR:
// "<cacheBase>/zuv-runtime" (cacheBase is $XDG_CACHE_HOME or ~/.cache), made
// with mode 0700 when missing. Unlike a name under /tmp, no other user can
// create it first. Throws std::system_error naming the folder and the reason
// when cacheBase is not ours alone to write or the folder is not private.
std::string UserCacheRuntimeFolder(const std::string& cacheBase);

}  // namespace zuv::platform
