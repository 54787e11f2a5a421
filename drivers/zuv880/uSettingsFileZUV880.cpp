/*
 * Creates a file under a random name, writes a text into it and deletes it again. The constructor
 * does all the work up to closing the file, so that afterwards Path() names a complete one. FPath
 * also marks ownership: it is set once the file exists and emptied by Remove, which makes a second
 * removal harmless.
 */
#include "drivers/zuv880/uSettingsFileZUV880.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "core/ubExceptions.h"
#include "platform/SingleInstance.h"

namespace zuv {

namespace {

std::string RandomName() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 gen(seed());
  // sizeof counts the closing NUL: 37 - 2 gives 35, the index of the last character.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
  std::string s = "zuv880-settings-";
  for (int i = 0; i < 12; ++i) s += kChars[pick(gen)];
  return s + ".json";
}

}  // namespace

TSettingsFileZUV880::TSettingsFileZUV880(const std::string& contents, const std::string& folder) {
  std::string dir = folder;
  if (dir.empty()) {
    try {
      dir = RuntimeFolder();
    } catch (const std::system_error& e) {
      throw EZuv(std::string("No private folder for the settings file: ") + e.what());
    }
  }
  if (dir.back() != '/') dir += '/';
  int fd = -1;
  std::string path;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    path = dir + RandomName();
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name already taken is worth another try.
    if (fd < 0 && errno != EEXIST)
      throw EZuv("The settings file \"" + path + "\" cannot be created: " + std::strerror(errno));
  }
  if (fd < 0) throw EZuv("No free name for a settings file in \"" + dir + "\".");
  FPath = path;
  std::size_t off = 0;
  while (off < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + off, contents.size() - off);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 is treated as an error, or the loop might never end.
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      // The destructor does not run when the constructor throws.
      Remove();
      throw EZuv("The settings file \"" + path + "\" cannot be written: " + std::strerror(err));
    }
    off += static_cast<std::size_t>(n);
  }
  // Closing can report a delayed write error.
  if (::close(fd) != 0) {
    const int err = errno;
    Remove();
    throw EZuv("The settings file \"" + path + "\" cannot be written: " + std::strerror(err));
  }
}

TSettingsFileZUV880::~TSettingsFileZUV880() { Remove(); }

void TSettingsFileZUV880::Remove() {
  if (FPath.empty()) return;
  ::unlink(FPath.c_str());
  FPath.clear();
}

}  // namespace zuv
