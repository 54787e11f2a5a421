#include "platform/XdgDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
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

}  // namespace zuv::platform
