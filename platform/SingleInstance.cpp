#include "platform/SingleInstance.h"

#include "platform/XdgDirs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace zuv {

std::string RuntimeFolder() {
  // $XDG_RUNTIME_DIR counts only as the XDG rules describe it: ours, mode
  // 0700. A shared folder there would let others take our lock or answer
  // our sockets, so we go to our own folder under the cache folder instead:
  // a fixed name under /tmp could be taken first by any other user, who
  // would then keep us from starting.
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && r[0] == '/' && platform::IsPrivateFolder(r, false)) {
    std::string s = r;
    if (s.back() != '/') s += '/';
    return s;
  }
  const std::string cache = platform::XdgBaseFolder("XDG_CACHE_HOME", ".cache");
  // Only a user without any home folder is left with /tmp.
  if (cache.empty()) return platform::UserTmpFolder() + "/";
  return platform::UserCacheRuntimeFolder(cache) + "/";
}

std::string RuntimeFileName(const std::string& name) {
  std::string s;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
    s += ok ? c : '_';
  }
  if (s.empty() || s == "." || s == "..") s = "_" + s;
  return s;
}

TSingleInstance::TSingleInstance(const std::string& name, std::string folder) {
  if (folder.empty()) folder = RuntimeFolder();
  if (folder.back() != '/') folder += '/';
  const std::string base = folder + RuntimeFileName(name);
  FLockPath = base + ".lock";
  FSocketPath = base + ".sock";
  int fd = ::open(FLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + FLockPath);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  FFd = fd;
}

TSingleInstance::~TSingleInstance() {
  FStop = true;
  if (FListener.joinable()) FListener.join();
  if (FListenFd >= 0) {
    ::close(FListenFd);
    ::unlink(FSocketPath.c_str());
  }
  if (FFd >= 0) ::close(FFd);  // releases the lock; the file stays for the next one
}

void TSingleInstance::ListenForRaise(std::function<void()> onRaise) {
  if (!Owned() || FListenFd >= 0) return;
  sockaddr_un addr{};
  if (FSocketPath.size() >= sizeof(addr.sun_path)) return;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, FSocketPath.c_str(), FSocketPath.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  ::unlink(FSocketPath.c_str());  // a stale socket of a crashed owner; we hold the lock
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return;
  }
  ::chmod(FSocketPath.c_str(), 0600);
  FListenFd = fd;
  FListener = std::thread([this, onRaise = std::move(onRaise)] {
    while (!FStop) {
      pollfd p{FListenFd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      int c = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ucred cred{};
      socklen_t len = sizeof(cred);
      const bool ours = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
      ::close(c);
      if (ours && onRaise) onRaise();
    }
  });
}

bool TSingleInstance::RequestRaise() const {
  sockaddr_un addr{};
  if (FSocketPath.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, FSocketPath.c_str(), FSocketPath.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return ok;
}

}  // namespace zuv
