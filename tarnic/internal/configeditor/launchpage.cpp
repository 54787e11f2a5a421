#include "tarnic/internal/configeditor/launchpage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/SingleInstance.h"

namespace tarnic::configeditor {

namespace {

// The page forwards at once, by script and, where scripts are off, by a
// refresh; it sends no referrer, and the link is there for a browser that
// does neither.
std::string PageText(const std::string& target) {
  return fmt::format(
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"referrer\" content=\"no-referrer\">\n"
      "<meta http-equiv=\"refresh\" content=\"0;url={0}\">\n<title>ZUV880 Config Editor</title>\n"
      "<script>location.replace(\"{0}\");</script>\n</head>\n"
      "<body><a href=\"{0}\">Open the ZUV880 Config Editor</a></body>\n</html>\n",
      target);
}

}  // namespace

Result<std::unique_ptr<LaunchPage>> LaunchPage::Create(const std::string& target) {
  std::string base;
  try {
    base = zuv::RuntimeFolder();
  } catch (const std::system_error& e) {
    return Error::New(fmt::format("no private folder for the editor's page: {}", e.what()));
  }
  std::string dir = base + "tarnic-editor-XXXXXX";
  // mkdtemp makes the folder with mode 0700 under a name nobody can guess.
  if (!mkdtemp(dir.data())) return Error::New(fmt::format("create a folder in {}: {}", base, std::strerror(errno)));
  const std::string path = dir + "/editor.html";
  std::unique_ptr<LaunchPage> page(new LaunchPage(dir, path));
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Error::New(fmt::format("create {}: {}", path, std::strerror(errno)));
  const std::string text = PageText(target);
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int err = errno;
  close(fd);
  if (!ok) return Error::New(fmt::format("write {}: {}", path, std::strerror(err)));
  return page;
}

LaunchPage::~LaunchPage() {
  unlink(path_.c_str());
  rmdir(dir_.c_str());
}

}  // namespace tarnic::configeditor
