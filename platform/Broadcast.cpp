/*
 * Passes a message as a bare connection: SendBroadcast connects and closes without sending a byte,
 * and the listener's thread accepts, checks the peer's user and runs the callback. Both sides
 * derive the socket path from the name and folder, so these must match. A listener that cannot be
 * set up simply stays without a descriptor.
 */
#include "platform/Broadcast.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/SingleInstance.h"

namespace zuv {
namespace {

std::string SocketPath(const std::string& name, std::string folder) {
  if (folder.empty()) folder = RuntimeFolder();
  if (folder.back() != '/') folder += '/';
  return folder + RuntimeFileName(name) + ".msg";
}

bool Address(const std::string& path, sockaddr_un& addr) {
  // The terminator is copied too, so a path as long as sun_path itself is already refused.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

TBroadcastListener::TBroadcastListener(const std::string& name, std::function<void()> onMessage,
                                       std::string folder) {
  try {
    FPath = SocketPath(name, std::move(folder));
  } catch (...) {
    return;  // no runtime folder: nobody can reach us, which is no error
  }
  sockaddr_un addr;
  if (!Address(FPath, addr)) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // A socket left by a program that ended without cleaning up.
  ::unlink(FPath.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return;
  }
  ::chmod(FPath.c_str(), 0600);
  // Set before the thread starts, since the thread reads it without a lock.
  FFd = fd;
  FThread = std::thread([this, onMessage = std::move(onMessage)] {
    while (!FStop) {
      pollfd p{FFd, POLLIN, 0};
      // The timeout bounds how long the destructor waits for the thread to notice FStop.
      if (::poll(&p, 1, 100) <= 0) continue;
      const int c = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ucred cred{};
      socklen_t len = sizeof(cred);
      const bool ours = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
      ::close(c);
      if (ours && onMessage) onMessage();
    }
  });
}

TBroadcastListener::~TBroadcastListener() {
  FStop = true;
  // The thread must have ended before its descriptor is closed below.
  if (FThread.joinable()) FThread.join();
  if (FFd >= 0) {
    ::close(FFd);
    ::unlink(FPath.c_str());
  }
}

bool SendBroadcast(const std::string& name, std::string folder) {
  std::string path;
  try {
    path = SocketPath(name, std::move(folder));
  } catch (...) {
    return false;
  }
  sockaddr_un addr;
  if (!Address(path, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Succeeds once the connection is queued, so true does not mean that the callback has run.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return ok;
}

}  // namespace zuv
