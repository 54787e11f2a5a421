/*
 * Prepares a private folder for previews and creates uniquely named empty PDF files in it. The
 * folder is made or found first and then checked, and its returned path, ending in a slash, is
 * what the file routine expects as its prefix. Failures in both steps are thrown as runtime errors
 * with a readable reason.
 */
#include "shell/ubPreviewFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace zuv::shell {
namespace {

std::runtime_error Refused(const std::string& path, const std::string& why) {
  return std::runtime_error("The preview folder \"" + path + "\" " + why);
}

}  // namespace

std::string PreviewFolder(const std::string& base) {
  const std::string path = base + "SetupPreview/";
  const std::string dir = base + "SetupPreview";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw Refused(path, std::string("cannot be created: ") + std::strerror(errno));
  struct stat st {};
  // An existing folder passes mkdir's EEXIST, so the checks below run for old and new folders
  // alike; lstat looks at a link itself instead of its target.
  if (::lstat(dir.c_str(), &st) != 0) throw Refused(path, std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISLNK(st.st_mode)) throw Refused(path, "is a link.");
  if (!S_ISDIR(st.st_mode)) throw Refused(path, "is not a folder.");
  if (st.st_uid != ::geteuid()) throw Refused(path, "belongs to another user.");
  // Any group or other permission bit refuses the folder: 0750 leaves 050 and fails, 0700 leaves
  // 0.
  if ((st.st_mode & 077) != 0) throw Refused(path, "is open to other users.");
  return path;
}

std::string CreatePreviewFile(const std::string& folder) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 gen(seed());
  // The array holds 36 characters and a terminating null, so the last valid index is 37 - 2 = 35.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder;
    for (int i = 0; i < 8; ++i) name += kChars[pick(gen)];
    name += ".pdf";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // A name already taken leads to another try, up to 100; any other error would recur, so it
    // ends the search at once.
    if (errno != EEXIST) throw std::runtime_error("The preview file \"" + name + "\" cannot be created: " + std::strerror(errno));
  }
  throw std::runtime_error("No free name for a preview file in \"" + folder + "\".");
}

}  // namespace zuv::shell
