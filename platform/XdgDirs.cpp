#include "platform/XdgDirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace zuv::platform {

namespace {

std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') return WithoutTrailingSlash(h);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* res = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res != nullptr && pw.pw_dir != nullptr &&
      pw.pw_dir[0] == '/')
    return WithoutTrailingSlash(pw.pw_dir);
  return {};
}

std::string XdgBaseFolder(const char* var, const char* homeRelative) {
  if (const char* v = std::getenv(var); v != nullptr && v[0] == '/') return WithoutTrailingSlash(v);
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + homeRelative;
}

bool IsPrivateFolder(const std::string& dir, bool noLink, std::string* why) {
  struct stat st {};
  const int rc = noLink ? ::lstat(dir.c_str(), &st) : ::stat(dir.c_str(), &st);
  std::string reason;
  if (rc != 0)
    reason = std::generic_category().message(errno);
  else if (S_ISLNK(st.st_mode))
    reason = "it is a symbolic link";
  else if (!S_ISDIR(st.st_mode))
    reason = "it is not a folder";
  else if (st.st_uid != ::getuid())
    reason = "it belongs to user id " + std::to_string(st.st_uid);
  else if ((st.st_mode & 0777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    reason = std::string("its mode is ") + mode + ", not 0700";
  }
  if (why) *why = reason;
  return reason.empty();
}

namespace {

// Makes `dir` with mode 0700 when missing and returns it when it is ours
// alone (no link); throws naming the folder and the reason otherwise.
std::string PrivateFolder(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "cannot create the folder " + dir);
  std::string why;
  if (!IsPrivateFolder(dir, true, &why))
    throw std::system_error(EPERM, std::generic_category(),
                            "the folder " + dir + " is not private to this user (" + why + ")");
  return dir;
}

}  // namespace

std::string UserTmpFolder(const std::string& tmp) {
  return PrivateFolder(WithoutTrailingSlash(tmp) + "/zuv-" + std::to_string(::getuid()));
}

std::string UserCacheRuntimeFolder(const std::string& cacheBase) {
  const std::string base = WithoutTrailingSlash(cacheBase);
  if (base.empty() || base[0] != '/')
    throw std::system_error(ENOENT, std::generic_category(), "no cache folder for the runtime files");
  // The cache folder lies in the user's home, where no other user can plant
  // a name, as long as it is ours and nobody else may write it: then a folder
  // inside it cannot be swapped for another one behind our back.
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "cannot create the folder " + base);
  struct stat st {};
  if (::stat(base.c_str(), &st) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot read the folder " + base);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0)
    throw std::system_error(EPERM, std::generic_category(),
                            "the folder " + base + " is not a folder that only this user can write");
  return PrivateFolder(base + "/zuv-runtime");
}

}  // namespace zuv::platform
